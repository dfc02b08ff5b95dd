import QtQuick
import QtQuick.Controls
import QtMultimedia
import Parlohaus.Stories

// The player of a story video, made by StoryVideoView only once the video's
// local file is there: it starts by itself, plays once and shows our own
// control bar (play/pause, seek, time) once frames arrive (for a file
// without a picture, once it is loaded).
Item {
    id: playerItem

    required property StoryVideoState videoState
    // The surface's rounded corners; the video is fitted to stay inside them.
    property real cornerRadius: 0
    readonly property alias player: mediaPlayer

    // A file without a picture (audio only) never shows a frame: it is
    // ready once the player has loaded it and playback can start.
    function readyWithoutPicture() {
        if (mediaPlayer.hasVideo)
            return;
        const status = mediaPlayer.mediaStatus;
        if (status === MediaPlayer.LoadedMedia || status === MediaPlayer.BufferingMedia
                || status === MediaPlayer.BufferedMedia || status === MediaPlayer.EndOfMedia)
            videoState.playerReady();
    }

    function togglePlay() {
        if (!videoState.ready)
            return;
        if (mediaPlayer.playbackState === MediaPlayer.PlayingState)
            mediaPlayer.pause();
        else
            mediaPlayer.play();
    }

    MediaPlayer {
        id: mediaPlayer
        objectName: "storyVideoMediaPlayer"
        source: playerItem.videoState.localSource
        loops: 1
        videoOutput: videoOutput
        audioOutput: AudioOutput {}
        onErrorOccurred: playerItem.videoState.playerFailed()
        onMediaStatusChanged: {
            if (mediaStatus === MediaPlayer.InvalidMedia)
                playerItem.videoState.playerFailed();
            else
                playerItem.readyWithoutPicture();
        }
        onHasVideoChanged: playerItem.readyWithoutPicture()
    }

    // The first frame makes the view ready.
    Connections {
        target: videoOutput.videoSink
        function onVideoFrameChanged() {
            playerItem.videoState.playerReady();
        }
    }

    // The video at its own aspect ratio, as large as fits inside the
    // rounded corners.
    Item {
        id: box

        readonly property real aspect: playerItem.videoState.aspectRatio(Qt.size(videoOutput.sourceRect.width,
                                                                                 videoOutput.sourceRect.height))
        readonly property size fitted: playerItem.videoState.fitInRoundedBox(Qt.size(playerItem.width,
                                                                                     playerItem.height), aspect,
                                                                             playerItem.cornerRadius)

        objectName: "storyVideoBox"
        anchors.centerIn: parent
        width: fitted.width
        height: fitted.height

        VideoOutput {
            id: videoOutput
            objectName: "storyVideoOutput"
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectFit
            onSourceRectChanged: {
                if (sourceRect.width > 0)
                    playerItem.videoState.playerReady();
            }
        }

        Rectangle {
            objectName: "storyVideoControls"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 48
            color: Qt.rgba(0, 0, 0, 0.35)
            visible: playerItem.videoState.ready

            ToolButton {
                id: playButton
                objectName: "storyVideoPlayPause"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/"
                             + (mediaPlayer.playbackState === MediaPlayer.PlayingState ? "pause" : "play") + ".svg"
                icon.color: "white"
                onClicked: playerItem.togglePlay()
                ToolTip.visible: hovered
                ToolTip.text: mediaPlayer.playbackState === MediaPlayer.PlayingState ? "Pause" : "Play"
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
                to: Math.max(1, mediaPlayer.duration) // qmllint disable type
                value: mediaPlayer.position // qmllint disable type
                onMoved: mediaPlayer.setPosition(value)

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
                        color: playerItem.videoState.playedColor
                    }
                }

                handle: Rectangle {
                    x: seek.leftPadding + seek.visualPosition * (seek.availableWidth - width)
                    y: seek.topPadding + seek.availableHeight / 2 - height / 2
                    width: 14
                    height: 14
                    radius: 7
                    color: playerItem.videoState.playedColor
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
                text: playerItem.videoState.formatTime(mediaPlayer.position) + " / " + playerItem.videoState.formatTime(mediaPlayer.duration) // qmllint disable type
            }
        }
    }

    Component.onCompleted: mediaPlayer.play()
}
