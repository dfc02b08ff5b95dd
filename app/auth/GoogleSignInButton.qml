import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core

// The outlined "Continue with Google" button, 44 px high; a ring and the
// waiting label while the browser sign-in runs.
Button {
    id: button

    property bool waiting: false
    property bool enabledFlag: true
    property var pressAction: null
    readonly property bool dark: Theme.dark

    Layout.fillWidth: true
    implicitHeight: 44
    enabled: enabledFlag && !waiting
    topInset: 0
    bottomInset: 0
    text: waiting ? qsTr("native_auth_google_waiting") : qsTr("native_auth_google_continue")

    background: Rectangle {
        radius: 10
        color: button.dark ? "#131314" : "#FFFFFF"
        border.width: 1
        border.color: button.dark ? "#8E918F" : "#747775"
        opacity: button.enabled || button.waiting ? 1 : 0.6
    }

    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: contentRow.implicitWidth
        implicitHeight: contentRow.implicitHeight

        Row {
            id: contentRow
            spacing: 10
            anchors.centerIn: parent

            BusyIndicator {
                objectName: "login-google-ring"
                visible: button.waiting
                running: button.waiting
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
            }

            IconImage {
                visible: !button.waiting
                width: 20
                height: 20
                sourceSize.width: 20
                sourceSize.height: 20
                anchors.verticalCenter: parent.verticalCenter
                source: "icons/google.svg"
            }

            Label {
                objectName: "login-google-label"
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font.family: "GoogleSans, NotoSansArabic"
                font.pixelSize: 14
                font.weight: Font.Medium
                color: button.dark ? "#E3E3E3" : "#1F1F1F"
            }
        }
    }

    onClicked: {
        const action = pressAction;
        if (typeof action === "function")
            action();
    }
}
