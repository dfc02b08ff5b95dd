import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Auth

// Resets a forgotten password in three server steps: send a code by e-mail,
// confirm it, choose a new password. Modal; a tap outside closes it. Made
// for one opening: the sign-in screen creates it and it destroys itself
// when closed, dropping the answer of a request still running.
Dialog {
    id: dialog
    objectName: "passwordRecoveryDialog"

    property AuthController controller
    property string initialEmail

    readonly property PasswordRecoveryState recovery: recoveryState

    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 32 : 420)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)
    padding: 24

    background: Rectangle {
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
    }

    PasswordRecoveryState {
        id: recoveryState
        controller: dialog.controller

        onFocusRequested: field => {
            if (!dialog.visible)
                return;
            if (field === "email")
                emailField.focusInput();
            else if (field === "code")
                codeField.focusInput();
            else if (field === "newPassword")
                newPasswordField.focusInput();
        }
        onFocusCleared: scroller.forceActiveFocus()
    }

    // Every edit of a field goes to the state with its text; the e-mail
    // field starts with the sign-in identifier.
    Component.onCompleted: {
        recoveryState.email = initialEmail;
        emailField.text = initialEmail;
    }

    onClosed: {
        recoveryState.dismiss();
        dialog.destroy();
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        implicitHeight: content.implicitHeight
        contentHeight: content.implicitHeight
        contentWidth: width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        AuthBusyScope {
            id: busyScope
            objectName: "recoveryBusyScope"
            busy: recoveryState.busy
            width: scroller.width
            implicitHeight: content.implicitHeight

            ColumnLayout {
                id: content
                width: parent.width
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        objectName: "recoveryTitle"
                        Layout.fillWidth: true
                        text: qsTr("native_auth_recovery_title")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.titleLarge
                        color: Theme.text
                    }

                    ToolButton {
                        objectName: "recoveryClose"
                        display: AbstractButton.IconOnly
                        icon.source: "icons/close.svg"
                        icon.color: Theme.text
                        icon.width: 20
                        icon.height: 20
                        ToolTip.visible: hovered
                        ToolTip.delay: Theme.tooltipDelay
                        ToolTip.text: qsTr("close")
                        onClicked: dialog.close()
                    }
                }

                // Done.
                AuthNotice {
                    objectName: "recoveryDone"
                    visible: recoveryState.step === PasswordRecoveryState.Done
                    message: recoveryState.intro
                    error: false
                }

                AuthPrimaryButton {
                    objectName: "recoveryBackToSignIn"
                    visible: recoveryState.step === PasswordRecoveryState.Done
                    text: qsTr("back_to_sign_in")
                    pressAction: () => dialog.close()
                }

                // Steps 0 to 2.
                Label {
                    objectName: "recoveryIntro"
                    Layout.fillWidth: true
                    visible: recoveryState.step !== PasswordRecoveryState.Done
                    text: recoveryState.intro
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodyMedium
                    color: Theme.secondaryText
                }

                AuthNotice {
                    objectName: "recoveryError"
                    visible: recoveryState.step !== PasswordRecoveryState.Done && recoveryState.error !== ""
                    message: recoveryState.error
                    error: true
                }

                ColumnLayout {
                    objectName: "recoveryEmailStep"
                    Layout.fillWidth: true
                    visible: recoveryState.step === PasswordRecoveryState.RequestCode
                    spacing: 8

                    AuthFieldLabel {
                        text: qsTr("email")
                    }
                    AuthTextField {
                        id: emailField
                        fieldKey: "recovery-email"
                        hint: qsTr("enter_email_address")
                        prefixIcon: "icons/alternate_email.svg"
                        input.inputMethodHints: Qt.ImhEmailCharactersOnly
                        errorText: recoveryState.emailError
                        onEdited: text => recoveryState.edit("email", text)
                        onSubmitted: recoveryState.submit()
                    }
                }

                ColumnLayout {
                    objectName: "recoveryCodeStep"
                    Layout.fillWidth: true
                    visible: recoveryState.step === PasswordRecoveryState.ConfirmCode
                    spacing: 8

                    AuthFieldLabel {
                        text: qsTr("verification_code")
                    }
                    AuthTextField {
                        id: codeField
                        fieldKey: "recovery-code"
                        hint: qsTr("enter_two_factor_code")
                        prefixIcon: "icons/key.svg"
                        errorText: recoveryState.codeError
                        onEdited: text => recoveryState.edit("code", text)
                        onSubmitted: recoveryState.submit()
                    }
                }

                ColumnLayout {
                    objectName: "recoveryPasswordStep"
                    Layout.fillWidth: true
                    visible: recoveryState.step === PasswordRecoveryState.NewPassword
                    spacing: 8

                    AuthFieldLabel {
                        text: qsTr("password")
                    }
                    AuthTextField {
                        id: newPasswordField
                        fieldKey: "recovery-password"
                        hint: qsTr("create_strong_password")
                        prefixIcon: "icons/lock.svg"
                        obscured: recoveryState.passwordHidden
                        visibilityIcon: recoveryState.passwordHidden ? "icons/visibility.svg" : "icons/visibility_off.svg"
                        visibilityTooltip: recoveryState.passwordHidden ? qsTr("show_password") : qsTr("hide_password")
                        errorText: recoveryState.newPasswordError
                        onEdited: text => recoveryState.edit("newPassword", text)
                        onSubmitted: repeatField.focusInput()
                        onVisibilityToggled: recoveryState.togglePasswordHidden()
                    }
                    AuthFieldLabel {
                        Layout.topMargin: 4
                        text: qsTr("confirm_password")
                    }
                    AuthTextField {
                        id: repeatField
                        fieldKey: "recovery-confirm"
                        hint: qsTr("repeat_password")
                        prefixIcon: "icons/lock.svg"
                        obscured: recoveryState.passwordHidden
                        suggestions: false
                        errorText: recoveryState.repeatError
                        onEdited: text => recoveryState.edit("repeatPassword", text)
                        onSubmitted: recoveryState.submit()
                    }
                }

                AuthPrimaryButton {
                    objectName: "recoverySubmit"
                    visible: recoveryState.step !== PasswordRecoveryState.Done
                    text: recoveryState.primaryLabel
                    busy: recoveryState.busy
                    enabledFlag: true
                    pressAction: () => recoveryState.submit()
                }

                AuthTextButton {
                    objectName: "recoveryBack"
                    Layout.alignment: Qt.AlignHCenter
                    visible: recoveryState.backVisible
                    enabled: !recoveryState.busy
                    text: qsTr("back")
                    onClicked: recoveryState.goBack()
                }
            }
        }
    }
}
