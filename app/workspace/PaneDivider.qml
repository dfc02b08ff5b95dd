import QtQuick
import Parlohaus.Core

// The 1 px line between two columns of the workspace.
Rectangle {
    objectName: "paneDivider"
    width: 1
    color: Tones.border

    Behavior on color {
        ColorAnimation {
            duration: 200
        }
    }
}
