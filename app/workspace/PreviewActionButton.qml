import QtQuick
import QtQuick.Controls
import Parlohaus.Core

// A round action over the full-window preview: 42 by 42, dark, a thin white
// border, a white icon; the label is its tooltip.
RoundButton {
    id: button

    property string label
    property string glyph

    width: 42
    height: 42
    padding: 10
    focusPolicy: Qt.NoFocus
    icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/" + glyph + ".svg"
    icon.color: "white"
    icon.width: 20
    icon.height: 20
    ToolTip.visible: hovered
    ToolTip.delay: Theme.tooltipDelay
    ToolTip.text: label

    background: Rectangle {
        radius: 21
        color: Qt.rgba(0, 0, 0, 0.46)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
}
