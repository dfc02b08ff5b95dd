import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat
import Parlohaus.I18n

// The input bar under the messages: the attach menu, the message field (the
// workspace state's text is its only copy), the emoji, sticker and GIF panel,
// the voice-note microphone with its running time, and the send button. Enter
// sends; Escape closes the panel or the attach menu and keeps the field.
Item {
    id: composer
    objectName: "messageComposer"

    required property WorkspaceController workspace
    property real windowHeight: 800
    readonly property HomeShellState shellState: workspace.state
    readonly property var geometry: ComposerRules.panelGeometry(width, windowHeight)

    // Whether the field holds a caret the member put there (else an emoji
    // goes to the end of the text).
    property bool caretKnown: false

    function focusField(atEnd) {
        field.forceActiveFocus();
        if (atEnd)
            field.cursorPosition = field.length;
        caretKnown = true;
    }
    function chooseEmoji(emoji) {
        const caret = draft.insertEmoji(emoji, caretKnown ? field.selectionStart : -1,
            caretKnown ? field.selectionEnd : -1);
        composer.workspace.recordEmoji(emoji);
        field.forceActiveFocus();
        field.cursorPosition = caret;
        caretKnown = true;
    }
    function closePanelToField() {
        draft.closePicker();
        focusField(false);
    }

    implicitHeight: draft.pickerOpen ? geometry.height + 74 : 54

    Behavior on implicitHeight {
        NumberAnimation {
            duration: 180
            easing.type: Easing.OutCubic
        }
    }

    MessageComposerState {
        id: draft
        objectName: "composerState"
        shellState: composer.shellState
    }

    Connections {
        target: composer.workspace

        function onComposerFocusRequested() {
            composer.focusField(true);
        }
        function onFocusClearRequested() {
            if (field.activeFocus)
                composer.forceActiveFocus();
        }
    }

    Connections {
        target: composer.shellState

        function onComposerTextChanged() {
            // Text set by the workspace (a send, an edit) leaves no caret of the member's.
            if (field.text !== composer.shellState.composerText)
                composer.caretKnown = false;
        }
    }

    ComposerPickerPanel {
        id: panel
        objectName: "emojiPicker"
        visible: draft.pickerOpen
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 64
        anchors.right: parent.right
        anchors.rightMargin: composer.geometry.rightInset
        width: composer.geometry.width
        height: composer.geometry.height
        composerState: draft
        shellState: composer.shellState
        recentEmoji: composer.workspace.recentEmoji
        onEmojiChosen: emoji => composer.chooseEmoji(emoji)
        onCloseRequested: composer.closePanelToField()
    }

    Rectangle {
        id: bar
        objectName: "composerBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 54
        radius: 27
        color: Tones.field
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? Theme.brand : Tones.border

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            spacing: 2

            ToolbarIconButton {
                id: attach
                objectName: "composerAttachButton"
                iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/attach.svg"
                tooltip: I18n.languageCode, qsTr("attach")
                active: attachMenu.opened
                pressAction: draft.actionsEnabled ? () => attachMenu.open() : null

                Menu {
                    id: attachMenu
                    objectName: "composerAttachMenu"
                    // Above the button, opening towards the field (mirrored).
                    x: I18n.rtl ? attach.width - width : 0
                    y: -height - 8
                    // As wide as the widest entry ("Envoyer une vidéo").
                    width: {
                        let widest = implicitWidth;
                        for (let i = 0; i < count; ++i)
                            widest = Math.max(widest, itemAt(i).implicitWidth);
                        return widest;
                    }
                    Material.theme: Theme.dark ? Material.Dark : Material.Light
                    // As the conversation menu: only a menu closed without a
                    // choice gives the field the focus back.
                    property bool chose: false
                    onAboutToShow: chose = false
                    onClosed: {
                        if (!chose)
                            composer.focusField(false);
                    }

                    Repeater {
                        model: [
                            {
                                "key": "send_image",
                                "glyph": "image"
                            },
                            {
                                "key": "send_video",
                                "glyph": "video"
                            },
                            {
                                "key": "send_file",
                                "glyph": "file"
                            }
                        ]

                        delegate: MenuItem {
                            required property var modelData
                            required property int index
                            objectName: "composerAttach_" + index
                            height: 48
                            text: I18n.languageCode, qsTr(modelData.key)
                            icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/" + modelData.glyph + ".svg"
                            onTriggered: {
                                attachMenu.chose = true; // qmllint disable unqualified
                                draft.attachmentChosen(index); // qmllint disable unqualified
                            }
                        }
                    }
                }
            }

            TextField {
                id: field
                objectName: "composerField"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                enabled: draft.inputEnabled
                text: composer.shellState.composerText
                placeholderText: (I18n.languageCode, draft.hint)
                placeholderTextColor: Tones.muted
                color: Tones.title
                font: Theme.bodyLarge
                background: null
                selectByMouse: true
                onTextEdited: {
                    composer.shellState.composerText = text;
                    draft.forgetEmojiOffset();
                    composer.caretKnown = true;
                }
                onPressed: {
                    draft.forgetEmojiOffset();
                    composer.caretKnown = true;
                }
                onAccepted: draft.sendPressed()
                Keys.onEscapePressed: event => {
                    event.accepted = draft.pickerOpen;
                    if (draft.pickerOpen)
                        composer.closePanelToField();
                }
            }

            ToolbarIconButton {
                objectName: "composerEmojiButton"
                iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/emoji.svg"
                tooltip: "Emoji"
                active: draft.pickerOpen
                pressAction: draft.inputEnabled ? () => draft.togglePicker() : null
            }

            Text {
                objectName: "composerRecordingTime"
                visible: composer.shellState.recording
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                text: WorkspaceRules.formatPlaybackTime(composer.shellState.recordingSeconds * 1000)
                textFormat: Text.PlainText
                color: "#FF5252"
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: true
            }

            ToolbarIconButton {
                objectName: "composerMicButton"
                iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/" + (composer.shellState.recording ? "stop"
                                                                                                      : "mic") + ".svg"
                tooltip: composer.shellState.recording ? "Stop and send voice note" : "Record voice note"
                pressAction: draft.actionsEnabled ? () => draft.micPressed() : null
                icon.color: composer.shellState.recording ? "#FF5252" : iconColor
                background: Rectangle {
                    radius: 20
                    color: composer.shellState.recording ? WorkspaceRules.withAlpha("#FF5252", 0.14) : "transparent"
                }
            }

            RoundButton {
                id: send
                objectName: "composerSendButton"
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                padding: 0
                enabled: draft.actionsEnabled
                onClicked: draft.sendPressed()

                background: Item {
                    opacity: send.enabled ? 1 : 0.6

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        visible: draft.sendFilled
                        gradient: AccentGradient {}
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        visible: !draft.sendFilled
                        color: Tones.border
                    }
                }
                contentItem: Item {
                    WorkspaceIcon {
                        anchors.centerIn: parent
                        // The paper plane points along the reading direction.
                        mirror: I18n.rtl
                        visible: !draft.busy
                        glyph: "send"
                        size: 20
                        color: "white"
                    }
                    BusyIndicator {
                        objectName: "composerSendSpinner"
                        anchors.centerIn: parent
                        width: 26
                        height: 26
                        visible: draft.busy
                        running: visible
                        Material.accent: "white"
                    }
                }
            }
        }
    }
}
