import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.Workspace

// The signed-in window: the frame with the navigation rail, the list column,
// the section's main pane and the docked contact info panel, as wide as the
// window allows; the notice bar, the modal views and Ctrl+K / Cmd+K, which
// focuses the conversation search from anywhere.
Page {
    id: home
    objectName: "homeShell"

    required property AppRootState rootState
    readonly property HomeShellState shellState: workspace.state

    // The section pages of features other than this window's are given what
    // their views take, by name: the dark flag, the workspace state, the
    // session token, and for the settings the root state (the UI locale and
    // its language change).
    function pageInputs(section) {
        if (section === 0 || section === 2)
            return {
                "workspace": workspace
            };
        if (section === 3)
            return {
                "shellState": workspace.state,
                "rootState": home.rootState,
                "dark": Theme.dark
            };
        if (section === 4)
            return {
                "dark": Theme.dark,
                "token": workspace.sessionToken
            };
        return {
            "shellState": workspace.state,
            "dark": Theme.dark,
            "sessionToken": workspace.sessionToken
        };
    }

    // Every modal view has the signal finished(result).
    function whenFinished(view, id) {
        view.finished.connect(result => workspace.finishModal(id, result));
    }

    function routeMainPane() {
        const source = workspace.mainPaneSource;
        if (source === page.shownSource)
            return;
        page.shownSource = source;
        if (workspace.hasMainPage)
            page.setSource(source, home.pageInputs(workspace.state.section));
        else
            page.source = "";
    }

    background: Rectangle {
        color: Tones.backdrop
    }

    WorkspaceController {
        id: workspace
        objectName: "workspaceController"
        rootState: home.rootState
        innerWidth: frame.innerWidth
    }

    // The search field takes the focus once the list column shows.
    Timer {
        id: searchFocus
        interval: 0
        onTriggered: sidebar.focusSearch()
    }

    Shortcut {
        objectName: "searchShortcut"
        sequences: ["Ctrl+K", "Meta+K"]
        context: Qt.WindowShortcut
        autoRepeat: true
        onActivated: workspace.focusSearch()
    }

    FocusScope {
        anchors.fill: parent
        focus: true

        WorkspaceFrame {
            id: frame
            anchors.fill: parent

            Row {
                anchors.fill: parent

                WorkspaceNavRail {
                    width: workspace.railWidth
                    height: parent.height
                    workspace: workspace
                }

                PaneDivider {
                    height: parent.height
                }

                Item {
                    id: listColumn
                    objectName: "listColumn"
                    visible: workspace.showList
                    width: workspace.listWidth
                    height: parent.height

                    ConversationSidebar {
                        id: sidebar
                        anchors.fill: parent
                        visible: workspace.chatsOrContacts
                        workspace: workspace
                    }

                    RecentCallsColumn {
                        anchors.fill: parent
                        visible: home.shellState.section === 1
                        shellState: home.shellState
                    }
                }

                PaneDivider {
                    visible: workspace.showList && workspace.showMain
                    height: parent.height
                }

                Item {
                    id: mainPane
                    objectName: "mainPane"
                    visible: workspace.showMain
                    width: workspace.mainWidth
                    height: parent.height

                    Loader {
                        id: page
                        objectName: "mainPaneLoader"

                        property url shownSource

                        anchors.fill: parent
                        onLoaded: {
                            // Inputs that change while the page is shown.
                            if ("dark" in item)
                                item.dark = Qt.binding(() => Theme.dark);
                            if ("sessionToken" in item)
                                item.sessionToken = Qt.binding(() => workspace.sessionToken);
                        }
                    }

                    SectionPlaceholder {
                        anchors.fill: parent
                        visible: !workspace.hasMainPage
                        titleKey: workspace.sectionTitleKey
                    }
                }

                PaneDivider {
                    visible: workspace.showInfo
                    height: parent.height
                }

                ContactInfoPanel {
                    objectName: "infoPanel"
                    visible: workspace.showInfo
                    width: workspace.infoWidth
                    height: parent.height
                    shellState: home.shellState
                    workspace: workspace
                    onCloseRequested: workspace.closeInfoPanel()
                }
            }
        }
    }

    NoticeBar {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        workspace: workspace
        z: 10
    }

    ContactInfoDialog {
        id: infoDialog
        shellState: home.shellState
        workspace: workspace
    }

    // Modal views the workspace opens (confirmations, and the dialogs of the
    // features): each answers through finished(result).
    Item {
        id: modalLayer
        objectName: "modalLayer"
        anchors.fill: parent
        z: 20

        property var open: ({})
    }

    Connections {
        target: workspace

        function onSectionRouted() {
            home.routeMainPane();
        }
        function onSearchFocusRequested() {
            searchFocus.restart();
        }
        function onInfoDialogRequested() {
            infoDialog.open();
        }
        function onModalRequested(id, view, properties) {
            const component = Qt.createComponent(view);
            const item = component.status === Component.Ready ? component.createObject(modalLayer, properties)
                                                               : null;
            if (!item) {
                console.warn("The view could not open:", view, component.errorString());
                workspace.finishModal(id, undefined);
                return;
            }
            modalLayer.open[id] = item;
            home.whenFinished(item, id);
        }
        function onModalClosed(id) {
            const item = modalLayer.open[id];
            delete modalLayer.open[id];
            if (item)
                item.destroy();
        }
    }

    Component.onCompleted: routeMainPane()
}
