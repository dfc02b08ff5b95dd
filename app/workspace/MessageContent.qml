import QtQuick
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Workspace

// What a message carries besides its body, in a bubble: the locked notice
// alone, or the quoted reply, the call record and the attachments (photos as
// tiles; videos, voice notes and audio as cards that open them outside the
// app; any other kind as a file card).
Column {
    id: parts
    objectName: "messageContent"

    property bubbleView view
    property bool mine
    property color mutedColor: Tones.muted
    property color textColor: Tones.title
    // The bubble's fill, behind rounded pictures.
    property color backdrop: Tones.canvas
    property real maxWidth: 360

    spacing: 6

    Row {
        objectName: "lockedRow"
        visible: parts.view.locked
        spacing: 8

        WorkspaceIcon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: "lock"
            size: 18
            color: parts.mutedColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parts.maxWidth - 26)
            text: I18n.languageCode, qsTr("desktop_locked_message")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: parts.mutedColor
            font: Theme.bodyMedium
        }
    }

    Item {
        objectName: "replyQuote"
        visible: !parts.view.locked && parts.view.replyText !== ""
        width: Math.min(parts.maxWidth, quoteText.implicitWidth + 22)
        height: quoteText.height + 12

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: parts.mine ? WorkspaceRules.withAlpha("white", 0.14) : WorkspaceRules.withAlpha(Theme.brand, 0.08)
        }
        Rectangle {
            objectName: "replyQuoteBar"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 3
            radius: 1.5
            color: parts.mine ? "white" : Theme.brand
        }
        Text {
            id: quoteText
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parts.maxWidth - 22)
            text: EmojiText.format(parts.view.replyText)
            textFormat: Text.RichText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 4
            clip: true
            color: parts.mine ? WorkspaceRules.withAlpha("white", 0.9) : parts.mutedColor
            font: Theme.bodySmall
        }
    }

    Row {
        objectName: "callRow"
        visible: !parts.view.locked && parts.view.hasCall
        spacing: 10

        WorkspaceIcon {
            objectName: "callRowIcon"
            anchors.verticalCenter: parent.verticalCenter
            glyph: parts.view.callVideo ? "videocam" : "call"
            color: parts.mine ? "white" : Theme.brand
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "callRowTitle"
                text: I18n.languageCode, parts.view.callTitle
                textFormat: Text.PlainText
                color: parts.textColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyMedium.pixelSize
                font.weight: Font.Bold
            }
            Text {
                objectName: "callRowSubtitle"
                visible: text !== ""
                text: parts.view.callSubtitle
                textFormat: Text.PlainText
                color: parts.mine ? WorkspaceRules.withAlpha("white", 0.72) : parts.mutedColor
                font: Theme.bodySmall
            }
        }
    }

    Repeater {
        model: parts.view.locked ? [] : parts.view.attachments // qmllint disable unqualified

        delegate: Item {
            id: entry

            required property var modelData
            readonly property bool photo: entry.modelData.kind === "photo"
            readonly property string kind: entry.modelData.kind

            objectName: "attachment-" + entry.kind
            width: entry.photo ? tile.implicitWidth : card.width
            height: entry.photo ? tile.implicitHeight : card.implicitHeight

            PhotoAttachmentTile {
                id: tile
                visible: entry.photo
                url: entry.photo ? entry.modelData.url : ""
                tint: parts.mutedColor // qmllint disable unqualified
                backdrop: parts.backdrop // qmllint disable unqualified
            }
            AttachmentCard {
                id: card
                visible: !entry.photo
                width: Math.min(260, parts.maxWidth) // qmllint disable unqualified
                glyph: entry.kind === "video" ? "videocam" : entry.kind === "audio" ? "audio" : "document"
                title: I18n.languageCode, entry.kind === "video" ? qsTr("video_attachment") : entry.kind === "audio" ? qsTr("voice_note") : entry.modelData.title
                subtitle: I18n.languageCode, entry.kind === "video" ? qsTr("tap_to_open_video") : entry.kind === "audio" ? qsTr("tap_to_open_audio") : ""
                tint: parts.mine ? "white" : parts.mutedColor // qmllint disable unqualified
                titleColor: parts.textColor // qmllint disable unqualified
                onTapped: ExternalUrls.open(entry.modelData.url)
            }
        }
    }
}
