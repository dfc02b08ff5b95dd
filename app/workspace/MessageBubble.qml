import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// One message of the list, right-aligned when it is the member's own. It
// reads its row's roles only. For now it shows the sender, the message's
// preview text and its time; every content kind goes in here, in place.
Item {
    id: row
    objectName: "messageBubble"

    required property int index
    required property string messageId
    required property string userId
    required property string time
    required property var message
    property string ownUserId
    readonly property bool mine: userId === ownUserId
    readonly property string sender: message.userFullname !== "" ? message.userFullname : message.userName

    implicitHeight: bubble.height + 2
    height: implicitHeight

    Rectangle {
        id: bubble
        objectName: "messageBubbleBox"
        anchors.right: row.mine ? parent.right : undefined
        anchors.left: row.mine ? undefined : parent.left
        width: Math.min(row.width * 0.72, Math.max(natural.advanceWidth, senderLabel.implicitWidth,
            stamp.implicitWidth) + 28)
        height: content.height + 16
        radius: 18
        color: row.mine ? Theme.readableBrand : Tones.field
        border.color: row.mine ? "transparent" : Tones.border

        TextMetrics {
            id: natural
            text: body.text
            font: body.font
        }

        Column {
            id: content
            x: 14
            y: 8
            width: bubble.width - 28
            spacing: 2

            Text {
                id: senderLabel
                objectName: "messageSender"
                width: parent.width
                visible: !row.mine && row.sender !== ""
                text: row.sender
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: ViewRules.avatarColorFor(row.sender)
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.bold: true
            }
            Text {
                id: body
                objectName: "messageText"
                width: parent.width
                text: row.message.previewText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: row.mine ? "white" : Tones.title
                font: Theme.bodyMedium
            }
            Text {
                id: stamp
                anchors.right: parent.right
                text: row.time + (row.message.edited ? " · edited" : "")
                textFormat: Text.PlainText
                color: row.mine ? WorkspaceRules.withAlpha("white", 0.75) : Tones.muted
                font.family: Theme.fontFamily
                font.pixelSize: 10
            }
        }
    }
}
