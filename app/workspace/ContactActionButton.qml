import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace

// A 62-high tile of the contact panel's actions row: the icon above the label.
AbstractButton {
    id: button

    property string glyph
    property string label

    implicitHeight: 62
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    background: Rectangle {
        radius: 14
        color: button.hovered && button.enabled ? Theme.hoverTint : Tones.field
        border.color: button.visualFocus ? Theme.brand : "transparent"
    }
    contentItem: Column {
        spacing: 4
        topPadding: 10

        WorkspaceIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: button.glyph
            color: Theme.dark ? "white" : WorkspaceRules.palettePrimary()
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: button.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Tones.muted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySmall.pixelSize
            font.weight: Font.Bold
        }
    }
}
