import QtQuick
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Workspace

// What a message carries besides its body: the locked notice alone, or the
// quoted reply, the call record and the attachments (photos as tiles; videos
// and audio played in place, in a bubble by its own players; any other kind
// as a file card).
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
    // Inside a message bubble, videos and audio play in the bubble's own
    // players; elsewhere in the small preview and the play button.
    property bool inBubble: false
    // True while the list the bubble is in moves: its players wait.
    property bool passing: false
    // Where the players' notices go (the workspace), or nothing.
    property QtObject noticeArea: null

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

        // Each attachment gets only the view of its kind, so a player is made
        // only for media that is one.
        delegate: Loader {
            id: entry

            required property var modelData
            readonly property string kind: entry.modelData.kind
            readonly property string address: entry.modelData.url
            readonly property string title: entry.modelData.title
            readonly property bool inBubble: parts.inBubble // qmllint disable unqualified
            readonly property real maxWidth: parts.maxWidth // qmllint disable unqualified

            objectName: "attachment-" + entry.kind
            sourceComponent: entry.kind === "photo" ? photoView : entry.kind === "video" ? (entry.inBubble ? videoBubble : videoPreview) : entry.kind === "audio" ? (entry.inBubble ? voiceNote : audioButton) : fileCard

            Component {
                id: photoView
                PhotoAttachmentTile {
                    url: entry.address // qmllint disable unqualified
                    tint: parts.mutedColor // qmllint disable unqualified
                    backdrop: parts.backdrop // qmllint disable unqualified
                }
            }
            Component {
                id: videoBubble
                VideoAttachmentBubble {
                    width: Math.min(implicitWidth, entry.maxWidth) // qmllint disable unqualified
                    url: entry.address // qmllint disable unqualified
                    passing: parts.passing // qmllint disable unqualified
                    tint: parts.mine ? "white" : parts.mutedColor // qmllint disable unqualified
                    noticeArea: parts.noticeArea // qmllint disable unqualified
                }
            }
            Component {
                id: videoPreview
                NetworkVideoPreview {
                    width: Math.min(implicitWidth, entry.maxWidth) // qmllint disable unqualified
                    url: entry.address // qmllint disable unqualified
                    noticeArea: parts.noticeArea // qmllint disable unqualified
                }
            }
            Component {
                id: voiceNote
                VoiceNoteBubble {
                    width: Math.min(implicitWidth, entry.maxWidth) // qmllint disable unqualified
                    url: entry.address // qmllint disable unqualified
                    passing: parts.passing // qmllint disable unqualified
                    mine: parts.mine // qmllint disable unqualified
                    tint: parts.mine ? "white" : parts.mutedColor // qmllint disable unqualified
                    noticeArea: parts.noticeArea // qmllint disable unqualified
                }
            }
            Component {
                id: audioButton
                AudioPlayButton {
                    url: entry.address // qmllint disable unqualified
                    tint: parts.textColor // qmllint disable unqualified
                    noticeArea: parts.noticeArea // qmllint disable unqualified
                }
            }
            Component {
                id: fileCard
                AttachmentCard {
                    width: Math.min(260, entry.maxWidth) // qmllint disable unqualified
                    glyph: "document"
                    title: entry.title // qmllint disable unqualified
                    tint: parts.mine ? "white" : parts.mutedColor // qmllint disable unqualified
                    titleColor: parts.textColor // qmllint disable unqualified
                    onTapped: ExternalUrls.open(entry.address) // qmllint disable unqualified
                }
            }
        }
    }
}
