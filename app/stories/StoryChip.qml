import QtQuick
import QtQuick.Controls
import Parlohaus.Core

// A rounded chip of the composer's panel: an action, or a choice shown
// selected. It shows its focus with a ring.
AbstractButton {
    id: chip

    property bool selected: false
    property string glyph

    implicitHeight: 32
    implicitWidth: Math.max(32, row.implicitWidth + 24)
    focusPolicy: Qt.StrongFocus
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySmall.pixelSize
    font.weight: Font.DemiBold
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checked: selected

    background: Rectangle {
        radius: height / 2
        color: chip.selected ? Theme.brandTint : chip.hovered && chip.enabled ? Theme.hoverTint : Tones.field
        border.width: chip.visualFocus ? 2 : 1
        border.color: chip.visualFocus || chip.selected ? Theme.brand : Tones.border
        opacity: chip.enabled ? 1 : 0.5
    }

    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6

            StoryIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.glyph !== ""
                glyph: chip.glyph
                size: 16
                color: chip.selected ? Theme.brand : Tones.title
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                textFormat: Text.PlainText
                font: chip.font
                color: chip.selected ? Theme.brand : Tones.title
                opacity: chip.enabled ? 1 : 0.6
            }
        }
    }
}
