import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat
import Parlohaus.I18n

// The open conversation's messages, newest at the bottom. Scrolling near the
// top asks for older messages (inserted above without moving the view); a
// new message keeps the list at the bottom while the member is there, and
// shows a "New messages" cue while they have scrolled up.
Item {
    id: root
    objectName: "messageListArea"

    required property HomeShellState shellState
    required property bool loading
    // Shared by the list's bubbles.
    required property MessageActions actions
    required property MessageContextMenu menu
    readonly property bool hasThread: shellState.hasOpenThread
    readonly property bool hasOlder: shellState.olderMessagesHasMore
    readonly property bool loadingOlder: shellState.loadingOlderMessages
    property bool unseenBelow: false

    BusyIndicator {
        objectName: "messageListSpinner"
        anchors.centerIn: parent
        visible: root.loading
        running: visible
    }

    EmptyStateMessage {
        readonly property var texts: (I18n.languageCode, PaneRules.emptyListTexts(root.hasThread))

        objectName: "messageListEmpty"
        anchors.fill: parent
        anchors.margins: 24
        visible: !root.loading && list.count === 0
        title: texts[0]
        subtitle: texts[1]
    }

    ListView {
        id: list
        objectName: "messageList"

        // Whether the view showed its last row before the rows changed.
        property bool atEnd: true
        property string shownConversation
        // True while the list itself moves to its end.
        property bool pinning: false
        // The position the list last told of.
        property real toldY: 0

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: !root.loading && count > 0
        clip: true
        spacing: 6
        model: root.shellState.messages
        cacheBuffer: 800
        ScrollBar.vertical: ScrollBar {}

        function distanceFromTop() {
            return contentY - originY;
        }
        function checkOlder() {
            if (PaneRules.shouldLoadOlder(root.hasOlder, root.loadingOlder, distanceFromTop()))
                root.shellState.startLoadOlderMessages();
        }
        function pinToEnd() {
            pinning = true;
            positionViewAtEnd();
            pinning = false;
            atEnd = true;
        }
        function toEnd() {
            pinToEnd();
            root.unseenBelow = false;
        }
        // From the geometry of now: while the view jumps (to its beginning,
        // by the scroll bar), atYEnd still tells the position it left.
        function showsEnd() {
            return contentHeight <= height || contentY - originY >= contentHeight - height - 1;
        }

        onContentYChanged: {
            toldY = contentY;
            if (!pinning)
                atEnd = showsEnd();
            if (atEnd)
                root.unseenBelow = false;
            if (moving || flicking || dragging)
                checkOlder();
        }
        onMovementEnded: {
            atEnd = showsEnd();
            checkOlder();
        }
        // Rows get their heights as they are laid out: a list at its end stays
        // there. A jump lays out the rows it comes to before it tells its new
        // position: a list that moved since it last told is where it is now.
        onContentHeightChanged: {
            if (!pinning && contentY !== toldY)
                atEnd = showsEnd();
            if (atEnd)
                pinToEnd();
        }
        onHeightChanged: {
            if (atEnd)
                pinToEnd();
        }

        header: Item {
            objectName: "olderMessagesItem"
            width: ListView.view.width
            height: root.hasOlder || root.loadingOlder ? 44 : 0 // qmllint disable unqualified
            visible: height > 0

            BusyIndicator {
                anchors.centerIn: parent
                width: 28
                height: 28
                visible: root.loadingOlder // qmllint disable unqualified
                running: visible
            }
            Text {
                anchors.centerIn: parent
                visible: !root.loadingOlder // qmllint disable unqualified
                text: "Scroll up to load older messages"
                textFormat: Text.PlainText
                color: Tones.muted
                font: Theme.bodySmall
            }
        }
        footer: Item {
            width: 1
            height: 8
        }

        delegate: MessageBubble {
            width: ListView.view.width
            ownUserId: root.shellState.currentUserId // qmllint disable unqualified
            actions: root.actions // qmllint disable unqualified
            menu: root.menu // qmllint disable unqualified
            // A fling passes many media rows: their players are made where
            // the list comes to rest.
            passing: list.moving // qmllint disable unqualified
        }

        Connections {
            target: root.shellState.messages // qmllint disable

            function onRowsInserted(parent, first, last) {
                const conversation = root.shellState.openConversationId + "|" + root.shellState.openUserId;
                const rows = root.shellState.messages.count;
                if (conversation !== list.shownConversation || rows === last - first + 1) {
                    // Another conversation: it opens at its newest message.
                    list.shownConversation = conversation;
                    Qt.callLater(list.toEnd);
                } else if (last === rows - 1) {
                    if (list.atEnd)
                        Qt.callLater(list.toEnd);
                    else
                        root.unseenBelow = true;
                }
            }
        }
    }

    DesktopScrollBehavior {
        target: list
    }

    Button {
        objectName: "newMessagesCue"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        visible: root.unseenBelow && list.visible
        text: "New messages"
        icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/arrow_down.svg"
        icon.width: 16
        icon.height: 16
        highlighted: true
        onClicked: list.toEnd()
    }
}
