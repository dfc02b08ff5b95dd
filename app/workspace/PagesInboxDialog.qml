import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Workspace

// The pages inbox: the left column chooses the mode, searches the page
// directory, picks a page and (managed) one of its conversations; the right
// column shows the open conversation with its pinned message, the last
// error, the message cards, the reply bar, the attachment buttons and the
// composer. From 650 px of content width the columns stand side by side,
// below it the left column is a 150 px strip on top.
Dialog {
    id: dialog
    objectName: "pagesInboxDialog"

    required property PagesInboxState inbox
    readonly property bool sideBySide: dialog.inbox.sideBySide(box.width)

    signal finished(var result)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    title: I18n.languageCode, dialog.inbox.capabilities.label("pages", "desktop_pages_inbox")
    padding: 16
    topPadding: 8
    width: dialog.inbox.boxWidth(parent ? parent.width : 1000) + leftPadding + rightPadding
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    Component.onCompleted: open()
    onOpened: modeSwitch.forceActiveFocus(Qt.TabFocusReason)
    onClosed: {
        dialog.inbox.close();
        dialog.finished(undefined);
    }

    header: Label {
        objectName: "pagesInboxTitle"
        LayoutMirroring.enabled: I18n.rtl
        horizontalAlignment: Text.AlignLeft
        topPadding: 20
        leftPadding: 24
        rightPadding: 24
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Tones.title
        font: Theme.titleLarge
    }

    footer: DialogButtonBox {
        LayoutMirroring.enabled: I18n.rtl
        Button {
            objectName: "pagesInboxClose"
            flat: true
            text: I18n.languageCode, dialog.inbox.capabilities.label("close", "desktop_close")
            onClicked: dialog.close()
        }
    }

    contentItem: Item { // qmllint disable deferred-property-id
        id: box
        objectName: "pagesInboxBox"
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        implicitWidth: dialog.inbox.boxWidth(dialog.parent ? dialog.parent.width : 1000)
        implicitHeight: dialog.inbox.boxHeight(dialog.parent ? dialog.parent.height : 650)

        ColumnLayout {
            id: left
            objectName: "pagesInboxLeft"
            anchors.left: parent.left
            anchors.top: parent.top
            width: dialog.sideBySide ? 240 : parent.width
            height: dialog.sideBySide ? parent.height : 150
            anchors.rightMargin: 8
            spacing: 4

            SwitchDelegate {
                id: modeSwitch
                objectName: "pagesModeSwitch"
                Layout.fillWidth: true
                checked: dialog.inbox.managedMode
                enabled: !dialog.inbox.busy
                text: I18n.languageCode, dialog.inbox.managedMode ? qsTr("desktop_managed_pages") : qsTr("desktop_message_page")
                onToggled: dialog.inbox.switchMode(checked)

                // The label wraps in the narrow column rather than being cut.
                contentItem: Text {
                    leftPadding: modeSwitch.mirrored ? modeSwitch.indicator.width + modeSwitch.spacing : 0
                    rightPadding: modeSwitch.mirrored ? 0 : modeSwitch.indicator.width + modeSwitch.spacing
                    text: modeSwitch.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                    font: modeSwitch.font
                    color: modeSwitch.enabled ? modeSwitch.Material.foreground : modeSwitch.Material.hintTextColor
                }
            }
            TextField {
                id: searchField
                objectName: "pagesSearchField"
                visible: !dialog.inbox.managedMode
                Layout.fillWidth: true
                enabled: !dialog.inbox.busy
                placeholderText: I18n.languageCode, qsTr("desktop_search")
                leftPadding: 36
                text: dialog.inbox.searchText
                onTextEdited: dialog.inbox.onSearchChanged(text)

                WorkspaceIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "search"
                    size: 18
                    color: Tones.muted
                }
            }
            ComboBox {
                id: pagePicker
                objectName: "pagesPicker"
                Layout.fillWidth: true
                enabled: !dialog.inbox.busy
                model: dialog.inbox.pages
                textRole: "title"
                valueRole: "id"
                currentIndex: dialog.inbox.selectedPageIndex
                displayText: currentIndex < 0 ? (I18n.languageCode, dialog.inbox.capabilities.label("pages", "desktop_pages_inbox")) : currentText
                onActivated: index => dialog.inbox.choosePage(dialog.inbox.pages[index].id)

                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    width: pagePicker.width // qmllint disable unqualified
                    highlighted: pagePicker.highlightedIndex === index // qmllint disable unqualified
                    contentItem: Text {
                        text: modelData.title // qmllint disable unqualified
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Tones.title
                        font: Theme.bodyMedium
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
            Button {
                objectName: "pagesLoadMore"
                visible: dialog.inbox.pagesHasMore
                flat: true
                enabled: !dialog.inbox.loading
                text: I18n.languageCode, qsTr("desktop_load_more")
                onClicked: dialog.inbox.startLoadPagesMore()
            }
            ProgressBar {
                objectName: "pagesLoading"
                visible: dialog.inbox.loading
                Layout.fillWidth: true
                indeterminate: true
            }
            ListView {
                id: conversationList
                objectName: "pagesConversationList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: dialog.inbox.conversations
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "pagesConversation-" + modelData.id
                    width: ListView.view.width
                    text: modelData.title
                    highlighted: modelData.id === dialog.inbox.conversationId
                    onClicked: dialog.inbox.openInboxConversation(modelData.id) // qmllint disable unqualified
                }
                // A list does not mirror its footer: the button is placed
                // at the start of a row as wide as the list.
                footer: Item {
                    width: ListView.view.width
                    height: inboxMore.visible ? inboxMore.implicitHeight : 0

                    Button {
                        id: inboxMore
                        objectName: "inboxLoadMore"
                        anchors.left: parent.left
                        visible: dialog.inbox.inboxHasMore // qmllint disable unqualified
                        flat: true
                        enabled: !dialog.inbox.inboxLoading // qmllint disable unqualified
                        text: I18n.languageCode, qsTr("desktop_load_more")
                        onClicked: dialog.inbox.startLoadInboxMore() // qmllint disable unqualified
                    }
                }
            }
        }

        Rectangle {
            id: divider
            objectName: "pagesInboxDivider"
            anchors.left: dialog.sideBySide ? left.right : parent.left
            anchors.top: dialog.sideBySide ? parent.top : left.bottom
            anchors.leftMargin: dialog.sideBySide ? 8 : 0
            anchors.topMargin: dialog.sideBySide ? 0 : 6
            width: dialog.sideBySide ? 1 : parent.width
            height: dialog.sideBySide ? parent.height : 1
            color: Tones.border
        }

        ColumnLayout {
            id: right
            objectName: "pagesInboxRight"
            anchors.left: dialog.sideBySide ? divider.right : parent.left
            anchors.right: parent.right
            anchors.top: dialog.sideBySide ? parent.top : divider.bottom
            anchors.bottom: parent.bottom
            anchors.leftMargin: dialog.sideBySide ? 12 : 0
            anchors.topMargin: dialog.sideBySide ? 0 : 6
            spacing: 6

            RowLayout {
                objectName: "pagesPinnedRow"
                visible: dialog.inbox.hasPinned
                Layout.fillWidth: true
                WorkspaceIcon {
                    glyph: "pin"
                    size: 18
                    color: Theme.brand
                }
                Text {
                    Layout.fillWidth: true
                    text: dialog.inbox.pinnedText
                    textFormat: Text.PlainText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: Tones.title
                    font: Theme.bodyMedium
                }
                PagesInboxIconButton {
                    objectName: "pagesUnpin"
                    glyph: "close"
                    onClicked: dialog.inbox.unpinPinned()
                }
            }
            Text {
                objectName: "pagesNotice"
                visible: text !== ""
                Layout.fillWidth: true
                text: dialog.inbox.notice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font: Theme.bodyMedium
            }
            // Older messages go in front of the list.
            Button {
                objectName: "olderLoadMore"
                visible: dialog.inbox.messagesHasMore
                flat: true
                enabled: !dialog.inbox.threadLoading
                text: I18n.languageCode, qsTr("desktop_load_more")
                onClicked: dialog.inbox.startLoadOlder()
            }
            ListView {
                id: messageList
                objectName: "pagesMessageList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 8
                model: dialog.inbox.messages
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                // The newest message shows after each reload.
                Connections {
                    target: dialog.inbox
                    function onThreadLoaded(older) {
                        if (!older)
                            messageList.positionViewAtEnd();
                    }
                }

                delegate: PagesInboxCard {
                    width: ListView.view.width - 12
                    inbox: dialog.inbox // qmllint disable unqualified
                    reactionTypes: dialog.inbox.reactionTypes // qmllint disable unqualified
                    deletable: (dialog.inbox.managedMode, dialog.inbox.canDelete(message)) // qmllint disable unqualified
                }
            }
            RowLayout {
                objectName: "pagesReplyRow"
                visible: dialog.inbox.hasReply
                Layout.fillWidth: true
                WorkspaceIcon {
                    glyph: "reply"
                    size: 18
                    color: Theme.brand
                }
                Text {
                    Layout.fillWidth: true
                    text: dialog.inbox.replyText
                    textFormat: Text.PlainText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: Tones.muted
                    font: Theme.bodyMedium
                }
                PagesInboxIconButton {
                    objectName: "pagesDropReply"
                    glyph: "close"
                    onClicked: dialog.inbox.clearReplyTarget()
                }
            }
            Flow {
                objectName: "pagesAttachRow"
                visible: dialog.inbox.hasConversation
                Layout.fillWidth: true

                PagesInboxIconButton {
                    objectName: "pagesAttachPhotos"
                    visible: dialog.inbox.photosOffered
                    enabled: !dialog.inbox.busy
                    glyph: "image"
                    tip: I18n.languageCode, qsTr("desktop_photos")
                    onClicked: dialog.inbox.startAttach("photos")
                }
                PagesInboxIconButton {
                    objectName: "pagesAttachVideos"
                    visible: dialog.inbox.videosOffered
                    enabled: !dialog.inbox.busy
                    glyph: "videocam"
                    tip: I18n.languageCode, qsTr("desktop_videos")
                    onClicked: dialog.inbox.startAttach("videos")
                }
                PagesInboxIconButton {
                    objectName: "pagesAttachFiles"
                    visible: dialog.inbox.filesOffered
                    enabled: !dialog.inbox.busy
                    glyph: "attach"
                    tip: I18n.languageCode, qsTr("desktop_files")
                    onClicked: dialog.inbox.startAttach("files")
                }
                PagesInboxIconButton {
                    objectName: "pagesAttachGif"
                    visible: dialog.inbox.gifsOffered
                    enabled: !dialog.inbox.busy
                    glyph: "gif"
                    tip: I18n.languageCode, qsTr("desktop_gifs")
                    onClicked: dialog.inbox.startPickGif()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                ScrollView {
                    Layout.fillWidth: true
                    // Two to four lines.
                    Layout.preferredHeight: Math.max(2, Math.min(4, composer.lineCount)) * (composer.font.pixelSize * 1.4) + composer.topPadding + composer.bottomPadding

                    TextArea {
                        id: composer
                        objectName: "pagesComposer"
                        enabled: dialog.inbox.hasConversation && !dialog.inbox.busy
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        text: dialog.inbox.composerText
                        onTextChanged: dialog.inbox.composerText = text
                        // Enter sends; Shift+Enter adds a line.
                        function submit(event) {
                            if (event.modifiers & Qt.ShiftModifier) {
                                event.accepted = false;
                                return;
                            }
                            dialog.inbox.startSend();
                        }
                        Keys.onReturnPressed: event => composer.submit(event)
                        Keys.onEnterPressed: event => composer.submit(event)
                    }
                }
                PagesInboxIconButton {
                    objectName: "pagesSend"
                    enabled: !dialog.inbox.busy
                    glyph: "send"
                    tip: I18n.languageCode, dialog.inbox.capabilities.label("send", "desktop_send")
                    onClicked: dialog.inbox.startSend()
                }
            }
        }
    }
}
