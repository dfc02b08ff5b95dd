import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// The story a message reacts or replies to: its thumbnail (a placeholder
// without one or when it cannot be loaded; a play mark on videos), the
// reaction or a reply mark, the heading, the author and the story's text.
Rectangle {
    id: card
    objectName: "storyReferenceCard"

    property bubbleView view
    property bool mine
    property color mutedColor: Tones.muted
    property var reactionTypes: []
    // The colour behind the card (the bubble's), for its rounded corners.
    property color backdrop: Tones.canvas

    readonly property color strongText: card.mine ? "white" : Tones.title
    readonly property color softText: card.mine ? WorkspaceRules.withAlpha("white", 0.82) : card.mutedColor
    readonly property bool thumbnailFailed: thumbnail.status === Image.Error || thumbnail.status === Image.Null

    implicitWidth: 320
    implicitHeight: Math.max(88, texts.implicitHeight + 20)
    radius: 14
    color: card.mine ? WorkspaceRules.withAlpha("white", 0.14) : Tones.field

    Item {
        id: thumbBox
        anchors.left: parent.left
        anchors.top: parent.top
        width: 76
        height: card.height

        Rectangle {
            objectName: "storyThumbnailPlaceholder"
            anchors.fill: parent
            visible: card.thumbnailFailed
            color: WorkspaceRules.withAlpha(card.mine ? "white" : card.mutedColor, 0.14)

            WorkspaceIcon {
                anchors.centerIn: parent
                glyph: "picture"
                color: card.mine ? "white" : card.mutedColor
            }
        }
        Image {
            id: thumbnail
            objectName: "storyThumbnail"
            anchors.fill: parent
            visible: !card.thumbnailFailed
            source: NetworkImages.source(card.view.storyThumbnail)
            sourceSize.width: 152
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
        Rectangle {
            objectName: "storyVideoMark"
            anchors.centerIn: parent
            visible: card.view.storyVideo
            width: 30
            height: 30
            radius: 15
            color: Qt.rgba(0, 0, 0, 0.4)

            WorkspaceIcon {
                anchors.centerIn: parent
                glyph: "play"
                size: 16
                color: "white"
            }
        }
    }
    // The card's own rounded corners over the thumbnail's side.
    CornerMask {
        anchors.fill: parent
        radius: card.radius
        backdrop: card.backdrop
    }

    Column {
        id: texts
        anchors.left: thumbBox.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Row {
            width: parent.width
            spacing: 6

            ReactionIcon {
                id: reactionIcon
                visible: card.view.storyReaction
                size: 22
                key: card.view.storyReactionKey
                type: BubbleRules.reactionTypeFor(card.view.storyReactionKey, card.reactionTypes)
            }
            WorkspaceIcon {
                id: replyIcon
                visible: !card.view.storyReaction
                glyph: "reply"
                size: 20
                color: card.mine ? "white" : Theme.brand
            }
            Text {
                objectName: "storyHeading"
                width: parent.width - 28
                text: card.view.storyHeading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: card.strongText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyMedium.pixelSize
                font.weight: Font.Bold
            }
        }
        Text {
            objectName: "storyAuthor"
            width: parent.width
            text: card.view.storyAuthor
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: card.softText
            font: Theme.bodySmall
        }
        Text {
            objectName: "storyText"
            width: parent.width
            visible: card.view.storyText !== ""
            text: EmojiText.format(card.view.storyText)
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            clip: true
            color: card.softText
            font: Theme.bodySmall
        }
    }
}
