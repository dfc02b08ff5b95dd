import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Support

// The top of a ticket's thread: the original message card, then the
// "Replies" heading with the number of replies.
Column {
    id: head
    objectName: "ticketThreadHeader"

    property bool dark: Theme.dark
    required property supportTicketView ticket
    readonly property color brand: SupportRules.brand(head.dark)

    topPadding: 16
    leftPadding: 16
    rightPadding: 16
    spacing: 0

    Rectangle {
        id: original
        objectName: "originalMessageCard"
        width: parent.width - 32
        height: originalColumn.implicitHeight + 28
        radius: 16
        color: Theme.hoverTint
        border.color: Theme.border
        border.width: 1

        ColumnLayout {
            id: originalColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                IconImage {
                    width: 18
                    height: 18
                    sourceSize.width: 18
                    sourceSize.height: 18
                    source: "icons/message.svg"
                    color: head.brand
                }

                Text {
                    Layout.fillWidth: true
                    text: qsTr("original_message")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.ExtraBold
                }

                Text {
                    visible: head.ticket.timeText !== ""
                    text: head.ticket.timeText
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }

            SupportMessageText {
                objectName: "originalMessageText"
                Layout.fillWidth: true
                html: head.ticket.html
            }

            Text {
                objectName: "originalRequester"
                Layout.fillWidth: true
                text: head.ticket.requesterName !== "" ? head.ticket.requesterName : qsTr("requester")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.secondaryText
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.ExtraBold
            }
        }
    }

    RowLayout {
        width: parent.width - 32
        height: 36 + 18 + 12
        spacing: 8

        IconImage {
            Layout.topMargin: 6
            width: 18
            height: 18
            sourceSize.width: 18
            sourceSize.height: 18
            source: "icons/forum.svg"
            color: head.brand
        }

        Text {
            Layout.topMargin: 6
            text: qsTr("replies")
            textFormat: Text.PlainText
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.ExtraBold
        }

        Rectangle {
            objectName: "replyCountChip"
            Layout.topMargin: 6
            implicitWidth: Math.max(24, countText.implicitWidth + 14)
            implicitHeight: 22
            radius: 11
            color: SupportRules.tint(head.brand, head.dark ? 0.22 : 0.12)

            Text {
                id: countText
                objectName: "replyCount"
                anchors.centerIn: parent
                text: String(head.ticket.replyCount)
                textFormat: Text.PlainText
                color: head.brand
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.ExtraBold
            }
        }

        Item {
            Layout.fillWidth: true
        }
    }
}
