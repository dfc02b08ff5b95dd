import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat
import Parlohaus.I18n

// The conversation's header: the back control in a narrow window, the
// avatar, the title and status line, pin and call buttons and the menu. What
// shows depends on its own width (PaneRules.headerLayout).
Item {
    id: header
    objectName: "paneHeader"

    required property WorkspaceController workspace
    readonly property HomeShellState shellState: workspace.state
    readonly property bool hasThread: shellState.hasOpenThread
    readonly property conversationThread thread: shellState.openThread
    readonly property var layout: PaneRules.headerLayout(row.width)
    readonly property bool direct: hasThread && PaneRules.isDirectConversation(thread)
    readonly property string avatarName: PaneRules.avatarName(hasThread, thread, workspace.appSettings.appName)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 0

        ToolbarIconButton {
            objectName: "paneBackButton"
            visible: header.workspace.singlePane
            Layout.rightMargin: 6
            // The arrow points back in the reading direction.
            rotation: I18n.rtl ? 180 : 0
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/back.svg"
            tooltip: I18n.languageCode, qsTr("back_to_chats")
            pressAction: () => header.workspace.showListColumn()
        }

        AppAvatar {
            objectName: "paneAvatar"
            visible: header.layout.avatar
            Layout.rightMargin: header.layout.avatarGap
            size: header.layout.avatarSize
            name: header.avatarName
            color: ViewRules.avatarColorFor(header.avatarName)
            online: header.direct && header.thread.userIsOnline
            isGroup: header.hasThread && header.thread.multipleRecipients
            pictureUrl: header.hasThread ? header.thread.picture : ""
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            ElidedEmojiText {
                objectName: "paneTitle"
                Layout.fillWidth: true
                // The leading edge of the layout, not of the name's own script.
                horizontalAlignment: Text.AlignLeft
                plainText: PaneRules.headerTitle(header.hasThread, header.thread)
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.bold: true
                color: Tones.title
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Rectangle {
                    objectName: "panePresenceDot"
                    visible: header.direct
                    width: 8
                    height: 8
                    radius: 4
                    color: header.thread.userIsOnline ? "#22C55E" : WorkspaceRules.withAlpha(Tones.muted, 0.45)
                }
                Text {
                    objectName: "paneStatus"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: (I18n.languageCode, PaneRules.statusLine(header.hasThread, header.thread))
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Tones.muted
                    font: Theme.bodySmall
                }
            }
        }

        ToolbarIconButton {
            objectName: "panePinButton"
            visible: header.layout.actions
            Layout.leftMargin: header.layout.gap
            active: header.hasThread && header.thread.isPinned
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/pin.svg"
            tooltip: (I18n.languageCode, qsTr(header.hasThread && header.thread.isPinned ? "unpin_conversation"
                                                                                        : "pin_conversation"))
            pressAction: PaneRules.pinEnabled(header.hasThread, header.thread, header.shellState.pinning)
                ? () => header.shellState.startTogglePin() : null
        }

        ToolbarIconButton {
            objectName: "paneAudioCallButton"
            visible: header.layout.actions
            Layout.leftMargin: header.layout.gap
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/call.svg"
            tooltip: I18n.languageCode, qsTr("audio_call")
            pressAction: PaneRules.callEnabled(header.hasThread, header.thread, header.shellState.callStarting,
                header.shellState.callsAvailable) ? () => header.shellState.startAudioCall() : null
        }

        ToolbarIconButton {
            objectName: "paneVideoCallButton"
            visible: header.layout.actions
            Layout.leftMargin: header.layout.gap
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/videocam.svg"
            tooltip: I18n.languageCode, qsTr("video_call")
            pressAction: PaneRules.callEnabled(header.hasThread, header.thread, header.shellState.callStarting,
                header.shellState.callsAvailable) ? () => header.shellState.startVideoCall() : null
        }

        ConversationMenuButton {
            Layout.leftMargin: header.layout.gap
            workspace: header.workspace
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Tones.border
    }
}
