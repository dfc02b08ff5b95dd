import QtQuick
import Parlohaus.Core

// The keyboard focus mark of a control in the stories' dialogs: a ring just
// outside the shape it follows, shown while the control has visual focus.
Rectangle {
    required property Item shape
    property bool shown: false
    property real radiusOfShape: 12

    x: shape.x - 3
    y: shape.y - 3
    width: shape.width + 6
    height: shape.height + 6
    radius: radiusOfShape + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.brand
    visible: shown
}
