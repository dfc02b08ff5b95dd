import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n

// A question before a destructive action. It finishes with true only when
// the confirm button was chosen; cancel, Escape and a click outside give
// false. The cancel button has the focus first; Tab moves between the two.
Dialog {
    id: dialog
    objectName: "confirmDialog"

    property string body
    property string confirmLabel
    property bool destructive: false
    // The confirm button's icon ("block", "delete"); a destructive question
    // without one shows the delete icon.
    property string confirmIcon
    // The cancel button's text; empty: the app's "cancel".
    property string cancelLabel
    property bool confirmed: false

    signal finished(var result)

    modal: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 56)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true
    Component.onCompleted: open()
    onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason)
    onClosed: finished(confirmed)

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    header: Text {
        objectName: "confirmTitle"
        LayoutMirroring.enabled: I18n.rtl
        horizontalAlignment: Text.AlignLeft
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
        LayoutMirroring.enabled: I18n.rtl
        horizontalAlignment: Text.AlignLeft
        text: dialog.body
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Tones.muted
        font: Theme.bodyMedium
    }

    footer: RowLayout {
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            id: cancelButton
            objectName: "confirmCancel"
            flat: true
            text: dialog.cancelLabel !== "" ? dialog.cancelLabel : (I18n.languageCode, qsTr("cancel"))
            font: Theme.buttonFont
            KeyNavigation.tab: acceptButton
            KeyNavigation.backtab: acceptButton
            onClicked: dialog.close()
        }
        Button {
            id: acceptButton
            objectName: "confirmAccept"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            // A filled button that takes its text colour from Material.foreground
            // (a highlighted one would take the theme's own).
            Material.background: dialog.destructive ? Theme.error : Theme.readableBrand
            Material.foreground: dialog.destructive ? Theme.onError : Theme.onPrimary
            icon.source: dialog.confirmIcon !== "" ? "icons/" + dialog.confirmIcon + ".svg"
                                                   : (dialog.destructive ? "icons/delete.svg" : "")
            icon.color: dialog.destructive ? Theme.onError : Theme.onPrimary
            icon.width: 18
            icon.height: 18
            text: dialog.confirmLabel
            font: Theme.buttonFont
            KeyNavigation.tab: cancelButton
            KeyNavigation.backtab: cancelButton
            onClicked: {
                dialog.confirmed = true;
                dialog.close();
            }
        }
    }
}
