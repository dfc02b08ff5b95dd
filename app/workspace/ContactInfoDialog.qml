import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.Workspace

// The contact info panel as a modal dialog, when the window is too narrow
// for it to dock: 28 px from the window's edges, at most 380 by 760.
Dialog {
    id: dialog
    objectName: "contactInfoDialog"

    required property HomeShellState shellState
    property WorkspaceController workspace: null

    modal: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    padding: 0
    // The Material dialog keeps room for a title it does not have.
    topPadding: 0
    bottomPadding: 0
    width: Math.min(380, (parent ? parent.width : 380) - 56)
    height: Math.min(760, (parent ? parent.height : 760) - 56)
    anchors.centerIn: parent

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    ContactInfoPanel {
        anchors.fill: parent
        shellState: dialog.shellState
        workspace: dialog.workspace
        onCloseRequested: dialog.close()
    }
}
