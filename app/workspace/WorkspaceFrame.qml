import QtQuick
import QtQuick.Shapes
import Parlohaus.Core

// The window backdrop and, inside a padding of 16 (8 below 760 px), the
// rounded canvas that holds the workspace's columns and clips them to its
// rounded corners. Its colours follow the theme over 200 ms.
Item {
    id: frame
    objectName: "workspaceFrame"

    default property alias content: canvas.data
    readonly property int padding: width >= 760 ? 16 : 8
    readonly property real innerWidth: canvas.width
    readonly property real innerHeight: canvas.height
    readonly property real radius: 18

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: Tones.backdrop

        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }
    }

    Rectangle {
        id: canvasFill
        objectName: "workspaceCanvas"
        anchors.fill: parent
        anchors.margins: frame.padding
        radius: frame.radius
        color: Tones.canvas

        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }

        Item {
            id: canvas
            anchors.fill: parent
            clip: true
        }

        // What lies outside the rounded corners is painted over in the
        // backdrop's colour, so every column is clipped to the corners.
        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4

            ShapePath {
                fillColor: backdrop.color
                strokeColor: "transparent"
                fillRule: ShapePath.OddEvenFill

                PathSvg {
                    path: {
                        const w = canvasFill.width, h = canvasFill.height, r = frame.radius;
                        return `M0 0 H${w} V${h} H0 Z M${r} 0 H${w - r} A${r} ${r} 0 0 1 ${w} ${r} V${h - r}`
                            + ` A${r} ${r} 0 0 1 ${w - r} ${h} H${r} A${r} ${r} 0 0 1 0 ${h - r} V${r}`
                            + ` A${r} ${r} 0 0 1 ${r} 0 Z`;
                    }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: frame.radius
            color: "transparent"
            border.color: Tones.border
            border.width: 1

            Behavior on border.color {
                ColorAnimation {
                    duration: 200
                }
            }
        }
    }
}
