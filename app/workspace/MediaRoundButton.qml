import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Workspace

// A round play button filled with the media gradient: a white progress
// ring while busy (disabled then), else a white play or pause icon.
AbstractButton {
    id: button

    property bool busy: false
    property bool playing: false
    property real diameter: 38

    implicitWidth: diameter
    implicitHeight: diameter
    enabled: !busy
    focusPolicy: Qt.NoFocus

    background: Rectangle {
        radius: width / 2
        gradient: MediaButtonGradient {}
        opacity: button.pressed ? 0.85 : 1
    }
    contentItem: Item {
        BusyIndicator {
            anchors.centerIn: parent
            width: button.diameter * 0.6
            height: width
            running: button.busy
            visible: button.busy
            Material.accent: "white"
        }
        WorkspaceIcon {
            anchors.centerIn: parent
            visible: !button.busy
            glyph: button.playing ? "media_pause" : "media_play"
            size: button.diameter * 0.5
            color: "white"
        }
    }
}
