import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Auth

// The screen a signed-out member sees: a top bar with the appearance and
// language menus, and one centred card with the sign-in panel, the
// two-factor code panel or the sign-up wizard. Everything it decides is in
// AuthScreenState; the session itself is the controller's.
Page {
    id: screen
    objectName: "authScreen"

    property AppRootState rootState
    readonly property AuthController controller: rootState ? rootState.sessionController as AuthController : null

    focus: true

    // The window's own colour (AppRoot) is the background.
    background: null

    AuthScreenState {
        id: screenState
        controller: screen.controller
        appName: screen.rootState ? screen.rootState.appName : ""
        googleLoginEnabled: screen.rootState ? screen.rootState.appSettings.googleLoginEnabled : false
        localeName: screen.rootState ? screen.rootState.localeName : "en"

        onFocusRequested: field => {
            if (field === "identifier")
                identifierField.focusInput();
            else if (field === "password")
                passwordField.focusInput();
            else if (field === "code")
                codeField.focusInput();
            else
                screenFocus.forceActiveFocus();
        }
    }

    SignUpWizardState {
        id: wizardState
        screen: screenState
    }

    Connections {
        target: screenState
        function onPasswordRecoveryRequested(initialEmail) {
            const dialog = recoveryDialog.createObject(screen, {
                controller: screen.controller,
                initialEmail: initialEmail
            }) as PasswordRecoveryDialog;
            dialog.open();
        }
    }

    Component {
        id: recoveryDialog
        PasswordRecoveryDialog {}
    }

    // Every edit of a field goes to the state with its text; texts come back
    // only when the state changed them itself (leaving the code panel).
    Connections {
        target: screenState
        function onTextsReset() {
            identifierField.text = screenState.identifier;
            passwordField.text = screenState.password;
            codeField.text = screenState.code;
        }
    }

    Shortcut {
        objectName: "escapeShortcut"
        sequences: ["Escape"]
        context: Qt.WindowShortcut
        autoRepeat: true
        enabled: !appearanceMenu.shown && !languageMenu.shown
        onActivated: screenState.escape() // qmllint disable
    }

    FocusScope {
        id: screenFocus
        objectName: "authScreenFocus"
        anchors.fill: parent
        focus: true

        RowLayout {
            id: topBar
            objectName: "authTopBar"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 12
            spacing: 6

            ToolButton {
                id: appearanceButton
                objectName: "appearanceButton"
                display: AbstractButton.IconOnly
                icon.source: Theme.dark ? "icons/dark_mode.svg" : "icons/light_mode.svg"
                icon.color: Theme.text
                icon.width: 22
                icon.height: 22
                ToolTip.visible: hovered
                ToolTip.delay: Theme.tooltipDelay
                ToolTip.text: qsTr("native_auth_appearance")
                onClicked: {
                    appearanceMenu.active = true;
                    (appearanceMenu.item as Menu).open();
                }

                // Made when first opened.
                Loader {
                    id: appearanceMenu
                    readonly property bool shown: item !== null && (item as Menu).visible
                    active: false
                    sourceComponent: Menu {
                        objectName: "appearanceMenu"
                        y: appearanceButton.height // qmllint disable unqualified
                        // Wide enough for the longest label in any language.
                        width: {
                            let widest = implicitWidth;
                            for (let i = 0; i < count; ++i)
                                widest = Math.max(widest, itemAt(i).implicitWidth + leftPadding + rightPadding);
                            return widest;
                        }

                        Repeater {
                            model: [
                                { mode: "system", key: "system_mode" },
                                { mode: "light", key: "light_mode" },
                                { mode: "dark", key: "dark_mode" }
                            ]
                            delegate: MenuItem {
                                required property var modelData
                                objectName: "appearance_" + modelData.mode
                                text: qsTr(modelData.key)
                                checkable: true
                                checked: screen.rootState !== null && screen.rootState.themeMode === modelData.mode // qmllint disable unqualified
                                onTriggered: screen.rootState.changeThemeMode(modelData.mode) // qmllint disable unqualified
                            }
                        }
                    }
                }
            }

            Button {
                id: languageButton
                objectName: "languageButton"
                flat: true
                font.capitalization: Font.MixedCase
                ToolTip.visible: hovered
                ToolTip.delay: Theme.tooltipDelay
                ToolTip.text: qsTr("language")
                onClicked: {
                    languageMenu.active = true;
                    (languageMenu.item as Menu).open();
                }

                contentItem: RowLayout {
                    spacing: 6

                    IconImage {
                        source: "icons/translate.svg"
                        sourceSize.width: 20
                        sourceSize.height: 20
                        color: Theme.text
                    }

                    Label {
                        objectName: "languageButtonText"
                        text: screenState.languageButtonText
                        textFormat: Text.PlainText
                        font: Theme.buttonFont
                        color: Theme.text
                    }

                    IconImage {
                        source: "icons/arrow_drop_down.svg"
                        sourceSize.width: 18
                        sourceSize.height: 18
                        color: Theme.text
                    }
                }

                // Made when first opened.
                Loader {
                    id: languageMenu
                    readonly property bool shown: item !== null && (item as Menu).visible
                    active: false
                    sourceComponent: Menu {
                        objectName: "languageMenu"
                        y: languageButton.height // qmllint disable unqualified
                        // Wide enough for the longest label in any language.
                        width: {
                            let widest = implicitWidth;
                            for (let i = 0; i < count; ++i)
                                widest = Math.max(widest, itemAt(i).implicitWidth + leftPadding + rightPadding);
                            return widest;
                        }

                        Repeater {
                            model: I18n.languages
                            delegate: MenuItem {
                                required property var modelData
                                objectName: "language_" + modelData.code
                                text: modelData.nativeName
                                checkable: true
                                checked: screen.rootState !== null && screen.rootState.localeName === modelData.locale // qmllint disable unqualified
                                onTriggered: screen.rootState.changeLanguage(modelData.locale) // qmllint disable unqualified
                            }
                        }
                    }
                }
            }
        }

        Flickable {
            id: scroller
            objectName: "authScroll"
            anchors.top: topBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, card.height + 48)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Rectangle {
                id: card
                objectName: "authCard"
                x: (scroller.width - width) / 2
                y: Math.max(24, (scroller.contentHeight - height) / 2)
                width: Math.min(screenState.cardWidth, scroller.width - 32)
                height: busyScope.implicitHeight + 56
                radius: 12
                color: Theme.surface
                border.width: 1
                border.color: Theme.border

                AuthBusyScope {
                    id: busyScope
                    objectName: "authBusyScope"
                    busy: screenState.busy
                    anchors.fill: parent
                    anchors.margins: 28
                    implicitHeight: content.implicitHeight

                    ColumnLayout {
                        id: content
                        width: parent.width
                        spacing: 14

                        AuthBrandHeader {
                            settings: screen.rootState ? screen.rootState.appSettings : undefined
                        }

                        Label {
                            objectName: "authTitle"
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            horizontalAlignment: Text.AlignHCenter
                            text: screenState.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.headlineSmall
                            color: Theme.text
                        }

                        Label {
                            objectName: "authSubtitle"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: screenState.subtitle
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.bodyMedium
                            color: Theme.secondaryText
                        }

                        AuthNotice {
                            objectName: "authError"
                            readonly property string shownText: screenState.panel === AuthScreenState.SignUp ? wizardState.errorText : screenState.errorText
                            visible: shownText !== ""
                            message: shownText
                            error: true
                        }

                        // Sign-in panel.
                        ColumnLayout {
                            objectName: "signInPanel"
                            Layout.fillWidth: true
                            visible: screenState.panel === AuthScreenState.SignIn
                            spacing: 8

                            AuthFieldLabel {
                                text: qsTr("email_or_username")
                            }

                            AuthTextField {
                                id: identifierField
                                fieldKey: "login-username"
                                hint: qsTr("enter_email_or_username")
                                prefixIcon: "icons/person.svg"
                                errorText: screenState.identifierError
                                onEdited: text => screenState.edit("identifier", text)
                                onSubmitted: passwordField.focusInput()
                            }

                            AuthFieldLabel {
                                Layout.topMargin: 4
                                text: qsTr("password")
                            }

                            AuthTextField {
                                id: passwordField
                                fieldKey: "login-password"
                                hint: qsTr("enter_password")
                                prefixIcon: "icons/lock.svg"
                                obscured: screenState.passwordHidden
                                suggestions: false
                                visibilityIcon: screenState.passwordHidden ? "icons/visibility.svg" : "icons/visibility_off.svg"
                                visibilityTooltip: screenState.passwordHidden ? qsTr("show_password") : qsTr("hide_password")
                                errorText: screenState.passwordError
                                onEdited: text => screenState.edit("password", text)
                                onSubmitted: screenState.submitSignIn()
                                onVisibilityToggled: screenState.togglePasswordHidden()
                            }

                            Flow {
                                Layout.fillWidth: true
                                spacing: 4

                                AuthCheckBox {
                                    id: rememberBox
                                    objectName: "rememberMe"
                                    width: Math.min(implicitWidth, parent.width)
                                    text: qsTr("remember_me")
                                    checked: screenState.rememberMe
                                    enabled: !screenState.busy
                                    onToggled: screenState.rememberMe = checked
                                }

                                Item {
                                    width: Math.max(0, parent.width - rememberBox.width - forgotButton.width - 8)
                                    height: 1
                                }

                                AuthTextButton {
                                    id: forgotButton
                                    objectName: "forgotPassword"
                                    text: qsTr("forgot_password")
                                    enabled: !screenState.busy
                                    onClicked: screenState.openPasswordRecovery()
                                }
                            }

                            AuthPrimaryButton {
                                objectName: "signInButton"
                                text: qsTr("sign_in")
                                busy: screenState.signInButtonBusy
                                enabledFlag: screenState.signInButtonEnabled
                                pressAction: () => screenState.submitSignIn()
                            }

                            GoogleSignInButton {
                                objectName: "login-google"
                                visible: screenState.googleButtonVisible
                                waiting: screenState.googleRunning
                                enabledFlag: screenState.googleButtonEnabled
                                pressAction: () => screenState.startGoogleSignIn()
                            }

                            AuthNotice {
                                objectName: "googleHint"
                                visible: screenState.googleButtonVisible && screenState.googleRunning
                                message: qsTr("native_auth_google_browser_hint")
                                error: false
                            }

                            AuthTextButton {
                                objectName: "googleCancel"
                                Layout.alignment: Qt.AlignHCenter
                                visible: screenState.googleButtonVisible && screenState.googleRunning
                                text: qsTr("cancel")
                                onClicked: screenState.cancelGoogleSignIn()
                            }

                            RowLayout {
                                id: signUpRow
                                Layout.alignment: Qt.AlignHCenter
                                spacing: 2

                                Label {
                                    text: qsTr("do_not_have_account")
                                    textFormat: Text.PlainText
                                    font: Theme.bodyMedium
                                    color: Theme.secondaryText
                                }

                                AuthTextButton {
                                    id: signUpButton
                                    objectName: "openSignUp"
                                    text: qsTr("sign_up")
                                    enabled: !screenState.busy
                                    onClicked: screenState.openSignUp()
                                }
                            }
                        }

                        // Two-factor code panel.
                        ColumnLayout {
                            objectName: "twoFactorPanel"
                            Layout.fillWidth: true
                            visible: screenState.panel === AuthScreenState.TwoFactor
                            spacing: 8

                            AuthFieldLabel {
                                text: qsTr("verification_code")
                            }

                            AuthTextField {
                                id: codeField
                                fieldKey: "login-code"
                                hint: qsTr("enter_two_factor_code")
                                prefixIcon: "icons/security.svg"
                                numeric: true
                                errorText: screenState.codeError
                                onEdited: text => screenState.edit("code", text)
                                onSubmitted: screenState.submitTwoFactor()
                            }

                            AuthPrimaryButton {
                                objectName: "continueButton"
                                text: qsTr("continue_action")
                                busy: screenState.busy
                                enabledFlag: true
                                pressAction: () => screenState.submitTwoFactor()
                            }

                            AuthTextButton {
                                objectName: "backToSignIn"
                                Layout.alignment: Qt.AlignHCenter
                                text: qsTr("back_to_sign_in")
                                enabled: !screenState.busy
                                onClicked: screenState.returnToSignIn()
                            }
                        }

                        // Sign-up wizard.
                        ColumnLayout {
                            objectName: "signUpPanel"
                            Layout.fillWidth: true
                            visible: screenState.panel === AuthScreenState.SignUp
                            spacing: 8

                            // Made when it first shows; its texts live in its state.
                            Loader {
                                Layout.fillWidth: true
                                active: screenState.panel === AuthScreenState.SignUp
                                sourceComponent: SignUpWizard {
                                    wizard: wizardState // qmllint disable unqualified
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: {
        if (screenState.panel === AuthScreenState.SignIn)
            identifierField.focusInput();
    }
}
