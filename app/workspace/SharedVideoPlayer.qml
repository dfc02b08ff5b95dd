import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtMultimedia
import Parlohaus.Workspace

// The preview dialog's large video player: it starts by itself; a white
// ring while it loads, "Unable to play video" when it cannot play; the
// picture at its ratio inside at most 1120 by 760, with its controls.
FocusScope {
    id: root
    objectName: "sharedVideoPlayer"

    property string url
    property QtObject noticeArea: null
    readonly property VideoPlayerState player: playerState

    VideoPlayerState {
        id: playerState
        url: root.url
        // A row a list lets go of is shown by itself for a moment, outside
        // any window: no player for it.
        active: root.visible && root.Window.window !== null
        autoPlay: true
        noticeArea: root.noticeArea
        videoOutput: output
    }

    Keys.onSpacePressed: playerState.togglePlay()
    Keys.onLeftPressed: playerState.seekBy(-5000)
    Keys.onRightPressed: playerState.seekBy(5000)

    BusyIndicator {
        anchors.centerIn: parent
        running: playerState.loading
        visible: playerState.loading
        Material.accent: "white"
    }
    ImageLoadError {
        objectName: "sharedVideoError"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: playerState.failed
        text: "Unable to play video"
    }
    Item {
        id: box
        anchors.centerIn: parent
        visible: playerState.ready
        width: Math.min(1120, root.width, Math.min(760, root.height) * playerState.aspectRatio)
        height: width / playerState.aspectRatio

        VideoOutput {
            id: output
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectFit
        }
        TapHandler {
            onTapped: playerState.togglePlay()
        }
        VideoControls {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            player: playerState
        }
    }
}
