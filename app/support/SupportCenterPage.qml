import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Support

// The help and support section of the workspace. The section router passes
// the dark flag and the session token; the page owns its state and its
// support service, and loads again when the token changes.
Item {
    id: page
    objectName: "supportCenterPage"

    property bool dark: Theme.dark
    property string token
    readonly property SupportCenterState pageState: supportState
    readonly property color brand: SupportRules.brand(page.dark)

    Material.theme: page.dark ? Material.Dark : Material.Light
    Material.primary: page.brand
    Material.accent: page.brand

    SupportCenterState {
        id: supportState
        token: page.token
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        RowLayout {
            objectName: "supportHeader"
            Layout.fillWidth: true
            spacing: 14

            SupportIconTile {
                dark: page.dark
                size: 50
                iconSource: "icons/support.svg"
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    Layout.fillWidth: true
                    text: qsTr("help_support")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    font.weight: Font.ExtraBold
                }

                Text {
                    Layout.fillWidth: true
                    text: qsTr("support_center")
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: Theme.secondaryText
                    font: Theme.bodyMedium
                }
            }

            TicketPersonChip {
                objectName: "supportTicketBadge"
                implicitHeight: 32
                iconSource: "icons/ticket.svg"
                text: String(supportState.badgeCount)
            }

            ToolbarIconButton {
                objectName: "supportRefresh"
                dark: page.dark
                iconSource: "icons/refresh.svg"
                tooltip: qsTr("refresh_tickets")
                enabled: !supportState.loading
                pressAction: page.refresh
            }

            Button {
                objectName: "supportNewTicket"
                highlighted: true
                text: qsTr("new_ticket")
                font.capitalization: Font.MixedCase
                enabled: !supportState.creating
                icon.source: supportState.creating ? "" : "icons/add.svg"
                onClicked: page.openNewTicket()

                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    width: 20
                    height: 20
                    visible: supportState.creating
                    running: visible
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.border
        }

        Item {
            id: body
            objectName: "supportBody"
            Layout.fillWidth: true
            Layout.fillHeight: true

            readonly property bool wide: SupportRules.wideLayout(body.width)

            BusyIndicator {
                objectName: "supportBodySpinner"
                anchors.centerIn: parent
                visible: supportState.bodyMode === SupportCenterState.Spinner
                running: visible
            }

            SupportStatePanel {
                objectName: "supportUnavailable"
                anchors.fill: parent
                visible: supportState.bodyMode === SupportCenterState.Unavailable
                dark: page.dark
                iconSource: "icons/error.svg"
                title: qsTr("support_unavailable")
                message: supportState.listErrorIsKey ? qsTr(supportState.listError) : supportState.listError
                actionLabel: qsTr("retry")
                actionObjectName: "supportRetry"
                action: page.refresh
            }

            GridLayout {
                objectName: "supportPanes"
                anchors.fill: parent
                visible: supportState.bodyMode === SupportCenterState.Panes
                columns: body.wide ? 2 : 1
                columnSpacing: 18
                rowSpacing: 16

                SupportTicketListPane {
                    id: listPane
                    Layout.preferredWidth: body.wide ? 346 : -1
                    Layout.fillWidth: !body.wide
                    Layout.fillHeight: body.wide
                    Layout.preferredHeight: body.wide ? -1 : SupportRules.stackedListHeight(body.height)
                    pageState: supportState
                    dark: page.dark
                    onNewTicketRequested: page.openNewTicket()
                }

                SupportTicketDetailPane {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    pageState: supportState
                    dark: page.dark
                }
            }
        }
    }

    Rectangle {
        id: snack
        objectName: "supportSnack"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(snackText.implicitWidth + 40, page.width - 48)
        height: snackText.implicitHeight + 24
        radius: 12
        color: Theme.tooltipBackground
        opacity: supportState.snackText !== "" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation {
                duration: 150
            }
        }

        Text {
            id: snackText
            objectName: "supportSnackText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, snack.width - 40)
            text: supportState.snackIsKey ? qsTr(supportState.snackText) : supportState.snackText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.tooltipText
            font: Theme.bodyMedium
        }
    }

    NewTicketDialog {
        id: newTicketDialog
        Material.theme: page.dark ? Material.Dark : Material.Light
        Material.accent: page.brand
        onCreated: (subject, message) => supportState.submitNewTicket(subject, message)
    }

    function refresh() {
        supportState.refresh();
    }

    function openNewTicket() {
        newTicketDialog.open();
    }
}
