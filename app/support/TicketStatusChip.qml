import QtQuick
import QtQuick.Controls.impl
import Parlohaus.Core
import Parlohaus.Support

// A ticket's status: a chip tinted with the status colour.
Rectangle {
    id: chip
    objectName: "ticketStatusChip"

    property bool dark: Theme.dark
    property string status
    property string statusLabel
    readonly property color statusColor: SupportRules.statusColor(chip.status, chip.dark)
    readonly property string text: SupportText.status(chip.status, chip.statusLabel)

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 24
    radius: height / 2
    color: SupportRules.tint(chip.statusColor, chip.dark ? 0.2 : 0.12)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            sourceSize.width: 10
            sourceSize.height: 10
            source: "icons/status.svg"
            color: chip.statusColor
        }

        Text {
            objectName: "ticketStatusText"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            textFormat: Text.PlainText
            color: chip.statusColor
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Bold
        }
    }
}
