import QtQuick
import QtQuick.Shapes

// Rounds the corners of a picture by painting what lies outside the rounded
// rectangle in the colour behind it (Qt Quick 6.4 has no clip to a rounded
// shape without a shader effect).
Shape {
    id: mask

    property color backdrop
    property real radius: 12

    readonly property real r: Math.min(mask.radius, width / 2, height / 2)

    ShapePath {
        fillColor: mask.backdrop
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill

        // The whole box...
        startX: 0
        startY: 0
        PathLine { x: mask.width; y: 0 }
        PathLine { x: mask.width; y: mask.height }
        PathLine { x: 0; y: mask.height }
        PathLine { x: 0; y: 0 }
        // ...less the rounded rectangle.
        PathMove { x: mask.r; y: 0 }
        PathLine { x: mask.width - mask.r; y: 0 }
        PathArc { x: mask.width; y: mask.r; radiusX: mask.r; radiusY: mask.r }
        PathLine { x: mask.width; y: mask.height - mask.r }
        PathArc { x: mask.width - mask.r; y: mask.height; radiusX: mask.r; radiusY: mask.r }
        PathLine { x: mask.r; y: mask.height }
        PathArc { x: 0; y: mask.height - mask.r; radiusX: mask.r; radiusY: mask.r }
        PathLine { x: 0; y: mask.r }
        PathArc { x: mask.r; y: 0; radiusX: mask.r; radiusY: mask.r }
    }
}
