import QtQuick
import QtQuick.Controls
import Parlohaus.Core

// An outlined button with a leading icon, or a small progress circle while
// busy (then it is disabled). Its label never elides: the button is as wide
// as its content.
AbstractButton {
    id: button

    property string glyph
    property bool busy: false

    enabled: !busy
    focusPolicy: Qt.StrongFocus
    implicitHeight: 44
    leftPadding: 16
    rightPadding: 16
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    Accessible.name: text

    background: Rectangle {
        radius: 12
        color: button.down ? Theme.pressTint : button.hovered ? Theme.hoverTint : "transparent"
        border.width: button.visualFocus ? 2 : 1
        border.color: button.visualFocus ? Theme.readableBrand : Tones.border
        opacity: button.enabled ? 1 : 0.6
    }

    contentItem: Row {
        spacing: 8

        Item {
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter

            SettingsIcon {
                anchors.centerIn: parent
                visible: !button.busy
                glyph: button.glyph
                size: 18
                color: button.enabled ? Theme.readableBrand : Theme.disabledIcon
            }

            BusyIndicator {
                objectName: "buttonSpinner"
                anchors.centerIn: parent
                visible: button.busy
                running: button.busy
                width: 16
                height: 16
                padding: 0
            }
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            color: button.enabled ? Theme.text : Tones.muted
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
}
