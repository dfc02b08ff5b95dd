import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// A centred hint: a bordered circle with an icon above a short text.
Column {
    id: hint

    property string glyph
    property string text

    spacing: 10

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 56
        height: 56
        radius: 28
        color: "transparent"
        border.color: Tones.border

        WorkspaceIcon {
            anchors.centerIn: parent
            glyph: hint.glyph
            size: 24
            color: Tones.muted
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        text: hint.text
        textFormat: Text.PlainText
        color: Tones.muted
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.bold: true
    }
}
