import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat
import Parlohaus.I18n

// The list column of the chats and contacts sections: the title with refresh
// and start-conversation, the search box, in chats the story strip and the
// filter tabs, and the list with its paging, spinner, empty and error states.
Item {
    id: sidebar
    objectName: "conversationSidebar"

    required property WorkspaceController workspace
    readonly property HomeShellState shellState: workspace.state
    // Contacts mode: no tabs, no strip, the contacts' rows.
    readonly property bool contactsMode: shellState.section === 2
    readonly property ConversationEntryModel entries: contactsMode ? workspace.contactEntries
                                                                   : workspace.conversationEntries
    readonly property var filterLabels: contactsMode ? [] : workspace.filterLabels
    readonly property bool loadingList: shellState.loadingConversations
    readonly property bool hasMore: contactsMode ? shellState.contactsHasMore : shellState.conversationsHasMore
    readonly property bool loadingMore: contactsMode ? shellState.loadingMoreContacts
                                                     : shellState.loadingMoreConversations

    function focusSearch() {
        search.focusField();
    }

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: 15
        spacing: 14

        // Title, refresh and start conversation.
        Item {
            width: parent.width
            height: 40

            Text {
                objectName: "sidebarTitle"
                anchors.left: parent.left
                anchors.right: refreshButton.left
                anchors.verticalCenter: parent.verticalCenter
                text: I18n.languageCode, qsTr(sidebar.contactsMode ? "contacts" : "chats")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Tones.title
                font: Theme.titleLarge
            }
            ToolbarIconButton {
                id: refreshButton
                objectName: "refreshButton"
                anchors.right: startButton.left
                anchors.verticalCenter: parent.verticalCenter
                iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/refresh.svg"
                tooltip: I18n.languageCode, qsTr("refresh_conversations")
                // Disabled while the list loads.
                pressAction: sidebar.loadingList ? null : () => sidebar.workspace.refresh()
            }
            ToolbarIconButton {
                id: startButton
                objectName: "startConversationButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                active: true
                iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/edit.svg"
                tooltip: I18n.languageCode, qsTr("start_conversation")
                pressAction: () => sidebar.workspace.startConversation()
            }
        }

        SidebarSearchBox {
            id: search
            width: parent.width
            text: sidebar.workspace.searchText
            onTextChanged: sidebar.workspace.searchText = text
            onSubmitted: sidebar.workspace.submitSearch()
            onDownPressed: {
                if (list.count > 0) {
                    list.currentIndex = Math.max(0, list.currentIndex);
                    list.forceActiveFocus(Qt.TabFocusReason);
                }
            }
        }

        StoryStrip {
            width: parent.width
            visible: WorkspaceRules.showsStoryStrip(!sidebar.contactsMode, sidebar.height)
            shellState: sidebar.shellState
        }

        ConversationFilterTabs {
            width: parent.width
            height: 30
            visible: !sidebar.contactsMode
            labels: sidebar.filterLabels
            selectedIndex: sidebar.shellState.conversationFilter
            onChanged: index => sidebar.workspace.setFilter(index)
        }

        // The list body, taking the height that is left.
        Item {
            id: body
            width: parent.width
            height: Math.max(0, column.height - y)

            readonly property string selectedKey: sidebar.shellState.selectedEntryKey

            BusyIndicator {
                objectName: "listSpinner"
                anchors.centerIn: parent
                running: visible
                visible: sidebar.loadingList
            }

            EmptyStateMessage {
                objectName: "listError"
                anchors.fill: parent
                visible: !sidebar.loadingList && sidebar.shellState.statusText !== "" && list.count === 0
                title: I18n.languageCode, qsTr("unable_to_load_conversations")
                subtitle: sidebar.shellState.statusText
            }

            EmptyStateMessage {
                readonly property var texts: I18n.languageCode, WorkspaceRules.emptyListTexts(
                    sidebar.contactsMode ? "" : sidebar.filterLabels[sidebar.shellState.conversationFilter] || "")

                objectName: "listEmpty"
                anchors.fill: parent
                visible: !sidebar.loadingList && sidebar.shellState.statusText === "" && list.count === 0
                title: texts[0]
                subtitle: texts[1]
            }

            ListView {
                id: list
                objectName: "conversationList"
                anchors.fill: parent
                anchors.leftMargin: -7
                anchors.rightMargin: -7
                visible: !sidebar.loadingList && count > 0
                clip: true
                spacing: 2
                model: sidebar.entries
                currentIndex: -1
                keyNavigationEnabled: true
                boundsBehavior: Flickable.StopAtBounds
                highlightMoveDuration: 0
                ScrollBar.vertical: ScrollBar {}

                delegate: ConversationRow {
                    id: conversationRow
                    width: ListView.view.width
                    // One string that changes only when the selection does.
                    selected: conversationRow.entryKey === body.selectedKey // qmllint disable unqualified
                    current: conversationRow.ListView.isCurrentItem && list.activeFocus // qmllint disable unqualified
                    onClicked: sidebar.workspace.selectEntry(conversationRow.conversationId, // qmllint disable unqualified
                                                             conversationRow.userId)
                }

                footer: Item {
                    width: ListView.view.width
                    height: sidebar.hasMore || sidebar.loadingMore ? 48 : 0 // qmllint disable unqualified
                    visible: height > 0

                    BusyIndicator {
                        objectName: "loadingMoreSpinner"
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        visible: sidebar.loadingMore // qmllint disable unqualified
                        running: visible
                    }
                    Text {
                        objectName: "loadingMoreText"
                        anchors.centerIn: parent
                        visible: !sidebar.loadingMore // qmllint disable unqualified
                        text: I18n.languageCode, qsTr("loading_more_items")
                        textFormat: Text.PlainText
                        color: Tones.muted
                        font: Theme.bodySmall
                    }
                }

                Keys.onReturnPressed: openCurrent()
                Keys.onEnterPressed: openCurrent()
                Keys.onUpPressed: event => {
                    if (currentIndex <= 0)
                        search.focusField();
                    else
                        decrementCurrentIndex();
                }

                function openCurrent() {
                    if (currentIndex < 0)
                        return;
                    sidebar.workspace.selectEntry(sidebar.entries.conversationIdAt(currentIndex),
                                                  sidebar.entries.userIdAt(currentIndex));
                }

                readonly property real spaceBelow: Math.max(0, contentHeight - height - (contentY - originY))

                onContentYChanged: pager.positionChanged(spaceBelow, moving || dragging)
                onMovementStarted: pager.positionChanged(spaceBelow, true)
            }

            ListPager {
                id: pager
                objectName: "listPager"
                hasMore: sidebar.hasMore
                loadingMore: sidebar.loadingMore
                reloading: sidebar.loadingList
                shownCount: list.count
                loadedCount: sidebar.contactsMode ? sidebar.shellState.contacts.count
                                                  : sidebar.shellState.conversations.count
                onLoadMore: sidebar.workspace.loadMore()
                onCheckAfterFrame: afterFrame.restart()
            }

            // Chats and contacts are two lists, each paged afresh.
            Connections {
                target: sidebar
                function onContactsModeChanged() {
                    pager.restart();
                }
            }

            // Once the current changes are laid out.
            Timer {
                id: afterFrame
                interval: 0
                onTriggered: body.checkAfterFrame()
            }

            function checkAfterFrame() {
                if (!list.visible)
                    return;
                list.forceLayout();
                pager.frameChecked(list.spaceBelow, list.contentHeight > list.height);
            }
        }
    }
}
