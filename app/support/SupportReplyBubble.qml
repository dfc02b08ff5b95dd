import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Support

// One reply: agents at the start side in the card colours, the requester's
// side at the end, tinted with the brand colour.
Item {
    id: bubble
    objectName: "supportReplyBubble"

    required property var modelData
    required property int index
    property bool dark: Theme.dark
    readonly property bool agent: bubble.modelData.isAgent
    readonly property color brand: SupportRules.brand(bubble.dark)

    implicitHeight: card.height + 12

    Rectangle {
        id: card
        objectName: bubble.agent ? "replyCardAgent" : "replyCardRequester"

        anchors.left: bubble.agent ? parent.left : undefined
        anchors.right: bubble.agent ? undefined : parent.right
        width: Math.min(620, bubble.width * 0.9)
        height: column.implicitHeight + 28
        radius: 16
        color: bubble.agent ? Theme.surface : SupportRules.tint(bubble.brand, bubble.dark ? 0.2 : 0.08)
        border.width: 1
        border.color: bubble.agent ? Theme.border : SupportRules.tint(bubble.brand, 0.35)

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                IconImage {
                    width: 18
                    height: 18
                    sourceSize.width: 18
                    sourceSize.height: 18
                    source: bubble.agent ? "icons/agent.svg" : "icons/person.svg"
                    color: bubble.agent ? bubble.brand : Theme.secondaryText
                }

                Text {
                    objectName: "replyAuthor"
                    Layout.fillWidth: true
                    text: bubble.modelData.authorName !== "" ? bubble.modelData.authorName
                        : qsTr(bubble.modelData.authorFallbackKey)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.ExtraBold
                }

                Text {
                    visible: bubble.modelData.timeText !== ""
                    text: bubble.modelData.timeText
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }

            SupportMessageText {
                Layout.fillWidth: true
                html: bubble.modelData.html
            }
        }
    }
}
