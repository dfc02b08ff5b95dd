import QtQuick
import QtQuick.Controls.impl
import Parlohaus.Core

// A small chip with an icon and a short text (a reply count, the agent).
Rectangle {
    id: chip

    property url iconSource: "icons/person.svg"
    property string text

    implicitWidth: Math.min(row.implicitWidth + 16, 220)
    implicitHeight: 24
    radius: height / 2
    color: Theme.hoverTint
    border.color: Theme.border
    border.width: 1

    Row {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, chip.width - 16)
        spacing: 5

        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            sourceSize.width: 13
            sourceSize.height: 13
            source: chip.iconSource
            color: Theme.secondaryText
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 190)
            text: chip.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.secondaryText
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
}
