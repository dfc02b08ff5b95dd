import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtMultimedia
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Workspace

// A video in a message bubble, played in place with its controls and full
// screen. "Loading video..." with the download's progress while it loads;
// the tap-to-open card when it cannot be prepared or played. The player
// exists only while the bubble is shown, and is made once the list it is
// in comes to rest (or the member plays it).
FocusScope {
    id: bubble
    objectName: "videoAttachmentBubble"

    property string url
    property color tint: Tones.title
    property QtObject noticeArea: null
    // True while the list the bubble is in moves: no player is made yet.
    property bool passing: false
    readonly property VideoPlayerState player: playerState

    implicitWidth: 320
    implicitHeight: playerState.ready ? Math.round(bubble.width / playerState.aspectRatio) : playerState.loading ? 180 : card.implicitHeight
    activeFocusOnTab: true

    VideoPlayerState {
        id: playerState
        url: bubble.url
        // A row a list lets go of is shown by itself for a moment, outside
        // any window: no player for it.
        active: bubble.visible && bubble.Window.window !== null
        passing: bubble.passing
        autoPlay: false
        noticeArea: bubble.noticeArea
        videoOutput: fullScreen.opened ? fullOutput : output
    }

    Keys.onSpacePressed: playerState.togglePlay()
    Keys.onLeftPressed: playerState.seekBy(-5000)
    Keys.onRightPressed: playerState.seekBy(5000)

    MediaLoadingLabel {
        objectName: "videoLoading"
        anchors.fill: parent
        visible: playerState.loading
        label: "Loading video..."
        tint: bubble.tint
        showsProgress: true
        progress: playerState.downloadFraction
    }

    Rectangle {
        id: frame
        objectName: "videoFrame"
        anchors.fill: parent
        visible: playerState.ready
        radius: 14
        color: "black"
        clip: true
        border.width: bubble.activeFocus ? 2 : 0
        border.color: WorkspaceRules.palettePrimary()

        VideoOutput {
            id: output
            objectName: "videoOutput"
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectFit
        }
        TapHandler {
            onTapped: {
                bubble.forceActiveFocus();
                playerState.togglePlay();
            }
        }
        VideoControls {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            player: playerState
            fullScreenOffered: true
            onFullScreenToggled: fullScreen.open()
        }
        RoundButton {
            objectName: "videoOpenExternally"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 6
            width: 32
            height: 32
            padding: 6
            focusPolicy: Qt.NoFocus
            icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/media_open.svg"
            icon.color: "white"
            icon.width: 16
            icon.height: 16
            Material.background: Qt.rgba(0, 0, 0, 0.5)
            onClicked: playerState.openExternally()
        }
    }

    AttachmentCard {
        id: card
        objectName: "videoFallback"
        width: parent.width
        visible: playerState.failed
        glyph: "videocam"
        title: I18n.languageCode, qsTr("video_attachment")
        subtitle: I18n.languageCode, qsTr("tap_to_open_video")
        tint: bubble.tint
        titleColor: bubble.tint
        onTapped: playerState.openExternally()
    }

    // Full screen: the picture moves to a window-filling view; Escape or the
    // button brings it back.
    Popup {
        id: fullScreen
        objectName: "videoFullScreenView"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape

        background: Rectangle {
            color: "black"
        }
        contentItem: FocusScope { // qmllint disable deferred-property-id
            focus: true
            Keys.onSpacePressed: playerState.togglePlay()
            Keys.onLeftPressed: playerState.seekBy(-5000)
            Keys.onRightPressed: playerState.seekBy(5000)

            VideoOutput {
                id: fullOutput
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
                fullScreenOffered: true
                fullScreen: true
                onFullScreenToggled: fullScreen.close()
            }
        }
    }
}
