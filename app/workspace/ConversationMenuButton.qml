import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat
import Parlohaus.I18n

// The header's last button: a menu of the actions on the open conversation
// (contact info, pin, archive, delete) and of the dialogs the workspace
// offers (group members, pages inbox, story management). While pin, archive
// or delete runs, all three are disabled and the running one spins.
ToolbarIconButton {
    id: button
    objectName: "conversationMenuButton"

    required property WorkspaceController workspace
    readonly property HomeShellState shellState: workspace.state
    readonly property bool hasThread: shellState.hasOpenThread
    readonly property conversationThread thread: shellState.openThread
    readonly property bool busy: shellState.pinning || shellState.archiving || shellState.deletingConversation
    // A dialog shows when the server offers it and a feature registered it.
    readonly property bool groupOffered: shellState.actionGates.groupMembers && workspace.groupMembersAvailable
    readonly property bool pagesOffered: shellState.actionGates.pagesInbox && workspace.pagesInboxAvailable
    readonly property bool storiesOffered: shellState.actionGates.storyManager && workspace.storyManagerAvailable
    readonly property var entries: (I18n.languageCode, PaneRules.menuEntries(hasThread,
        thread, groupOffered, pagesOffered, storiesOffered, shellState.actionLabels, shellState.pinning,
        shellState.archiving, shellState.deletingConversation))

    function run(action) {
        menu.chose = true;
        menu.close();
        switch (action) {
        case 0:
            button.workspace.openInfoPanel();
            break;
        case 1:
            button.shellState.startTogglePin();
            break;
        case 2:
            button.shellState.startToggleArchive();
            break;
        case 3:
            button.shellState.startDeleteConversation();
            break;
        case 4:
            button.shellState.startOpenGroupMembers();
            break;
        case 5:
            button.shellState.startOpenPagesInbox();
            break;
        case 6:
            button.shellState.startOpenStoryManager();
            break;
        }
    }

    iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/more.svg"
    tooltip: I18n.languageCode, qsTr("more_actions")
    active: busy || menu.opened
    pressAction: PaneRules.menuCanOpen(hasThread, groupOffered, pagesOffered, storiesOffered) ? () => menu.open()
                                                                                             : null

    Menu {
        id: menu
        objectName: "conversationMenu"
        y: button.height + 4
        x: button.width - width
        width: 260
        padding: 6
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        // Escape or a click outside gives the field the focus back; an entry
        // leaves it to what the entry opens (a dialog takes the keys).
        property bool chose: false
        onAboutToShow: chose = false
        onClosed: {
            if (!chose)
                button.workspace.focusComposerAtEnd();
        }

        background: Rectangle {
            implicitWidth: 260
            radius: 14
            color: Tones.canvas
            border.color: Tones.border
        }

        Repeater {
            model: button.entries

            delegate: MenuItem {
                id: entry

                required property var modelData
                readonly property color tone: modelData.tone === "brand" ? Theme.brand : modelData.tone === "error"
                    ? Theme.error : modelData.tone === "muted" ? Tones.muted : Tones.title

                objectName: "conversationMenu_" + modelData.action
                height: 48
                enabled: modelData.enabled
                onTriggered: button.run(modelData.action) // qmllint disable unqualified

                contentItem: ColumnLayout {
                    spacing: 0

                    Rectangle {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 4
                        visible: entry.modelData.divider
                        height: 1
                        color: Tones.border
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        opacity: entry.enabled ? 1 : 0.45

                        WorkspaceIcon {
                            visible: entry.modelData.icon !== ""
                            glyph: entry.modelData.icon
                            size: 20
                            color: entry.tone
                        }
                        Text {
                            Layout.fillWidth: true
                            text: entry.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: entry.modelData.tone === "plain" ? Tones.title : entry.tone
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.bold: true
                        }
                        BusyIndicator {
                            objectName: "conversationMenuSpinner_" + entry.modelData.action
                            visible: entry.modelData.busy
                            running: visible
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                            Material.accent: entry.tone
                        }
                    }
                }
            }
        }
    }
}
