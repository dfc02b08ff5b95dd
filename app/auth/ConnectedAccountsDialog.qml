import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Auth
import Parlohaus.I18n

// The accounts linked to the signed-in account: switch to one, link another
// by its credentials, unlink one (master only) or detach the signed-in
// account from its master. Modal; a click outside or Escape closes it. Its
// texts are fixed English. Made for one opening by the workspace, which
// passes the state; it finishes when closed.
Dialog {
    id: dialog
    objectName: "connectedAccountsDialog"

    required property ConnectedAccountsDialogState dialogState
    // The workspace's dark flag.
    property bool isDark: Theme.dark
    // The identifier field takes the focus once, when the add form first shows.
    property bool formFocused: false

    signal finished(var result)

    function focusFormOnce() {
        if (formFocused || !visible || dialogState.bodyKind !== "list" || !dialogState.canAddAccount)
            return;
        formFocused = true;
        identifierField.focusInput();
    }

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(540, (parent ? parent.width : 540) - 32)
    height: Math.min(implicitHeight, 720, (parent ? parent.height : 720) - 32)
    padding: 0
    Material.theme: dialog.isDark ? Material.Dark : Material.Light
    Material.accent: Theme.brand

    Component.onCompleted: {
        open();
        dialogState.reload();
    }
    onOpened: focusFormOnce()
    onClosed: {
        dialogState.dialogClosed();
        question.close();
        finished(undefined);
    }

    Connections {
        target: dialog.dialogState

        function onCloseRequested() {
            dialog.close();
        }
        function onFieldsCleared() {
            identifierField.text = "";
            passwordField.text = "";
        }
        function onBodyChanged() {
            if (dialog.dialogState.bodyKind === "loadError")
                retryButton.forceActiveFocus();
            else
                dialog.focusFormOnce();
        }
        function onQuestionChanged() {
            if (dialog.dialogState.questionOpen)
                question.open();
            else
                question.close();
        }
    }

    background: Rectangle {
        radius: 20
        color: Tones.canvas
        border.color: Tones.border
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        // Arabic mirrors the layout; the texts stay English, aligned to the
        // start edge (an explicit left alignment mirrors with the layout).
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 0

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 14

            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 14
                gradient: AccentGradient {
                    dark: dialog.isDark
                }

                IconImage {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    sourceSize.width: 24
                    sourceSize.height: 24
                    source: "icons/group.svg"
                    color: Theme.onPrimary
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "accountsTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: "Accounts"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Tones.title
                    font: Theme.titleLarge
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: "Switch or connect another Kovrat account."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Tones.muted
                    font: Theme.bodySmall
                }
            }

            ToolButton {
                objectName: "accountsClose"
                display: AbstractButton.IconOnly
                icon.source: "icons/close.svg"
                icon.color: Tones.muted
                icon.width: 20
                icon.height: 20
                ToolTip.visible: hovered
                ToolTip.delay: Theme.tooltipDelay
                ToolTip.text: "Close"
                onClicked: dialog.close()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Tones.border
        }

        // Loading.
        Item {
            objectName: "accountsLoading"
            visible: dialog.dialogState.bodyKind === "loading"
            Layout.fillWidth: true
            Layout.preferredHeight: 260

            BusyIndicator {
                anchors.centerIn: parent
                running: parent.visible
            }
        }

        // The load failed.
        ColumnLayout {
            objectName: "accountsLoadError"
            visible: dialog.dialogState.bodyKind === "loadError"
            Layout.fillWidth: true
            Layout.margins: 32
            spacing: 14

            IconImage {
                Layout.alignment: Qt.AlignHCenter
                width: 36
                height: 36
                sourceSize.width: 36
                sourceSize.height: 36
                source: "icons/error_outline.svg"
                color: Theme.error
            }
            Text {
                objectName: "accountsLoadErrorText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.dialogState.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Tones.title
                font: Theme.bodyMedium
            }
            Button {
                id: retryButton
                objectName: "accountsRetry"
                Layout.alignment: Qt.AlignHCenter
                highlighted: true
                Material.background: Theme.readableBrand
                text: "Try again"
                onClicked: dialog.dialogState.reload()

                contentItem: RowLayout {
                    spacing: 8

                    IconImage {
                        width: 18
                        height: 18
                        sourceSize.width: 18
                        sourceSize.height: 18
                        source: "icons/refresh.svg"
                        color: Theme.onPrimary
                    }
                    Text {
                        text: "Try again"
                        textFormat: Text.PlainText
                        color: Theme.onPrimary
                        font: Theme.buttonFont
                    }
                }
            }
        }

        // The list.
        Flickable {
            id: scroller
            objectName: "accountsList"
            visible: dialog.dialogState.bodyKind === "list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: listColumn.implicitHeight + 40
            contentHeight: listColumn.implicitHeight + 40
            contentWidth: width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: listColumn
                x: 20
                y: 20
                width: scroller.width - 40
                spacing: 12

                AuthNotice {
                    objectName: "accountsError"
                    visible: dialog.dialogState.error !== ""
                    message: dialog.dialogState.error
                    error: true
                }

                AccountCard {
                    objectName: "accountsEmpty"
                    visible: dialog.dialogState.accountsEmpty

                    AccountCardLine {
                        iconSource: "icons/group.svg"
                        text: "No connected accounts yet."
                    }
                }

                Repeater {
                    model: dialog.dialogState.accounts

                    delegate: ConnectedAccountRow {
                        id: accountRow
                        objectName: "accountRow-" + userId
                        Layout.fillWidth: true
                        onSwitchClicked: dialog.dialogState.switchToAccount(accountRow.userId) // qmllint disable unqualified
                        onRemoveClicked: dialog.dialogState.remove(accountRow.userId) // qmllint disable unqualified
                        onRevokeClicked: dialog.dialogState.revoke(accountRow.userId) // qmllint disable unqualified
                    }
                }

                AccountCard {
                    objectName: "accountsAddUnavailable"
                    visible: dialog.dialogState.hasAccounts && !dialog.dialogState.canAddAccount

                    AccountCardLine {
                        objectName: "accountsAddUnavailableText"
                        iconSource: "icons/info_outline.svg"
                        text: dialog.dialogState.addUnavailableText
                    }
                }

                AccountCard {
                    objectName: "accountsAddForm"
                    visible: dialog.dialogState.canAddAccount

                    AuthBusyScope {
                        busy: dialog.dialogState.connecting
                        Layout.fillWidth: true
                        implicitHeight: form.implicitHeight

                        ColumnLayout {
                            id: form
                            width: parent.width
                            spacing: 12

                            AccountCardLine {
                                iconSource: "icons/link.svg"
                                text: "Connect another account"
                                strong: true
                            }
                            AuthTextField {
                                id: identifierField
                                fieldKey: "accountIdentifier"
                                hint: "Email or username"
                                prefixIcon: "icons/alternate_email.svg"
                                onTextChanged: dialog.dialogState.identifier = text
                                onSubmitted: passwordField.focusInput()
                            }
                            AuthTextField {
                                id: passwordField
                                fieldKey: "accountPassword"
                                hint: "Password"
                                prefixIcon: "icons/lock.svg"
                                obscured: dialog.dialogState.passwordHidden
                                suggestions: !dialog.dialogState.passwordHidden
                                visibilityFocusable: true
                                visibilityIcon: dialog.dialogState.passwordHidden ? "icons/visibility.svg"
                                                                                   : "icons/visibility_off.svg"
                                visibilityTooltip: dialog.dialogState.passwordHidden ? "Show password"
                                                                                     : "Hide password"
                                onTextChanged: dialog.dialogState.password = text
                                onSubmitted: dialog.dialogState.add()
                                onVisibilityToggled: dialog.dialogState.togglePasswordHidden()
                            }
                            Button {
                                objectName: "accountsAdd"
                                Layout.fillWidth: true
                                Layout.preferredHeight: 46
                                enabled: !dialog.dialogState.connecting
                                highlighted: true
                                Material.background: Theme.readableBrand
                                font: Theme.buttonFont
                                onClicked: dialog.dialogState.add()

                                contentItem: RowLayout {
                                    spacing: 8

                                    Item {
                                        Layout.fillWidth: true
                                    }
                                    BusyIndicator {
                                        objectName: "accountsAddRing"
                                        visible: dialog.dialogState.connecting
                                        running: visible
                                        Layout.preferredWidth: 22
                                        Layout.preferredHeight: 22
                                    }
                                    IconImage {
                                        visible: !dialog.dialogState.connecting
                                        width: 18
                                        height: 18
                                        sourceSize.width: 18
                                        sourceSize.height: 18
                                        source: "icons/person_add.svg"
                                        color: Theme.onPrimary
                                    }
                                    Text {
                                        text: "Add account"
                                        textFormat: Text.PlainText
                                        color: Theme.onPrimary
                                        font: Theme.buttonFont
                                    }
                                    Item {
                                        Layout.fillWidth: true
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The question before a revoke or a removal.
    Dialog {
        id: question
        objectName: "accountsQuestion"

        property bool confirmed: false

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, (parent ? parent.width : 400) - 56)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        title: dialog.dialogState.questionTitle
        Material.theme: dialog.isDark ? Material.Dark : Material.Light
        Material.accent: Theme.brand
        onAboutToShow: confirmed = false
        onOpened: cancelButton.forceActiveFocus()
        onClosed: {
            // Escape then closes the dialog itself.
            if (dialog.opened)
                dialog.forceActiveFocus();
            dialog.dialogState.answerQuestion(confirmed);
        }

        background: Rectangle {
            radius: 18
            color: Tones.canvas
            border.color: Tones.border
        }

        header: Text {
            topPadding: 22
            leftPadding: 24
            rightPadding: 24
            text: question.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Tones.title
            font: Theme.titleMedium
        }

        contentItem: Text {
            objectName: "accountsQuestionText"
            text: dialog.dialogState.questionMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Tones.muted
            font: Theme.bodyMedium
        }

        footer: RowLayout {
            spacing: 8
            LayoutMirroring.enabled: I18n.rtl
            LayoutMirroring.childrenInherit: true

            Item {
                Layout.fillWidth: true
            }
            Button {
                id: cancelButton
                objectName: "accountsQuestionCancel"
                Layout.bottomMargin: 12
                flat: true
                text: I18n.languageCode, qsTr("cancel")
                font: Theme.buttonFont
                onClicked: question.close()
            }
            Button {
                objectName: "accountsQuestionConfirm"
                Layout.rightMargin: 16
                Layout.leftMargin: 0
                Layout.bottomMargin: 12
                highlighted: true
                Material.background: Theme.error
                text: dialog.dialogState.questionConfirmLabel
                font: Theme.buttonFont
                onClicked: {
                    question.confirmed = true;
                    question.close();
                }
            }
        }
    }
}
