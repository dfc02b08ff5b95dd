import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Support

// The list pane: search, status chips, the ticket rows with "load more", or
// the empty panel.
Rectangle {
    id: pane
    objectName: "supportListPane"

    required property SupportCenterState pageState
    property bool dark: Theme.dark

    signal newTicketRequested

    radius: 18
    color: Theme.surface
    border.color: Theme.border
    border.width: 1

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        TextField {
            id: searchField
            objectName: "supportSearchField"

            Layout.fillWidth: true
            placeholderText: qsTr("search_tickets")
            selectByMouse: true
            leftPadding: I18n.rtl ? 44 : 40
            rightPadding: I18n.rtl ? 40 : 44
            font: Theme.bodyMedium
            onTextEdited: pane.pageState.searchText = searchField.text
            onAccepted: pane.pageState.refresh()

            IconImage {
                x: I18n.rtl ? searchField.width - width - 10 : 10
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                sourceSize.width: 20
                sourceSize.height: 20
                source: "icons/search.svg"
                color: Theme.secondaryText
            }

            ToolbarIconButton {
                objectName: pane.pageState.searchHasText ? "supportSearchClear" : "supportSearchButton"
                x: I18n.rtl ? 2 : searchField.width - width - 2
                anchors.verticalCenter: parent.verticalCenter
                dark: pane.dark
                iconSource: pane.pageState.searchHasText ? "icons/clear.svg" : "icons/search.svg"
                tooltip: pane.pageState.searchHasText ? qsTr("clear") : qsTr("search")
                pressAction: pane.pageState.searchHasText ? pane.clearSearch : pane.search
            }
        }

        Flow {
            objectName: "supportFilterChips"
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: pane.pageState.filterChips

                // qmllint disable unqualified
                delegate: SupportFilterChip {
                    id: chip
                    required property var modelData

                    objectName: "supportFilterChip-" + (chip.modelData.value === "" ? "all" : chip.modelData.value)
                    dark: pane.dark
                    text: SupportText.status(chip.modelData.value, chip.modelData.label)
                    selected: chip.modelData.selected
                    onClicked: pane.pageState.chooseFilter(chip.modelData.value)
                }
                // qmllint enable unqualified
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.border
        }

        ListView {
            id: list
            objectName: "supportTicketList"

            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: list.count > 0
            clip: true
            spacing: 10
            boundsBehavior: Flickable.StopAtBounds
            model: pane.pageState.tickets
            reuseItems: true
            activeFocusOnTab: false
            ScrollBar.vertical: ScrollBar {}

            // qmllint disable unqualified
            delegate: SupportTicketRow {
                width: list.width - 6
                dark: pane.dark
                onChosen: id => pane.pageState.openTicket(id)
            }

            footer: Item {
                width: list.width - 6
                height: pane.pageState.hasMore ? moreButton.implicitHeight + 10 : 0
                visible: pane.pageState.hasMore

                Button {
                    id: moreButton
                    objectName: "supportLoadMore"
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("load_more")
                    font.capitalization: Font.MixedCase
                    enabled: !pane.pageState.loadingMore
                    icon.source: pane.pageState.loadingMore ? "" : "icons/refresh.svg"
                    onClicked: pane.pageState.loadMore()

                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        width: 20
                        height: 20
                        visible: pane.pageState.loadingMore
                        running: visible
                    }
                }
            }
            // qmllint enable unqualified
        }

        SupportStatePanel {
            objectName: "supportNoTickets"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: list.count === 0
            dark: pane.dark
            compact: true
            iconSource: "icons/inbox.svg"
            title: qsTr("no_support_tickets")
            message: qsTr("create_ticket_and_appear")
            actionLabel: qsTr("new_ticket")
            actionObjectName: "supportNoTicketsNew"
            action: pane.requestNewTicket
        }
    }

    // The field pushes every edit into the state; the state's own change
    // (clearing) comes back only when it differs.
    Connections {
        target: pane.pageState
        function onSearchTextChanged() {
            if (searchField.text !== pane.pageState.searchText)
                searchField.text = pane.pageState.searchText;
        }
    }

    function search() {
        pane.pageState.refresh();
    }

    function clearSearch() {
        pane.pageState.clearSearch();
    }

    function requestNewTicket() {
        pane.newTicketRequested();
    }
}
