import QtQuick
import Parlohaus.Core
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.I18n

// Stands in for the sign-in screen until the sign-in views are built: the
// brand header and the theme and language menus the sign-in screen offers.
Page {
    id: signIn
    objectName: "signInPlaceholder"

    property AppRootState rootState

    function languageIndex(code: string): int {
        const list = I18n.languages;
        for (let i = 0; i < list.length; ++i) {
            if (list[i].code === code)
                return i;
        }
        return 0;
    }

    background: Rectangle {
        color: Theme.background
    }

    Rectangle {
        objectName: "signInCard"
        anchors.centerIn: parent
        width: Math.min(420, signIn.width - 48)
        height: column.implicitHeight + 48
        radius: 12
        color: Theme.surface
        border.color: Theme.border
        border.width: 1

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16

            AppLogo {
                Layout.alignment: Qt.AlignHCenter
                settings: signIn.rootState ? signIn.rootState.appSettings : undefined
                logoWidth: 72
                logoHeight: 72
            }

            Label {
                objectName: "signInAppName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: signIn.rootState ? signIn.rootState.appName : ""
                textFormat: Text.PlainText
                font: Theme.titleLarge
                color: Theme.text
            }

            Label {
                objectName: "signInTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("sign_in")
                textFormat: Text.PlainText
                font: Theme.titleMedium
                color: Theme.secondaryText
            }

            Label {
                objectName: "themeLabel"
                text: qsTr("native_auth_appearance")
                textFormat: Text.PlainText
                font: Theme.bodySmall
                color: Theme.secondaryText
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: ["light", "dark", "system"]
                    delegate: Button {
                        required property string modelData
                        objectName: "themeButton_" + modelData
                        Layout.fillWidth: true
                        text: qsTr(modelData)
                        checkable: true
                        checked: signIn.rootState !== null && signIn.rootState.themeMode === modelData // qmllint disable unqualified
                        onClicked: signIn.rootState.changeThemeMode(modelData) // qmllint disable unqualified
                    }
                }
            }

            Label {
                objectName: "languageLabel"
                text: qsTr("language")
                textFormat: Text.PlainText
                font: Theme.bodySmall
                color: Theme.secondaryText
            }

            ComboBox {
                id: languageBox
                objectName: "languageBox"
                Layout.fillWidth: true
                model: I18n.languages
                textRole: "nativeName"
                currentIndex: signIn.languageIndex(signIn.rootState ? signIn.rootState.languageCode : "en")
                onActivated: index => signIn.rootState.changeLanguage(I18n.languages[index].locale)
            }
        }
    }
}
