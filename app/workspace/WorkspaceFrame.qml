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
        // Square and opaque, so it is drawn once per pixel with no blending:
        // the corners below round it.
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
        // backdrop's colour, so every column is clipped to the corners. Only
        // the corners are drawn: one mask over the whole canvas would be
        // blended over every pixel of every frame.
        Repeater {
            model: 4

            // The top left corner, turned into place.
            delegate: Shape {
                id: corner

                required property int index
                readonly property real size: frame.radius // qmllint disable unqualified

                x: index === 1 || index === 2 ? parent.width - width : 0
                y: index >= 2 ? parent.height - height : 0
                width: size
                height: size
                rotation: index * 90
                layer.enabled: true
                layer.samples: 4

                ShapePath {
                    fillColor: backdrop.color // qmllint disable unqualified
                    strokeColor: "transparent"

                    PathSvg {
                        path: `M0 0 H${corner.size} A${corner.size} ${corner.size} 0 0 0 0 ${corner.size} Z`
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
