import QtQuick

// Lets a list scroll on the desktop by every pointer: dragging with the
// mouse as with touch and stylus, and the wheel or trackpad, which also
// moves lists that only scroll sideways. Place it after the list, as its
// sibling: DesktopScrollBehavior { target: list }
Item {
    id: behavior
    objectName: "desktopScrollBehavior"

    property Flickable target: null
    readonly property bool sideways: target !== null && target.contentWidth > target.width
        && target.contentHeight <= target.height + 1

    anchors.fill: target

    Binding {
        target: behavior.target
        property: "interactive"
        value: true
        when: behavior.target !== null
    }

    Binding {
        target: behavior.target
        property: "boundsBehavior"
        value: Flickable.StopAtBounds
        when: behavior.target !== null
    }

    WheelHandler {
        target: null
        enabled: behavior.sideways
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            const list = behavior.target;
            const delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y;
            const maxX = Math.max(0, list.contentWidth - list.width) + list.originX;
            list.contentX = Math.max(list.originX, Math.min(maxX, list.contentX - delta));
        }
    }
}
