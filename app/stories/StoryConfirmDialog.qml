import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n

// "Delete this item?" before a story item is deleted. It finishes with true
// only from the emphasised button; "Close", Escape and a click outside
// finish with false. The close button has the focus first.
Dialog {
    id: dialog
    objectName: "storyConfirmDialog"

    property bool confirmed: false
    // The emphasised button's text key.
    property string confirmKey: "desktop_delete"

    signal finished(var result)

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(380, (parent ? parent.width : 412) - 32)
    font.family: Theme.fontFamily
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    title: I18n.languageCode, qsTr("desktop_confirm_delete")
    Component.onCompleted: open()
    onOpened: closeButton.forceActiveFocus(Qt.TabFocusReason)
    onClosed: finished(confirmed)

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    header: Text {
        objectName: "storyConfirmTitle"
        LayoutMirroring.enabled: I18n.rtl
        horizontalAlignment: Text.AlignLeft
        topPadding: 22
        leftPadding: 24
        rightPadding: 24
        bottomPadding: 8
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Tones.title
        font: Theme.titleMedium
    }

    footer: RowLayout {
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            id: closeButton
            objectName: "storyConfirmClose"
            // Both buttons sit on one line above the bottom edge.
            Layout.bottomMargin: 12
            flat: true
            text: I18n.languageCode, qsTr("desktop_close")
            font: Theme.buttonFont
            KeyNavigation.tab: deleteButton
            KeyNavigation.backtab: deleteButton
            onClicked: dialog.close()
        }
        Button {
            id: deleteButton
            objectName: "storyConfirmDelete"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            Material.background: Theme.error
            Material.foreground: Theme.onError
            text: I18n.languageCode, qsTr(dialog.confirmKey)
            font: Theme.buttonFont
            KeyNavigation.tab: closeButton
            KeyNavigation.backtab: closeButton
            onClicked: {
                dialog.confirmed = true;
                dialog.close();
            }
        }
    }
}
