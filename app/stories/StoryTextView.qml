import QtQuick
import Parlohaus.Core

// A story item without media: its text, centred in large very bold type on
// a diagonal gradient that fills the box.
Rectangle {
    id: root
    objectName: "storyTextView"

    property string text
    property bool dark: false
    property real cornerRadius: 0

    radius: cornerRadius

    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop {
            position: 0
            color: ViewRules.accentStart(root.dark)
        }
        GradientStop {
            position: 1
            color: ViewRules.accentEnd(root.dark)
        }
    }
    // The diagonal: a vertical wash over the horizontal gradient.
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(0, 0, 0, 0)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(0, 0, 0, 0.35)
            }
        }
    }
    Text {
        objectName: "storyTextBody"
        anchors.fill: parent
        anchors.margins: 28
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: root.text
        textFormat: Text.PlainText
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: 30
        font.weight: Font.Black
    }
}
