import QtQuick
import Parlohaus.Core

// A 42-high grey box with the text.
Rectangle {
    id: box
    objectName: "infoMessageBox"

    property string text

    implicitHeight: 42
    radius: 12
    color: Tones.field

    Text {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        verticalAlignment: Text.AlignVCenter
        text: box.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Tones.muted
        font: Theme.bodySmall
    }
}
