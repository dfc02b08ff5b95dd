import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat
import Parlohaus.I18n

// The main pane of the chats and contacts sections: the open conversation's
// header, the pinned message, the messages with paging towards older ones,
// the seen line, the reply and editing banners, the composer and the error
// line; without a conversation and not loading, the empty state. It holds no
// state of its own: everything comes from the workspace state.
Item {
    id: pane
    objectName: "conversationPane"

    required property WorkspaceController workspace
    readonly property HomeShellState shellState: workspace.state
    readonly property bool hasThread: shellState.hasOpenThread
    readonly property conversationThread thread: shellState.openThread
    readonly property bool loading: shellState.loadingConversations || shellState.openingConversation
    readonly property string errorText: shellState.statusText

    Rectangle {
        anchors.fill: parent
        color: Tones.canvas
    }

    EmptyStateMessage {
        readonly property var texts: (I18n.languageCode, PaneRules.emptyPaneTexts(pane.errorText))

        objectName: "paneEmpty"
        anchors.fill: parent
        anchors.margins: 24
        visible: !pane.loading && !pane.hasThread
        title: texts[0]
        subtitle: texts[1]
    }

    ColumnLayout {
        objectName: "paneBody"
        anchors.fill: parent
        visible: pane.loading || pane.hasThread
        spacing: 0

        ConversationHeader {
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            workspace: pane.workspace
        }

        PinnedMessageBar {
            Layout.fillWidth: true
            visible: pane.hasThread && pane.thread.hasPinnedMessage
            shellState: pane.shellState
        }

        MessageList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            shellState: pane.shellState
            loading: pane.loading
        }

        Text {
            objectName: "seenLine"
            readonly property string line: (I18n.languageCode, PaneRules.seenLine(pane.hasThread, pane.thread))

            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 24
            Layout.bottomMargin: 4
            visible: line !== ""
            horizontalAlignment: Text.AlignRight
            text: line
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Tones.muted
            font: Theme.bodySmall
        }

        ComposerBanner {
            objectName: "replyBar"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 6
            visible: pane.shellState.hasReplyTarget
            glyph: "reply"
            text: pane.shellState.replyTarget.previewText
            maximumLineCount: 2
            closeName: "replyBarClose"
            closeAction: () => pane.shellState.cancelReply()
        }

        ComposerBanner {
            objectName: "editingBanner"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 6
            visible: pane.shellState.hasEditTarget
            accent: true
            heading: "Editing message"
            text: PaneRules.editBannerText(pane.shellState.editTarget)
            closeName: "editingBannerClose"
            closeTooltip: "Cancel editing"
            closeAction: () => pane.shellState.cancelEditing()
        }

        MessageComposer {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: errorLine.visible ? 4 : 16
            workspace: pane.workspace
            windowHeight: pane.Window.height > 0 ? pane.Window.height : pane.height
        }

        Text {
            id: errorLine
            objectName: "paneErrorLine"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 12
            visible: pane.errorText.trim() !== ""
            text: pane.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            color: "#FF5252"
            font: Theme.bodySmall
        }
    }
}
