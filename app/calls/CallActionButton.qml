import QtQuick
import QtQuick.Controls
import Parlohaus.Core

// A round call control 66 across with its label below; never disabled (an
// action whose conditions are not met does nothing). Space or Enter presses
// it while it has the keyboard focus.
Column {
    id: action

    property string glyph
    property string label
    property color fill: Qt.rgba(1, 1, 1, 0.16)
    property color foreground: "white"
    property string toolTip: label
    readonly property alias button: round

    signal triggered

    spacing: 8

    RoundButton {
        id: round
        objectName: action.objectName + "Button"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 66
        height: 66
        padding: 0
        focusPolicy: Qt.StrongFocus
        Accessible.name: action.label
        ToolTip.visible: hovered || visualFocus
        ToolTip.delay: Theme.tooltipDelay
        ToolTip.text: action.toolTip
        onClicked: action.triggered()

        background: Rectangle {
            radius: width / 2
            color: action.fill
            border.width: round.visualFocus ? 3 : 0
            border.color: "white"

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "black"
                opacity: round.down ? 0.28 : (round.hovered ? 0.12 : 0)
            }
        }
        contentItem: Item {
            CallIcon {
                anchors.centerIn: parent
                size: 28
                glyph: action.glyph
                color: action.foreground
            }
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: action.label
        textFormat: Text.PlainText
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Bold
    }
}
