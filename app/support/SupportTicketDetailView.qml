import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Support

// The open ticket: header with the status dropdown, the thread (original
// message and replies), and the reply box when the ticket takes replies.
Item {
    id: view
    objectName: "supportTicketView"

    required property SupportCenterState pageState
    // The ticket this view was made for; the pane makes a new view for
    // another ticket.
    required property supportTicketView ticket
    property bool dark: Theme.dark
    readonly property color brand: SupportRules.brand(view.dark)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            SupportIconTile {
                Layout.alignment: Qt.AlignTop
                dark: view.dark
                size: 46
                iconSource: "icons/ticket.svg"
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6

                Text {
                    objectName: "ticketSubject"
                    Layout.fillWidth: true
                    text: view.ticket.subject
                    textFormat: Text.PlainText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.ExtraBold
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: 8

                    Text {
                        objectName: "ticketNumber"
                        height: 24
                        verticalAlignment: Text.AlignVCenter
                        text: "#" + view.ticket.ticketId
                        textFormat: Text.PlainText
                        color: Theme.secondaryText
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Bold
                    }

                    TicketStatusChip {
                        objectName: "ticketHeaderStatus"
                        dark: view.dark
                        status: view.ticket.status
                        statusLabel: view.ticket.statusLabel
                    }

                    TicketPersonChip {
                        objectName: "ticketAgent"
                        visible: view.ticket.agentName !== ""
                        iconSource: "icons/agent.svg"
                        text: view.ticket.agentName
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignTop
                visible: view.ticket.canChangeStatus
                spacing: 8

                ComboBox {
                    id: statusBox
                    objectName: "ticketStatusDropdown"

                    Layout.maximumWidth: 178
                    Layout.preferredWidth: 178
                    model: view.ticket.statusChoices
                    currentIndex: view.pageState.statusChoiceIndex
                    enabled: !view.pageState.updatingStatus
                    displayText: statusBox.currentIndex >= 0 ? view.choiceText(statusBox.currentIndex) : ""
                    font.pixelSize: 13

                    // qmllint disable unqualified
                    delegate: ItemDelegate {
                        id: choice
                        required property var modelData
                        required property int index
                        objectName: "statusChoice-" + choice.modelData.value
                        width: statusBox.popup.width
                        text: SupportText.status(choice.modelData.value, choice.modelData.label)
                        highlighted: statusBox.highlightedIndex === choice.index
                        font.pixelSize: 13
                    }
                    // qmllint enable unqualified

                    onActivated: index => {
                        view.pageState.chooseStatus(view.ticket.statusChoices[index].value);
                        statusBox.currentIndex = Qt.binding(() => view.pageState.statusChoiceIndex);
                    }
                }

                BusyIndicator {
                    objectName: "ticketStatusBusy"
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    running: view.pageState.updatingStatus
                    opacity: view.pageState.updatingStatus ? 1 : 0
                    Behavior on opacity {
                        NumberAnimation {
                            duration: 160
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.border
        }

        ListView {
            id: thread
            objectName: "ticketThread"

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 0
            boundsBehavior: Flickable.StopAtBounds
            model: view.ticket.replies
            ScrollBar.vertical: ScrollBar {}

            // qmllint disable unqualified
            header: SupportThreadHeader {
                width: thread.width
                dark: view.dark
                ticket: view.ticket
            }

            delegate: SupportReplyBubble {
                x: 16
                width: thread.width - 32
                dark: view.dark
            }

            footer: Item {
                width: thread.width
                height: view.ticket.replyCount === 0 ? noReplies.height + 16 : 16

                Rectangle {
                    id: noReplies
                    objectName: "noRepliesNote"
                    visible: view.ticket.replyCount === 0
                    x: 16
                    width: parent.width - 32
                    height: 52
                    radius: 14
                    color: Theme.hoverTint
                    border.color: Theme.border
                    border.width: 1

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 10

                        IconImage {
                            width: 18
                            height: 18
                            sourceSize.width: 18
                            sourceSize.height: 18
                            source: "icons/forum.svg"
                            color: Theme.secondaryText
                        }

                        Text {
                            Layout.fillWidth: true
                            text: qsTr("no_replies_yet")
                            textFormat: Text.PlainText
                            color: Theme.secondaryText
                            font: Theme.bodyMedium
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            visible: view.ticket.canReply
            color: Theme.border
        }

        RowLayout {
            objectName: "replyBox"
            Layout.fillWidth: true
            Layout.margins: 14
            visible: view.ticket.canReply
            spacing: 10

            ScrollView {
                id: replyScroll
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Math.max(reply.implicitHeight, view.lineHeight * 2 + 24),
                    view.lineHeight * 4 + 24)

                TextArea {
                    id: reply
                    objectName: "replyField"
                    placeholderText: qsTr("write_reply")
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    font: Theme.bodyMedium
                    // Enter breaks the line; Ctrl+Enter sends.
                    Keys.onPressed: event => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                            && (event.modifiers & Qt.ControlModifier)) {
                            event.accepted = true;
                            view.send();
                        }
                    }
                    onTextChanged: {
                        if (view.pageState.replyText !== reply.text)
                            view.pageState.replyText = reply.text;
                    }
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    KeyNavigation.tab: sendButton
                }
            }

            RoundButton {
                id: sendButton
                objectName: "sendReplyButton"

                Layout.preferredWidth: 46
                Layout.preferredHeight: 46
                Layout.alignment: Qt.AlignBottom
                radius: 12
                highlighted: true
                enabled: !view.pageState.replying
                icon.source: view.pageState.replying ? "" : "icons/send.svg"
                icon.width: 20
                icon.height: 20
                ToolTip.visible: hovered
                ToolTip.delay: Theme.tooltipDelay
                ToolTip.text: qsTr("send_reply")
                onClicked: view.send()

                BusyIndicator {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    visible: view.pageState.replying
                    running: visible
                }
            }
        }
    }

    readonly property real lineHeight: Theme.bodyMedium.pixelSize * 1.5

    function choiceText(index: int): string {
        const choice = view.ticket.statusChoices[index];
        return choice ? SupportText.status(choice.value, choice.label) : "";
    }

    // The box pushes every edit into the state; the state's own change
    // (emptied after a reply) comes back only when it differs.
    Connections {
        target: view.pageState
        function onReplyTextChanged() {
            if (reply.text !== view.pageState.replyText)
                reply.text = view.pageState.replyText;
        }
    }

    Component.onCompleted: reply.text = view.pageState.replyText

    function send() {
        view.pageState.sendReply();
    }
}
