import QtQuick
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace

// A dense banner above the composer: the reply target (an icon and its
// preview on up to two lines) or the message being edited (a brand accent
// bar, a heading and the text on one line); the close button ends it.
Rectangle {
    id: banner

    property string glyph
    property bool accent: false
    property string heading
    property string text
    property int maximumLineCount: 1
    property string closeName
    property string closeTooltip
    property var closeAction: null

    implicitHeight: Math.max(48, column.implicitHeight + 14)
    radius: 12
    color: accent ? "transparent" : Tones.field
    border.color: accent ? Tones.border : "transparent"

    Rectangle {
        visible: banner.accent
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: parent.height - 16
        radius: 2
        color: Theme.brand
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: banner.accent ? 20 : 14
        anchors.rightMargin: 6
        spacing: 10

        WorkspaceIcon {
            visible: banner.glyph !== ""
            glyph: banner.glyph
            size: 18
            color: Tones.muted
        }
        ColumnLayout {
            id: column
            Layout.fillWidth: true
            spacing: 1

            Text {
                Layout.fillWidth: true
                visible: banner.heading !== ""
                text: banner.heading
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.brand
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.bold: true
            }
            Text {
                objectName: banner.objectName + "Text"
                Layout.fillWidth: true
                text: banner.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: banner.maximumLineCount
                elide: Text.ElideRight
                color: Tones.title
                font: Theme.bodyMedium
            }
        }
        ToolbarIconButton {
            objectName: banner.closeName
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/close.svg"
            tooltip: banner.closeTooltip
            pressAction: banner.closeAction
        }
    }
}
