import QtQuick
import QtQuick.Controls
import Parlohaus.Core

// A photo over the whole window on a nearly black barrier: zoom with the
// wheel or a pinch, pan by dragging; the open button hands the address to
// the browser, the close button, Escape or a click beside the photo close it.
Popup {
    id: box
    objectName: "photoLightbox"

    property string url

    readonly property real minZoom: 1
    readonly property real maxZoom: 8

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    background: Item {}
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.92)
    }

    // Zooms by a factor, keeping the point under the pointer in place.
    function zoomBy(factor, point) {
        const zoom = Math.max(box.minZoom, Math.min(box.maxZoom, picture.scale * factor));
        const applied = zoom / picture.scale;
        const centre = Qt.point(picture.x + picture.width / 2, picture.y + picture.height / 2);
        picture.x += (point.x - centre.x) * (1 - applied);
        picture.y += (point.y - centre.y) * (1 - applied);
        picture.scale = zoom;
        if (zoom === box.minZoom) {
            picture.x = 0;
            picture.y = 0;
        }
    }

    Item {
        id: stage
        anchors.fill: parent
        clip: true

        Image {
            id: picture
            objectName: "lightboxImage"
            width: stage.width
            height: stage.height
            visible: picture.status === Image.Ready || picture.status === Image.Loading
            source: NetworkImages.source(box.url)
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: false
        }
        ImageLoadError {
            anchors.centerIn: parent
            width: parent.width - 48
            visible: picture.status === Image.Error || picture.status === Image.Null
            text: qsTr("Unable to load image")
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: picture.status === Image.Loading
            visible: running
        }

        // A click outside the painted photo closes the box. The handler takes
        // the press for itself (a passive grab would let it through to the
        // window below, where the bubble's photo would open a second box);
        // dragging the zoomed photo still takes it over.
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: eventPoint => {
                const p = picture.mapFromItem(stage, eventPoint.position);
                const left = (picture.width - picture.paintedWidth) / 2;
                const top = (picture.height - picture.paintedHeight) / 2;
                const inside = picture.visible && p.x >= left && p.x <= left + picture.paintedWidth && p.y >= top && p.y <= top + picture.paintedHeight;
                if (!inside)
                    box.close();
            }
        }
        DragHandler {
            target: picture
            enabled: picture.scale > box.minZoom
        }
        PinchHandler {
            target: picture
            minimumScale: box.minZoom
            maximumScale: box.maxZoom
            minimumRotation: 0
            maximumRotation: 0
        }
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: event => box.zoomBy(Math.pow(1.2, event.angleDelta.y / 120), event.point.position)
        }

        Row {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            spacing: 10

            LightboxButton {
                objectName: "lightboxOpen"
                glyph: "open-external"
                tip: qsTr("open_externally")
                onClicked: ExternalUrls.open(box.url)
            }
            LightboxButton {
                objectName: "lightboxClose"
                glyph: "close"
                tip: qsTr("close")
                onClicked: box.close()
            }
        }
    }

    component LightboxButton: AbstractButton {
        id: button

        property string glyph
        property string tip

        width: 42
        height: 42
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: button.clicked()
        ToolTip.visible: button.hovered
        ToolTip.delay: Theme.tooltipDelay
        ToolTip.text: button.tip
        background: Rectangle {
            radius: 21
            color: Qt.rgba(0, 0, 0, button.down ? 0.7 : 0.46)
            border.width: button.visualFocus ? 2 : 1
            border.color: button.visualFocus ? "white" : Qt.rgba(1, 1, 1, 0.12)
        }
        contentItem: Item {
            WorkspaceIcon {
                anchors.centerIn: parent
                glyph: button.glyph
                color: "white"
            }
        }
    }
}
