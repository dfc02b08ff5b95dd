import QtQuick
import Parlohaus.Core

// The unread badge: a small pill in the readable brand fill.
Rectangle {
    id: badge
    objectName: "navBadge"

    property string text
    property bool dark: Theme.dark

    visible: text !== ""
    height: 18
    width: Math.max(height, label.implicitWidth + 10)
    radius: height / 2
    gradient: AccentGradient {
        dark: badge.dark
    }

    Text {
        id: label
        objectName: "navBadgeText"
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.Bold
    }
}
