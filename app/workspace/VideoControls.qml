import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.Workspace

// The video player's own controls over the bottom of the picture: play or
// pause, the progress with its buffered part, the times, the speed menu and
// (when offered) full screen.
Rectangle {
    id: controls
    objectName: "videoControls"

    required property VideoPlayerState player
    property bool fullScreenOffered: false
    property bool fullScreen: false

    signal fullScreenToggled

    height: 40
    color: Qt.rgba(0, 0, 0, 0.45)

    Row {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 4

        ToolButton {
            objectName: "videoPlayPause"
            width: 32
            height: 32
            padding: 6
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/" + (controls.player.playing ? "media_pause" : "media_play") + ".svg"
            icon.color: "white"
            onClicked: controls.player.togglePlay()
        }
        Text {
            id: elapsed
            anchors.verticalCenter: parent.verticalCenter
            text: WorkspaceRules.formatPlaybackTime(controls.player.position)
            textFormat: Text.PlainText
            color: "white"
            font: Theme.bodySmall
        }
        Item {
            id: track
            objectName: "videoProgress"
            width: parent.width - 32 - elapsed.width - total.width - speed.width - (full.visible ? full.width : 0) - 6 * 4
            height: parent.height

            readonly property real playedFraction: controls.player.duration > 0 ? Math.min(1, controls.player.position / controls.player.duration) : 0

            Rectangle {
                id: bar
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.2)

                Rectangle {
                    objectName: "videoBuffered"
                    width: parent.width * controls.player.buffered
                    height: parent.height
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.35)
                }
                Rectangle {
                    width: parent.width * track.playedFraction
                    height: parent.height
                    radius: 2
                    color: WorkspaceRules.palettePrimary()
                }
            }
            Rectangle {
                x: track.width * track.playedFraction - width / 2
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                radius: 6
                color: WorkspaceRules.palettePrimary()
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                function seekAt(x: real) {
                    controls.player.seekTo(Math.max(0, Math.min(1, x / width)) * controls.player.duration);
                }
                onPressed: mouse => seekAt(mouse.x)
                onPositionChanged: mouse => {
                    if (pressed)
                        seekAt(mouse.x);
                }
            }
        }
        Text {
            id: total
            anchors.verticalCenter: parent.verticalCenter
            text: WorkspaceRules.formatPlaybackTime(controls.player.duration)
            textFormat: Text.PlainText
            color: "white"
            font: Theme.bodySmall
        }
        ToolButton {
            id: speed
            objectName: "videoSpeed"
            anchors.verticalCenter: parent.verticalCenter
            height: 32
            focusPolicy: Qt.NoFocus
            text: controls.player.playbackRate + "x"
            font: Theme.bodySmall
            Material.foreground: "white"
            onClicked: speedMenu.open()

            Menu {
                id: speedMenu
                objectName: "videoSpeedMenu"
                y: -height

                Repeater {
                    model: controls.player.speeds
                    MenuItem {
                        required property real modelData
                        objectName: "videoSpeed_" + modelData
                        text: modelData + "x"
                        checkable: true
                        checked: controls.player.playbackRate === modelData // qmllint disable unqualified
                        onTriggered: controls.player.setSpeed(modelData) // qmllint disable unqualified
                    }
                }
            }
        }
        ToolButton {
            id: full
            objectName: "videoFullScreen"
            visible: controls.fullScreenOffered
            width: 32
            height: 32
            padding: 6
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/" + (controls.fullScreen ? "media_fullscreen_exit" : "media_fullscreen") + ".svg"
            icon.color: "white"
            onClicked: controls.fullScreenToggled()
        }
    }
}
