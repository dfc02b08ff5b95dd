import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtMultimedia
import Parlohaus.Core
import Parlohaus.Stories

// The video of one story item. The file comes through the app's media
// fetcher; the player (StoryVideoPlayer) is made only once the file is
// there. Loading: the poster under a dark veil and a spinner; failed: a
// video icon on black. Space plays and pauses the focused view.
FocusScope {
    id: root

    property string url
    property string posterUrl
    // The viewer's rounded corners: the backgrounds are rounded, and the
    // poster and the video are fitted so their corners stay inside (no
    // clipping layer over the video).
    property real cornerRadius: 0
    // Whether the control bar shows over the video's foot; the story viewer
    // shows its own bar instead, above its navigation halves.
    property bool ownControls: true
    readonly property alias videoState: storyVideo
    // The player once it exists (null while the file loads).
    readonly property MediaPlayer player: playerLoader.item ? (playerLoader.item as StoryVideoPlayer).player : null

    function togglePlay() {
        if (playerLoader.item)
            (playerLoader.item as StoryVideoPlayer).togglePlay();
    }

    // The player exists only while there is a file and no failure: a view
    // closed during set-up never made one, and a failed one is released.
    function updatePlayer() {
        const wanted = storyVideo.hasSource && !storyVideo.failed;
        if (wanted && !playerLoader.item)
            playerLoader.setSource("StoryVideoPlayer.qml", {
                                       "videoState": storyVideo,
                                       "cornerRadius": Qt.binding(() => root.cornerRadius),
                                       "ownControls": Qt.binding(() => root.ownControls)
                                   });
        else if (!wanted && playerLoader.item)
            playerLoader.source = "";
    }

    activeFocusOnTab: true
    Keys.onSpacePressed: togglePlay()

    StoryVideoState {
        id: storyVideo
        url: root.url
        onLocalSourceChanged: root.updatePlayer()
        onStatusChanged: root.updatePlayer()
    }

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "black"
    }

    Loader {
        id: playerLoader
        objectName: "storyVideoPlayer"
        anchors.fill: parent
    }

    Item {
        objectName: "storyVideoLoading"
        anchors.fill: parent
        visible: storyVideo.loading

        // At its own shape, where the video will be.
        Image {
            id: poster

            readonly property size fitted: storyVideo.fitInRoundedBox(Qt.size(root.width, root.height),
                                                                      implicitHeight > 0 ? implicitWidth / implicitHeight : 0,
                                                                      root.cornerRadius)

            objectName: "storyVideoPoster"
            anchors.centerIn: parent
            width: fitted.width
            height: fitted.height
            visible: root.posterUrl.trim() !== ""
            source: visible ? NetworkImages.source(root.posterUrl.trim()) : ""
            sourceSize.width: Math.ceil(root.width * Screen.devicePixelRatio)
            sourceSize.height: Math.ceil(root.height * Screen.devicePixelRatio)
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }

        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            color: Qt.rgba(0, 0, 0, 0.5)
        }

        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
            Material.accent: "white"
        }
    }

    StoryIcon {
        objectName: "storyVideoFailed"
        anchors.centerIn: parent
        visible: storyVideo.failed
        glyph: "video"
        size: 54
        color: "white"
    }

    // Focus ring: Space plays and pauses the focused video.
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.color: Theme.brand
        border.width: 2
        visible: root.activeFocus
    }
}
