import QtQuick
import QtQuick.Layouts
import Parlohaus.Core

// A section's card: the title in bold, the subtitle in the muted colour
// below it, then the section's content.
Rectangle {
    id: card

    property string title
    property string subtitle
    default property alias content: body.data

    implicitHeight: column.implicitHeight + 40
    radius: 18
    color: Tones.canvas
    border.color: Tones.border

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 0

        Text {
            objectName: "cardTitle"
            Layout.fillWidth: true
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Tones.title
            font.family: Theme.fontFamily
            font.pixelSize: 17
            font.weight: Font.Bold
        }

        Text {
            objectName: "cardSubtitle"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: card.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Tones.muted
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        ColumnLayout {
            id: body
            Layout.fillWidth: true
            Layout.topMargin: 16
            spacing: 0
        }
    }
}
