import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n

// The name of a new highlight: one line of at most 100 characters. "Save"
// (or Enter) finishes with the text trimmed, possibly empty; "Close",
// Escape and a click outside finish with nothing (undefined).
Dialog {
    id: dialog
    objectName: "highlightTitleDialog"

    // The field's text at the start.
    property string initialText
    readonly property alias text: field.text
    property var answer

    signal finished(var result)

    function save() {
        answer = field.text.trim();
        close();
    }

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 432) - 32)
    font.family: Theme.fontFamily
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    title: I18n.languageCode, qsTr("desktop_create_highlight")
    Component.onCompleted: open()
    onOpened: field.forceActiveFocus(Qt.TabFocusReason)
    onClosed: finished(answer)

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    header: Text {
        objectName: "highlightTitleHeading"
        LayoutMirroring.enabled: I18n.rtl
        horizontalAlignment: Text.AlignLeft
        topPadding: 22
        leftPadding: 24
        rightPadding: 24
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Tones.title
        font: Theme.titleMedium
    }

    contentItem: TextField { // qmllint disable deferred-property-id
        id: field
        objectName: "highlightTitleField"
        text: dialog.initialText
        maximumLength: 100
        selectByMouse: true
        horizontalAlignment: TextInput.AlignLeft
        LayoutMirroring.enabled: I18n.rtl
        font: Theme.bodyMedium
        placeholderText: I18n.languageCode, qsTr("desktop_create_highlight")
        Accessible.name: I18n.languageCode, qsTr("desktop_create_highlight")
        KeyNavigation.tab: closeButton
        onAccepted: dialog.save()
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
            objectName: "highlightTitleClose"
            flat: true
            text: I18n.languageCode, qsTr("desktop_close")
            font: Theme.buttonFont
            KeyNavigation.tab: saveButton
            onClicked: dialog.close()
        }
        Button {
            id: saveButton
            objectName: "highlightTitleSave"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            Material.background: Theme.readableBrand
            Material.foreground: Theme.onPrimary
            text: I18n.languageCode, qsTr("desktop_save")
            font: Theme.buttonFont
            KeyNavigation.tab: field
            onClicked: dialog.save()
        }
    }
}
