import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core

// An icon and a text in a card of the connected-accounts dialog.
RowLayout {
    id: line

    property url iconSource
    property string text
    property bool strong: false

    Layout.fillWidth: true
    spacing: 10

    IconImage {
        Layout.alignment: Qt.AlignTop
        width: 20
        height: 20
        sourceSize.width: 20
        sourceSize.height: 20
        source: line.iconSource
        color: line.strong ? Theme.brand : Tones.muted
    }
    Text {
        objectName: line.objectName === "" ? "" : line.objectName + "-label"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        text: line.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: line.strong ? Tones.title : Tones.muted
        font: line.strong ? Theme.titleMedium : Theme.bodyMedium
    }
}
