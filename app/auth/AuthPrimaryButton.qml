import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core

// The filled main button of a sign-in form: full width, 44 px high, 10 px
// corners, a ring before the label while busy; pressable only when not busy
// and enabled. A busy button keeps its colour; only a disabled one greys.
Button {
    id: button

    property bool busy: false
    property bool enabledFlag: true
    property var pressAction: null

    Layout.fillWidth: true
    implicitHeight: 44
    enabled: !busy && enabledFlag
    highlighted: true
    font: Theme.buttonFont
    topInset: 0
    bottomInset: 0

    background: Rectangle {
        objectName: button.objectName + "-background"
        implicitWidth: 64
        implicitHeight: 44
        radius: 10
        color: button.enabled || button.busy ? Theme.readableBrand : button.Material.buttonDisabledColor

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.onPrimary
            opacity: button.down ? 0.16 : button.hovered || button.visualFocus ? 0.08 : 0
        }
    }

    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: contentRow.implicitWidth
        implicitHeight: contentRow.implicitHeight

        Row {
            id: contentRow
            spacing: 10
            anchors.centerIn: parent

            BusyIndicator {
                objectName: button.objectName + "-ring"
                visible: button.busy
                running: button.busy
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                Material.accent: Theme.onPrimary
            }

            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: button.enabled || button.busy ? Theme.onPrimary : Theme.disabledIcon
            }
        }
    }

    onClicked: {
        const action = pressAction;
        if (typeof action === "function")
            action();
    }
}
