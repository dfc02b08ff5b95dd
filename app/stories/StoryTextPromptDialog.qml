import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Stories

// The composer's one-line prompt: the title, a focused field that starts
// with the given text, "Close" (or Escape) and "Add" (or Enter).
Dialog {
    id: dialog
    objectName: "storyPrompt"

    required property StoryTextPrompt prompt

    modal: true
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 452) - 32)
    padding: 20
    closePolicy: Popup.CloseOnEscape
    font.family: Theme.fontFamily
    title: prompt.title
    Material.accent: Theme.brand
    // Without transitions a prompt that follows an answer (a poll's three)
    // opens after the last one has closed, never while it is closing.
    enter: null
    exit: null
    onOpened: {
        field.text = prompt.initialText;
        field.selectAll();
        field.forceActiveFocus();
    }
    // Escape, or the composer going away while it is open.
    onClosed: prompt.cancel()

    Connections {
        target: dialog.prompt

        function onChanged() {
            if (dialog.prompt.open && !dialog.visible)
                dialog.open();
            else if (!dialog.prompt.open && dialog.visible)
                dialog.close();
        }
    }

    background: Rectangle {
        radius: 16
        color: Tones.canvas
        border.color: Tones.border
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 16
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true

        TextField {
            id: field
            objectName: "storyPromptField"
            Layout.fillWidth: true
            maximumLength: dialog.prompt.maxLength
            font: Theme.bodyMedium
            horizontalAlignment: TextInput.AlignLeft
            Accessible.name: dialog.prompt.title
            onAccepted: dialog.prompt.answer(text)
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                objectName: "storyPromptClose"
                flat: true
                text: I18n.languageCode, qsTr("desktop_close")
                font.capitalization: Font.MixedCase
                onClicked: dialog.prompt.cancel()
            }
            Button {
                objectName: "storyPromptAdd"
                highlighted: true
                text: I18n.languageCode, qsTr("desktop_add")
                font.capitalization: Font.MixedCase
                onClicked: dialog.prompt.answer(field.text)
            }
        }
    }
}
