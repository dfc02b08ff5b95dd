import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat
import Parlohaus.I18n

// The list column of the calls section: a header card and one row per call
// of the history, in the loaded order. The rows are not interactive.
Item {
    id: column
    objectName: "recentCallsColumn"

    required property HomeShellState shellState

    Rectangle {
        id: header
        objectName: "recentCallsHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 15
        height: 50
        radius: 14
        color: Tones.field
        border.color: Tones.border

        WorkspaceIcon {
            id: headerIcon
            glyph: "call"
            color: Theme.brand
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            anchors.left: headerIcon.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.languageCode, qsTr("recent_calls")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Tones.title
            font: Theme.titleMedium
        }
    }

    ListView {
        objectName: "recentCallsList"
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: column.shellState.callHistory
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row

            required property int index
            required property var entry

            objectName: "recentCall-" + index
            width: ListView.view.width
            height: 60

            Rectangle {
                id: tint
                width: 40
                height: 40
                radius: 12
                color: Theme.brandTint
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter

                WorkspaceIcon {
                    anchors.centerIn: parent
                    glyph: row.entry.isVideoCall ? "videocam" : "call"
                    color: Theme.brand
                }
            }

            Column {
                anchors.left: tint.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                ElidedEmojiText {
                    objectName: "recentCallName"
                    width: parent.width
                    plainText: WorkspaceRules.callRowName(row.entry)
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "recentCallTime"
                    width: parent.width
                    text: WorkspaceRules.callRowTime(row.entry)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Tones.muted
                    font: Theme.bodySmall
                }
            }
        }
    }
}
