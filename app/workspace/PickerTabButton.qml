import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace

// One tab of the picker panel: icon and label, in the brand's colour with a
// tint and an underline when selected.
AbstractButton {
    id: tab

    property string label
    property string glyph
    property bool selected: false
    readonly property color tone: selected ? Theme.brand : Tones.muted

    height: 38
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        color: tab.selected ? WorkspaceRules.withAlpha(Theme.brand, 0.10) : tab.hovered ? Theme.hoverTint
                                                                                           : "transparent"
        border.width: tab.visualFocus ? 1 : 0
        border.color: Theme.brand

        Behavior on color {
            ColorAnimation {
                duration: 150
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 2
            color: Theme.brand
            opacity: tab.selected ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                }
            }
        }
    }

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 6
            width: Math.min(implicitWidth, tab.width - 8)

            WorkspaceIcon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: tab.glyph
                size: 18
                color: tab.tone
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, tab.width - 40)
                text: tab.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: tab.tone
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.bold: true
            }
        }
    }
}
