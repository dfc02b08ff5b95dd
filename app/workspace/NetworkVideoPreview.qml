import QtQuick
import QtQuick.Controls
import QtMultimedia
import Parlohaus.Workspace

// A small video preview (330 by 200) with one play/pause button. A video
// that cannot be prepared shows no picture, and the button has nothing to play.
Item {
    id: preview
    objectName: "networkVideoPreview"

    property string url
    property QtObject noticeArea: null
    readonly property VideoPlayerState player: playerState

    implicitWidth: 330
    implicitHeight: 200

    VideoPlayerState {
        id: playerState
        url: preview.url
        // A row a list lets go of is shown by itself for a moment, outside
        // any window: no player for it.
        active: preview.visible && preview.Window.window !== null
        noticeArea: preview.noticeArea
        videoOutput: output
    }

    VideoOutput {
        id: output
        anchors.centerIn: parent
        visible: playerState.ready
        width: Math.min(parent.width, parent.height * playerState.aspectRatio)
        height: width / playerState.aspectRatio
        fillMode: VideoOutput.PreserveAspectFit
    }
    ToolButton {
        objectName: "previewPlayPause"
        anchors.centerIn: parent
        width: 48
        height: 48
        padding: 6
        icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/" + (playerState.playing ? "media_pause_circle" : "media_play_circle") + ".svg"
        icon.color: "white"
        icon.width: 36
        icon.height: 36
        onClicked: playerState.togglePlay()
    }
}
