import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core

// A full-width message box: error style in the theme's error colour,
// information style in its primary colour.
Rectangle {
    id: notice

    property string message
    property bool error: true
    readonly property color tone: error ? Theme.error : Theme.brand

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 20
    radius: 10
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.08)
    border.width: 1
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.45)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        IconImage {
            Layout.alignment: Qt.AlignTop
            width: 20
            height: 20
            sourceSize.width: 20
            sourceSize.height: 20
            source: notice.error ? "icons/error_outline.svg" : "icons/info_outline.svg"
            color: notice.tone
        }

        TextEdit {
            objectName: notice.objectName + "-text"
            Layout.fillWidth: true
            text: notice.message
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            activeFocusOnPress: false
            wrapMode: TextEdit.Wrap
            color: notice.tone
            font: Theme.bodySmall
        }
    }
}
