import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core

// One entry of the section list: the icon in a square, the title and the
// subtitle beside it. A long title or subtitle wraps onto a second line and
// the tile grows with it (66 px at least), so no language loses a word. The
// shown section is highlighted in the brand colour; `focused` draws the
// keyboard's mark.
AbstractButton {
    id: tile

    property string titleKey
    property string subtitleKey
    property string glyph
    property bool selected: false
    property bool focused: false

    focusPolicy: Qt.NoFocus
    topPadding: 10
    bottomPadding: 10
    implicitHeight: Math.max(66, implicitContentHeight + topPadding + bottomPadding)

    background: Rectangle {
        radius: 16
        color: tile.selected ? Theme.brandTint : tile.hovered ? Theme.hoverTint : Tones.field
        border.width: tile.focused ? 2 : 1
        border.color: tile.selected || tile.focused ? Theme.readableBrand : Tones.border
    }

    contentItem: RowLayout {
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 42
            Layout.preferredHeight: 42
            Layout.leftMargin: 12
            radius: 12
            color: tile.selected ? Qt.rgba(Theme.readableBrand.r, Theme.readableBrand.g, Theme.readableBrand.b, 0.16) : Tones.canvas
            border.color: tile.selected ? Theme.readableBrand : Tones.border

            SettingsIcon {
                anchors.centerIn: parent
                glyph: tile.glyph
                size: 22
                color: tile.selected ? Theme.readableBrand : Tones.muted
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 12
            spacing: 2

            Text {
                objectName: "tileTitle"
                Layout.fillWidth: true
                text: qsTr(tile.titleKey)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Tones.title
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
            }

            Text {
                objectName: "tileSubtitle"
                Layout.fillWidth: true
                text: qsTr(tile.subtitleKey)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Tones.muted
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
}
