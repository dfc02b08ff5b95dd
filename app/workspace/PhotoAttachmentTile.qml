import QtQuick
import QtQuick.Controls
import Parlohaus.Core

// A photo in a bubble: 260 by 168 px, covering the box, with rounded corners
// and an enlarge mark; a click opens it over the window. A photo that cannot
// be loaded shows "Image".
Item {
    id: tile
    objectName: "photoTile"

    property string url
    property color tint: Tones.muted
    // The colour behind the tile (the bubble's), for its rounded corners.
    property color backdrop: Tones.canvas

    readonly property bool failed: picture.status === Image.Error || picture.status === Image.Null

    implicitWidth: 260
    implicitHeight: 168

    Image {
        id: picture
        objectName: "photoTileImage"
        anchors.fill: parent
        visible: !tile.failed
        source: NetworkImages.source(tile.url)
        sourceSize.width: 520
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
    }
    CornerMask {
        anchors.fill: parent
        visible: !tile.failed
        backdrop: tile.backdrop
    }
    MediaLoadingLabel {
        anchors.fill: parent
        visible: tile.failed
        label: qsTr("Image")
        tint: tile.tint
    }

    Rectangle {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: 28
        height: 28
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.45)

        WorkspaceIcon {
            anchors.centerIn: parent
            glyph: "enlarge"
            size: 15
            color: "white"
        }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    ToolTip.visible: hover.hovered
    ToolTip.delay: Theme.tooltipDelay
    ToolTip.text: qsTr("Click to enlarge")

    TapHandler {
        onTapped: tile.openLightbox()
    }

    function openLightbox() {
        lightbox.createObject(tile, {
            url: tile.url
        });
    }

    Component {
        id: lightbox
        PhotoLightbox {
            Component.onCompleted: open()
            onClosed: destroy()
        }
    }
}
