import QtQuick
import QtQuick.Controls
import QtMultimedia
import Parlohaus.Stories

// The control bar of a story video: play/pause, seek and the time. The
// player shows it over the video's foot; the viewer shows its own above the
// navigation halves and clear of its footer. Presses anywhere on the bar
// stay on it (a press between its controls must not turn the page).
Rectangle {
    id: bar

    property MediaPlayer player
    property StoryVideoState videoState
    readonly property bool playing: bar.player !== null && bar.player.playbackState === MediaPlayer.PlayingState

    function togglePlay() {
        if (!bar.player || !bar.videoState || !bar.videoState.ready)
            return;
        if (bar.playing)
            bar.player.pause();
        else
            bar.player.play();
    }

    height: 48
    color: Qt.rgba(0, 0, 0, 0.35)

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    ToolButton {
        id: playButton
        objectName: "storyVideoPlayPause"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        focusPolicy: Qt.NoFocus
        icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/" + (bar.playing ? "pause" : "play") + ".svg"
        icon.color: "white"
        onClicked: bar.togglePlay()
        ToolTip.visible: hovered
        ToolTip.text: bar.playing ? "Pause" : "Play"
    }

    Slider {
        id: seek
        objectName: "storyVideoSeek"
        anchors.left: playButton.right
        anchors.right: timeText.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        focusPolicy: Qt.NoFocus
        from: 0
        // Qt 6.4's type data has no qlonglong: position and duration
        // read as numbers all the same.
        to: bar.player ? Math.max(1, bar.player.duration) : 1 // qmllint disable type
        value: bar.player ? bar.player.position : 0 // qmllint disable type
        onMoved: {
            if (bar.player)
                bar.player.setPosition(value);
        }

        background: Rectangle {
            x: seek.leftPadding
            y: seek.topPadding + seek.availableHeight / 2 - height / 2
            width: seek.availableWidth
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.18)

            // The whole file is local, so all of it is buffered.
            Rectangle {
                anchors.fill: parent
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.32)
            }

            Rectangle {
                width: seek.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: bar.videoState ? bar.videoState.playedColor : "white"
            }
        }

        handle: Rectangle {
            x: seek.leftPadding + seek.visualPosition * (seek.availableWidth - width)
            y: seek.topPadding + seek.availableHeight / 2 - height / 2
            width: 14
            height: 14
            radius: 7
            color: bar.videoState ? bar.videoState.playedColor : "white"
        }
    }

    Text {
        id: timeText
        objectName: "storyVideoTime"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
        font.pixelSize: 12
        textFormat: Text.PlainText
        text: bar.videoState && bar.player ? bar.videoState.formatTime(bar.player.position) + " / " + bar.videoState.formatTime(bar.player.duration) : "" // qmllint disable type
    }
}
