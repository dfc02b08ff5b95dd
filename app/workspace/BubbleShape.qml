import QtQuick

// A message bubble's outline: corners of 16 px, except 6 px at the lower
// corner on the sender's side (drawn as a less rounded square over that
// corner), with an optional 1 px border. Plain rectangles only, so that a
// long list draws them in one batch.
Item {
    id: shape

    property color fill
    // Transparent: no border.
    property color stroke: "transparent"
    // The small corner is the lower right one (mirrored in right-to-left).
    property bool tailRight: true

    readonly property bool bordered: shape.stroke.a > 0

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: shape.bordered ? shape.stroke : shape.fill
    }
    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: shape.tailRight ? undefined : parent.left
        anchors.right: shape.tailRight ? parent.right : undefined
        width: 16
        height: 16
        radius: 6
        color: shape.bordered ? shape.stroke : shape.fill
    }
    Rectangle {
        visible: shape.bordered
        anchors.fill: parent
        anchors.margins: 1
        radius: 15
        color: shape.fill
    }
    Rectangle {
        visible: shape.bordered
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 1
        anchors.left: shape.tailRight ? undefined : parent.left
        anchors.leftMargin: 1
        anchors.right: shape.tailRight ? parent.right : undefined
        anchors.rightMargin: 1
        width: 15
        height: 15
        radius: 5
        color: shape.fill
    }
}
