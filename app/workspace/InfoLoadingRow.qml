import QtQuick
import QtQuick.Controls
import Parlohaus.Core

// A 42-high grey box with a small spinner and the text.
Rectangle {
    id: row
    objectName: "infoLoadingRow"

    property string text

    implicitHeight: 42
    radius: 12
    color: Tones.field

    BusyIndicator {
        id: spinner
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        running: row.visible
    }
    Text {
        anchors.left: spinner.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: Tones.muted
        font: Theme.bodySmall
    }
}
