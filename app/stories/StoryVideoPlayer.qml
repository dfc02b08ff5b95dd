import QtQuick
import QtQuick.Controls
import QtMultimedia
import Parlohaus.Stories

// The player of a story video, made by StoryVideoView only once the video's
// local file is there: it starts by itself, plays once and shows our own
// control bar (StoryVideoControls) once frames arrive (for a file without a
// picture, once it is loaded).
Item {
    id: playerItem

    required property StoryVideoState videoState
    // The surface's rounded corners; the video is fitted to stay inside them.
    property real cornerRadius: 0
    // Whether the control bar shows over the video's foot (a view that
    // places the controls itself turns this off).
    property bool ownControls: true
    readonly property alias player: mediaPlayer
    // Whether playback was started by itself once the file loaded.
    property bool started: false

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

    // Playback starts once the file is loaded: a play() asked while the
    // player still loads can be lost on a busy machine.
    function startOnce() {
        if (started || mediaPlayer.mediaStatus !== MediaPlayer.LoadedMedia)
            return;
        started = true;
        mediaPlayer.play();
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
            playerItem.startOnce();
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

        StoryVideoControls {
            objectName: "storyVideoControls"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: playerItem.ownControls && playerItem.videoState.ready
            player: mediaPlayer
            videoState: playerItem.videoState
        }
    }

    Component.onCompleted: startOnce()
}
