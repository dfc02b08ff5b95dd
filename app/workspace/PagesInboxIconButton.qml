import QtQuick
import QtQuick.Controls
import Parlohaus.Core

// An icon button of the pages inbox with a tooltip (none when tip is empty).
ToolButton {
    id: button

    property string glyph
    property string tip

    icon.source: glyph === "" ? "" : "qrc:/qt/qml/Parlohaus/Workspace/icons/" + glyph + ".svg"
    icon.width: 20
    icon.height: 20
    icon.color: enabled ? Tones.muted : Theme.disabledIcon
    Accessible.name: tip
    ToolTip.visible: tip !== "" && hovered
    ToolTip.text: tip
    ToolTip.delay: 500
}
