import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Support

// One status filter: a rounded chip, filled with the brand tint while selected.
AbstractButton {
    id: chip

    property bool dark: Theme.dark
    property bool selected: false
    readonly property color brand: SupportRules.brand(chip.dark)

    implicitWidth: implicitContentWidth + 28
    implicitHeight: 32
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        radius: height / 2
        color: chip.selected ? SupportRules.tint(chip.brand, chip.dark ? 0.26 : 0.12)
            : chip.hovered ? Theme.hoverTint : "transparent"
        border.width: chip.visualFocus ? 2 : 1
        border.color: chip.selected || chip.visualFocus ? chip.brand : Theme.border
    }

    contentItem: Text {
        text: chip.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: chip.selected ? chip.brand : Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: chip.selected ? Font.Bold : Font.DemiBold
    }
}
