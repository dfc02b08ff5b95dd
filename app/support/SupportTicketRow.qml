import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Support

// One ticket of the list: avatar, subject and time, preview, status and
// reply count. Highlighted in the brand colour while selected.
ItemDelegate {
    id: row
    objectName: "ticketRow-" + row.ticketId

    required property int ticketId
    required property string subject
    required property string timeText
    required property string preview
    required property string status
    required property string statusLabel
    required property int repliesCount
    required property string avatarName
    required property color avatarColor
    required property string avatarPicture
    required property bool selected
    property bool dark: Theme.dark
    readonly property color brand: SupportRules.brand(row.dark)

    signal chosen(int ticketId)

    padding: 12
    highlighted: row.selected
    // Rows are reached with Tab and opened with Space or Enter.
    focusPolicy: Qt.StrongFocus
    onClicked: row.chosen(row.ticketId)
    Keys.onReturnPressed: row.chosen(row.ticketId)
    Keys.onEnterPressed: row.chosen(row.ticketId)

    background: Rectangle {
        radius: 14
        color: row.selected ? SupportRules.tint(row.brand, row.dark ? 0.18 : 0.09)
            : row.hovered ? Theme.hoverTint : "transparent"
        border.width: row.visualFocus ? 2 : 1
        border.color: row.selected || row.visualFocus ? SupportRules.tint(row.brand, 0.55) : Theme.border
    }

    contentItem: RowLayout {
        spacing: 12

        AppAvatar {
            Layout.alignment: Qt.AlignTop
            size: 42
            name: row.avatarName
            color: row.avatarColor
            pictureUrl: row.avatarPicture
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    objectName: "ticketRowSubject"
                    Layout.fillWidth: true
                    text: row.subject
                    textFormat: Text.PlainText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.ExtraBold
                }

                Text {
                    Layout.alignment: Qt.AlignTop
                    visible: row.timeText !== ""
                    text: row.timeText
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }

            Text {
                objectName: "ticketRowPreview"
                Layout.fillWidth: true
                text: row.preview
                textFormat: Text.PlainText
                maximumLineCount: 4
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: Theme.secondaryText
                font: Theme.bodySmall
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8

                TicketStatusChip {
                    dark: row.dark
                    status: row.status
                    statusLabel: row.statusLabel
                }

                TicketPersonChip {
                    objectName: "ticketRowReplies"
                    iconSource: "icons/forum.svg"
                    text: String(row.repliesCount)
                }
            }
        }
    }
}
