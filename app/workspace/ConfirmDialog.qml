import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n

// A question before a destructive action. It finishes with true only when
// the confirm button was chosen; cancel, Escape and a click outside give
// false.
Dialog {
    id: dialog
    objectName: "confirmDialog"

    property string body
    property string confirmLabel
    property bool destructive: false
    property bool confirmed: false

    signal finished(var result)

    modal: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 56)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Component.onCompleted: open()
    onClosed: finished(confirmed)

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    header: Text {
        topPadding: 22
        leftPadding: 24
        rightPadding: 24
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Tones.title
        font: Theme.titleMedium
    }

    contentItem: Text {
        objectName: "confirmBody"
        text: dialog.body
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Tones.muted
        font: Theme.bodyMedium
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "confirmCancel"
            flat: true
            text: I18n.languageCode, qsTr("cancel")
            font: Theme.buttonFont
            onClicked: dialog.close()
        }
        Button {
            objectName: "confirmAccept"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            highlighted: true
            Material.background: dialog.destructive ? Theme.error : Theme.readableBrand
            text: dialog.confirmLabel
            font: Theme.buttonFont
            onClicked: {
                dialog.confirmed = true;
                dialog.close();
            }
        }
    }
}
