import QtQuick
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Settings

// One blocked account: the avatar, the name and the user name, and
// "unblock", which shows a small progress circle while this row is busy.
Rectangle {
    id: row

    required property SettingsPageState pageState
    property string userId
    property string label
    property string username
    property string picture
    property bool busy: false

    signal unblockRequested

    implicitHeight: content.implicitHeight + 24
    radius: 14
    color: Tones.field
    border.color: Tones.border

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 0

        AppAvatar {
            size: 44
            name: row.label
            pictureUrl: row.pageState.avatarPicture(row.picture)
            color: ViewRules.avatarColorFor(row.label)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            spacing: 3

            Text {
                objectName: "blockedRowLabel"
                Layout.fillWidth: true
                // The leading edge of the layout, not of the name's own script.
                horizontalAlignment: Text.AlignLeft
                text: row.label
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Tones.title
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.ExtraBold
            }

            Text {
                objectName: "blockedRowSubtitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: row.pageState.rowSubtitle(row.username, row.pageState.textLanguage)
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Tones.muted
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }

        SettingsButton {
            objectName: "unblockButton_" + row.userId
            Layout.leftMargin: 10
            glyph: "block"
            busy: row.busy
            text: qsTr("unblock")
            onClicked: row.unblockRequested()
        }
    }
}
