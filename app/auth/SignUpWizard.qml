import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Auth

// The sign-up wizard panel: the step indicator, the fields of the step on
// show (cross-faded on a change of step) and the back and next buttons.
// Everything it decides is in SignUpWizardState.
ColumnLayout {
    id: root

    required property SignUpWizardState wizard
    readonly property bool busy: AuthBusyScope.busy

    spacing: 12

    // Every edit of a field goes to the state with its text; the fields start
    // from its values (kept from an earlier visit).
    Component.onCompleted: {
        usernameField.text = wizard.username;
        emailField.text = wizard.email;
        firstNameField.text = wizard.firstName;
        lastNameField.text = wizard.lastName;
        phoneField.text = wizard.phone;
        passwordField.text = wizard.password;
        repeatField.text = wizard.repeatPassword;
    }

    function focusStep() {
        if (wizard.step === 0)
            usernameField.focusInput();
        else if (wizard.step === 1)
            firstNameField.focusInput();
        else
            passwordField.focusInput();
    }

    RowLayout {
        objectName: "signUpSteps"
        Layout.fillWidth: true
        spacing: 8

        Repeater {
            model: root.wizard.stepChips
            delegate: SignUpStepChip {
                required property int index
                required property var modelData
                objectName: "signUpStep" + index
                label: modelData.label
                number: index + 1
                current: modelData.current
                done: modelData.done
            }
        }
    }

    Item {
        id: body
        objectName: "signUpBody"
        Layout.fillWidth: true
        implicitHeight: [accountStep, profileStep, securityStep][root.wizard.step].implicitHeight

        component StepPage: ColumnLayout {
            required property int stepIndex
            property int currentStep
            readonly property bool shown: currentStep === stepIndex
            width: parent ? parent.width : 0
            spacing: 8
            opacity: shown ? 1 : 0
            visible: opacity > 0
            enabled: shown

            Behavior on opacity {
                NumberAnimation {
                    duration: 180
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
                }
            }
        }

        // Account.
        StepPage {
            id: accountStep
            currentStep: root.wizard.step
            objectName: "signup-account"
            stepIndex: 0

            AuthFieldLabel {
                text: qsTr("username")
            }
            AuthTextField {
                id: usernameField
                fieldKey: "signup-username"
                hint: qsTr("choose_username")
                prefixIcon: "icons/person.svg"
                errorText: root.wizard.usernameError
                onEdited: text => root.wizard.edit("username", text)
                onSubmitted: emailField.focusInput()
            }
            AuthFieldLabel {
                Layout.topMargin: 4
                text: qsTr("email")
            }
            AuthTextField {
                id: emailField
                fieldKey: "signup-email"
                hint: qsTr("enter_email_address")
                prefixIcon: "icons/alternate_email.svg"
                suggestions: false
                input.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                errorText: root.wizard.emailError
                onEdited: text => root.wizard.edit("email", text)
                onSubmitted: root.wizard.submit()
            }
        }

        // Profile.
        StepPage {
            id: profileStep
            currentStep: root.wizard.step
            objectName: "signup-profile"
            stepIndex: 1

            GridLayout {
                Layout.fillWidth: true
                columns: width >= root.wizard.nameColumnsMinWidth ? 2 : 1
                columnSpacing: 12
                rowSpacing: 8

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 8

                    AuthFieldLabel {
                        text: qsTr("first_name")
                    }
                    AuthTextField {
                        id: firstNameField
                        fieldKey: "signup-first-name"
                        hint: qsTr("first_name")
                        prefixIcon: "icons/badge.svg"
                        errorText: root.wizard.firstNameError
                        onEdited: text => root.wizard.edit("firstName", text)
                        onSubmitted: lastNameField.focusInput()
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 8

                    AuthFieldLabel {
                        text: qsTr("last_name")
                    }
                    AuthTextField {
                        id: lastNameField
                        fieldKey: "signup-last-name"
                        hint: qsTr("last_name")
                        prefixIcon: "icons/badge.svg"
                        suggestions: false
                        errorText: root.wizard.lastNameError
                        onEdited: text => root.wizard.edit("lastName", text)
                        onSubmitted: phoneField.focusInput()
                    }
                }
            }

            AuthFieldLabel {
                Layout.topMargin: 4
                text: qsTr("gender")
            }
            ComboBox {
                id: genderBox
                objectName: "signup-gender"
                Layout.fillWidth: true
                model: root.wizard.genderOptions
                textRole: "label"
                valueRole: "value"
                enabled: !root.busy
                font: Theme.bodyMedium
                leftPadding: 44
                topInset: 0
                bottomInset: 0
                implicitHeight: 44
                currentIndex: root.wizard.gender === "2" ? 1 : 0

                // Filled like the text fields.
                background: Rectangle {
                    implicitWidth: 120
                    radius: 12
                    color: Theme.fieldFill
                    border.width: genderBox.activeFocus ? 1.5 : 1
                    border.color: genderBox.activeFocus ? Theme.brand : Theme.border
                }
                onActivated: root.wizard.gender = currentValue

                IconImage {
                    x: genderBox.mirrored ? genderBox.width - width - 12 : 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    sourceSize.width: 20
                    sourceSize.height: 20
                    source: "icons/wc.svg"
                    color: genderBox.enabled ? Theme.secondaryText : Theme.disabledIcon
                }
            }

            AuthFieldLabel {
                Layout.topMargin: 4
                text: qsTr("phone")
            }
            AuthTextField {
                id: phoneField
                fieldKey: "signup-phone"
                hint: qsTr("phone_optional_sms")
                prefixIcon: "icons/phone.svg"
                suggestions: false
                input.inputMethodHints: Qt.ImhDialableCharactersOnly
                onEdited: text => root.wizard.edit("phone", text)
                onSubmitted: root.wizard.submit()
            }
        }

        // Security.
        StepPage {
            id: securityStep
            currentStep: root.wizard.step
            objectName: "signup-secure"
            stepIndex: 2

            AuthFieldLabel {
                text: qsTr("password")
            }
            AuthTextField {
                id: passwordField
                fieldKey: "signup-password"
                hint: qsTr("create_strong_password")
                prefixIcon: "icons/lock.svg"
                obscured: root.wizard.passwordsHidden
                suggestions: false
                visibilityIcon: root.wizard.passwordsHidden ? "icons/visibility.svg" : "icons/visibility_off.svg"
                visibilityTooltip: root.wizard.passwordsHidden ? qsTr("show_password") : qsTr("hide_password")
                errorText: root.wizard.passwordError
                onEdited: text => root.wizard.edit("password", text)
                onSubmitted: repeatField.focusInput()
                onVisibilityToggled: root.wizard.togglePasswordsHidden()
            }
            AuthFieldLabel {
                Layout.topMargin: 4
                text: qsTr("confirm_password")
            }
            AuthTextField {
                id: repeatField
                fieldKey: "signup-confirm"
                hint: qsTr("repeat_password")
                prefixIcon: "icons/lock.svg"
                obscured: root.wizard.passwordsHidden
                suggestions: false
                visibilityIcon: root.wizard.passwordsHidden ? "icons/visibility.svg" : "icons/visibility_off.svg"
                visibilityTooltip: root.wizard.passwordsHidden ? qsTr("show_password") : qsTr("hide_password")
                errorText: root.wizard.repeatError
                onEdited: text => root.wizard.edit("repeatPassword", text)
                onSubmitted: root.wizard.submit()
                onVisibilityToggled: root.wizard.togglePasswordsHidden()
            }

            AuthCheckBox {
                id: termsBox
                objectName: "signup-terms"
                Layout.fillWidth: true
                checked: root.wizard.termsAccepted
                enabled: !root.busy
                onToggled: root.wizard.termsAccepted = checked

                contentItem: Label {
                    leftPadding: termsBox.indicator.width + termsBox.spacing
                    text: qsTr("terms_agreement")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodyMedium
                    color: Theme.text
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Label {
                objectName: "signup-terms-hint"
                Layout.fillWidth: true
                visible: root.wizard.termsHint !== ""
                text: root.wizard.termsHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.secondaryText
            }
        }
    }

    RowLayout {
        objectName: "signUpActions"
        Layout.fillWidth: true
        spacing: 12

        // The back button keeps its whole label; the primary button takes the rest.
        AuthTextButton {
            objectName: "signUpBack"
            implicitHeight: 44
            enabled: !root.busy
            icon.source: "icons/arrow_back.svg"
            icon.width: 18
            icon.height: 18
            text: root.wizard.backLabel
            onClicked: root.wizard.previous()
        }

        AuthPrimaryButton {
            objectName: "signUpNext"
            Layout.fillWidth: true
            text: root.wizard.nextLabel
            busy: root.busy
            enabledFlag: root.wizard.canProceed
            pressAction: () => root.wizard.submit()
        }
    }
}
