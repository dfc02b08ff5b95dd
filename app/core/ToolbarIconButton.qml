import QtQuick
import Parlohaus.Core
import QtQuick.Controls

// A square 40 by 40 icon button with a tooltip. Without a press action it
// is disabled; active shows the brand colour on the brand tint.
ToolButton {
    id: button
    objectName: "toolbarIconButton"

    property url iconSource
    property bool dark: Theme.dark
    property var pressAction: null
    property string tooltip
    property bool active: false

    readonly property color iconColor: ViewRules.toolbarIconColor(active, enabled, dark)

    enabled: typeof pressAction === "function"
    checkable: false
    checked: active
    width: 40
    height: 40
    implicitWidth: 40
    implicitHeight: 40
    padding: 8
    display: AbstractButton.IconOnly
    icon.source: iconSource
    icon.color: iconColor
    icon.width: 22
    icon.height: 22

    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.delay: Theme.tooltipDelay
    ToolTip.text: tooltip

    background: Rectangle {
        objectName: "toolbarIconBackground"
        radius: 10
        color: button.hovered && button.enabled && !button.active ? Theme.hoverTint
            : ViewRules.toolbarBackground(button.active, button.enabled, button.dark)
    }

    onClicked: {
        const action = pressAction;
        if (typeof action === "function")
            action();
    }
}
