import QtQuick
import QtQuick.Shapes

// A circle filled with a diagonal gradient from its top left to its bottom
// right, the ring of the story tiles.
Shape {
    id: ring

    property real size: 60
    property color startColor
    property color endColor

    width: size
    height: size
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeColor: "transparent"
        fillGradient: LinearGradient {
            x1: 0
            y1: 0
            x2: ring.size
            y2: ring.size
            GradientStop {
                position: 0
                color: ring.startColor
            }
            GradientStop {
                position: 1
                color: ring.endColor
            }
        }
        startX: ring.size / 2
        startY: 0

        PathArc {
            x: ring.size / 2
            y: ring.size
            radiusX: ring.size / 2
            radiusY: ring.size / 2
        }
        PathArc {
            x: ring.size / 2
            y: 0
            radiusX: ring.size / 2
            radiusY: ring.size / 2
        }
    }
}
