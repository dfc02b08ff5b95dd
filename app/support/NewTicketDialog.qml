import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Support

// The new-ticket form. The fields are checked only when "create" is pressed;
// a draft that passes is handed over with `created` and the dialog closes.
// "cancel", Escape or a click outside close it with no result.
Dialog {
    id: dialog
    objectName: "newTicketDialog"

    property string subjectError
    property string messageError

    signal created(string subject, string message)

    modal: true
    focus: true
    title: qsTr("new_support_ticket")
    anchors.centerIn: parent
    width: Math.min(520 + 2 * 24, parent ? parent.width - 32 : 568)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)
    font.family: Theme.fontFamily
    padding: 24
    topPadding: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        radius: 20
        color: Theme.surface
        border.color: Theme.border
        border.width: 1
    }

    onAboutToShow: {
        subject.text = "";
        message.text = "";
        dialog.subjectError = "";
        dialog.messageError = "";
    }
    onOpened: subject.forceActiveFocus()

    function create() {
        dialog.subjectError = SupportRules.subjectError(subject.text);
        dialog.messageError = SupportRules.messageError(message.text);
        if (dialog.subjectError !== "" || dialog.messageError !== "")
            return;
        dialog.created(subject.text.trim(), message.text.trim());
        dialog.close();
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        Label {
            text: qsTr("subject")
            font.weight: Font.DemiBold
        }

        TextField {
            id: subject
            objectName: "newTicketSubject"
            Layout.fillWidth: true
            // Starts at the layout's start side, right to left too, whatever
            // the hint's language.
            horizontalAlignment: TextInput.AlignLeft
            selectByMouse: true
            leftPadding: I18n.rtl ? 12 : 40
            rightPadding: I18n.rtl ? 40 : 12
            font: Theme.bodyMedium
            onAccepted: message.forceActiveFocus()
            KeyNavigation.tab: message

            IconImage {
                x: I18n.rtl ? subject.width - width - 10 : 10
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                sourceSize.width: 20
                sourceSize.height: 20
                source: "icons/subject.svg"
                color: Theme.secondaryText
            }
        }

        Text {
            objectName: "newTicketSubjectError"
            visible: dialog.subjectError !== ""
            text: dialog.subjectError !== "" ? qsTr(dialog.subjectError) : ""
            textFormat: Text.PlainText
            color: Theme.error
            font: Theme.bodySmall
        }

        Label {
            Layout.topMargin: 14
            text: qsTr("message")
            font.weight: Font.DemiBold
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(message.implicitHeight, dialog.lineHeight * 5 + 24),
                dialog.lineHeight * 8 + 24)

            TextArea {
                id: message
                objectName: "newTicketMessage"
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignLeft
                selectByMouse: true
                leftPadding: I18n.rtl ? 12 : 40
                rightPadding: I18n.rtl ? 40 : 12
                font: Theme.bodyMedium
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: cancelButton

                IconImage {
                    x: I18n.rtl ? message.width - width - 10 : 10
                    y: 14
                    width: 20
                    height: 20
                    sourceSize.width: 20
                    sourceSize.height: 20
                    source: "icons/message.svg"
                    color: Theme.secondaryText
                }
            }
        }

        Text {
            objectName: "newTicketMessageError"
            visible: dialog.messageError !== ""
            text: dialog.messageError !== "" ? qsTr(dialog.messageError) : ""
            textFormat: Text.PlainText
            color: Theme.error
            font: Theme.bodySmall
        }
    }

    readonly property real lineHeight: Theme.bodyMedium.pixelSize * 1.5

    footer: Item {
        implicitHeight: buttons.implicitHeight + 24

        RowLayout {
            id: buttons
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            spacing: 10

            Item {
                Layout.fillWidth: true
            }

            Button {
                id: cancelButton
                objectName: "newTicketCancel"
                flat: true
                text: qsTr("cancel")
                font.capitalization: Font.MixedCase
                onClicked: dialog.close()
            }

            Button {
                objectName: "newTicketCreate"
                highlighted: true
                text: qsTr("create")
                font.capitalization: Font.MixedCase
                icon.source: "icons/add.svg"
                onClicked: dialog.create()
            }
        }
    }
}
