import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace

// One action of the message menu: a rounded pill faintly filled with its
// colour, with the icon and the label.
AbstractButton {
    id: action

    property string glyph
    property string label
    property color tint: Theme.brand

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: 14
    rightPadding: 14
    topPadding: 0
    bottomPadding: 0
    implicitHeight: 38
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: action.clicked()
    Keys.onEnterPressed: action.clicked()
    Accessible.name: action.label

    background: Rectangle {
        radius: height / 2
        color: WorkspaceRules.withAlpha(action.tint, action.down ? 0.22 : action.hovered ? 0.16 : 0.1)
        border.width: action.visualFocus ? 2 : 0
        border.color: action.tint
    }
    contentItem: Row {
        spacing: 6

        WorkspaceIcon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: action.glyph
            size: 17
            color: action.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: action.label
            textFormat: Text.PlainText
            color: action.tint
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Bold
        }
    }
}
