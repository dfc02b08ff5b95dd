import QtQuick
import QtQuick.Layouts
import Parlohaus.Core

// A rounded box with an icon and a bold text in the muted colour.
Rectangle {
    id: notice

    property string glyph: "alert"
    property string text

    implicitHeight: row.implicitHeight + 28
    radius: 14
    color: Tones.field
    border.color: Tones.border

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        SettingsIcon {
            Layout.alignment: Qt.AlignTop
            glyph: notice.glyph
            size: 20
            color: Tones.muted
        }

        Text {
            objectName: "noticeText"
            Layout.fillWidth: true
            text: notice.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Tones.muted
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Bold
        }
    }
}
