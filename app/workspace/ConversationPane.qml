import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat
import Parlohaus.I18n

// The main pane of the chats and contacts sections: the open conversation's
// header (with the back control in a narrow window and the contact info
// action) and its messages, or the empty state without a conversation.
Item {
    id: pane
    objectName: "conversationPane"

    required property WorkspaceController workspace
    readonly property HomeShellState shellState: workspace.state
    readonly property bool hasThread: shellState.hasOpenThread
    readonly property conversationThread thread: shellState.openThread
    readonly property string me: shellState.currentUserId

    EmptyStateMessage {
        objectName: "paneEmpty"
        anchors.fill: parent
        anchors.margins: 24
        visible: !pane.hasThread && !pane.shellState.openingConversation
        title: I18n.languageCode, qsTr("no_conversation_selected")
        subtitle: I18n.languageCode, qsTr("workspace_no_conversation_subtitle")
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !pane.hasThread && pane.shellState.openingConversation
        running: visible
    }

    Item {
        id: header
        objectName: "paneHeader"
        visible: pane.hasThread
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 72

        ToolbarIconButton {
            id: back
            objectName: "paneBackButton"
            visible: pane.workspace.singlePane
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            // The arrow points back in the reading direction.
            rotation: I18n.rtl ? 180 : 0
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/back.svg"
            tooltip: I18n.languageCode, qsTr("back")
            pressAction: () => pane.workspace.showListColumn()
        }

        AppAvatar {
            id: avatar
            anchors.left: back.visible ? back.right : parent.left
            anchors.leftMargin: back.visible ? 6 : 20
            anchors.verticalCenter: parent.verticalCenter
            size: 42
            name: pane.thread.name
            color: ViewRules.avatarColorFor(pane.thread.name)
            online: pane.thread.userIsOnline
            isGroup: pane.thread.multipleRecipients
            pictureUrl: pane.thread.picture
        }

        ElidedEmojiText {
            objectName: "paneTitle"
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: infoButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            plainText: pane.thread.name
            font: Theme.titleMedium
        }

        ToolbarIconButton {
            id: infoButton
            objectName: "paneInfoButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            active: pane.workspace.showInfo
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/info.svg"
            tooltip: I18n.languageCode, qsTr("contact_info")
            pressAction: () => pane.workspace.openInfoPanel()
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Tones.border
        }
    }

    // What the bubbles' menu offers and does, and the menu they share.
    MessageActions {
        id: messageActions
        workspace: pane.workspace
    }
    MessageContextMenu {
        id: messageMenu
        actions: messageActions
    }

    ListView {
        id: messages
        objectName: "messageList"
        visible: pane.hasThread
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        clip: true
        spacing: 6
        boundsBehavior: Flickable.StopAtBounds
        model: pane.shellState.messages
        ScrollBar.vertical: ScrollBar {}

        // Newest at the bottom, in view.
        onCountChanged: positionViewAtEnd()
        Component.onCompleted: positionViewAtEnd()

        delegate: MessageBubble {
            required property string userId

            mine: userId === pane.me // qmllint disable unqualified
            actions: messageActions // qmllint disable unqualified
            menu: messageMenu // qmllint disable unqualified
        }
    }
}
