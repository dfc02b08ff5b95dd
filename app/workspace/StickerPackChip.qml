import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace

// One pack of the chip bar: its preview (or a sticker icon) and its title,
// in the brand's colour when selected.
AbstractButton {
    id: chip

    property string label
    property string slug
    property string preview
    property bool selected: false
    readonly property color tone: selected ? Theme.brand : Tones.muted

    implicitWidth: Math.min(132, row.implicitWidth + 24)
    implicitHeight: 36
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 18
        color: chip.selected ? WorkspaceRules.withAlpha(Theme.brand, 0.12) : Tones.field
        border.color: chip.selected || chip.visualFocus ? Theme.brand : Tones.border

        Behavior on color {
            ColorAnimation {
                duration: 150
            }
        }
    }

    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6

            StickerImage {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.preview.trim() !== ""
                width: 22
                height: 22
                url: chip.preview
                fallbackSize: 16
            }
            WorkspaceIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.preview.trim() === ""
                glyph: "sticker"
                size: 16
                color: chip.tone
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 132 - 24 - 28)
                text: chip.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: chip.selected ? Theme.brand : Tones.title
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.bold: true
            }
        }
    }
}
