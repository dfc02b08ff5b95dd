import QtQuick
import Parlohaus.Core

// A small pill tinted with the primary colour, holding a label.
Rectangle {
    id: badge

    property string text

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.14)

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        color: Theme.brand
        font: Theme.bodySmall
    }
}
