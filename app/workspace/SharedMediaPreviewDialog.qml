import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Workspace

// A shared picture or video filling the window on black: a video plays in
// the shared player, a picture fits and can be zoomed and moved. The bar
// holds the title, Download, Open externally and Close.
Popup {
    id: dialog
    objectName: "sharedMediaPreviewDialog"

    required property sharedMediaItem item
    property WorkspaceController workspace: null
    readonly property string address: SharedItems.resolvedUrl(item)
    readonly property bool video: item.type === "video"

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.94)
    }
    background: Rectangle {
        color: "black"
    }

    contentItem: FocusScope { // qmllint disable deferred-property-id
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        focus: true

        Loader {
            anchors.fill: parent
            active: dialog.video
            focus: dialog.video
            sourceComponent: SharedVideoPlayer {
                url: dialog.address // qmllint disable unqualified
                noticeArea: dialog.workspace // qmllint disable unqualified
                focus: true
            }
        }
        Flickable {
            id: flick
            anchors.fill: parent
            visible: !dialog.video
            clip: true
            contentWidth: Math.max(width, picture.width * picture.scale)
            contentHeight: Math.max(height, picture.height * picture.scale)

            Image {
                id: picture
                objectName: "previewPicture"
                anchors.centerIn: parent
                width: flick.width
                height: flick.height
                source: dialog.video || dialog.address === "" ? "" : NetworkImages.source(dialog.address)
                fillMode: Image.PreserveAspectFit
                asynchronous: true

                PinchHandler {
                    minimumScale: 1
                    maximumScale: 5
                }
                WheelHandler {
                    onWheel: event => picture.scale = Math.max(1, Math.min(5, picture.scale * (event.angleDelta.y > 0 ? 1.1 : 0.9)))
                }
                DragHandler {}
            }
        }
        ImageLoadError {
            objectName: "previewError"
            anchors.centerIn: parent
            width: parent.width - 48
            visible: !dialog.video && picture.status === Image.Error
            text: "Unable to load image"
        }

        Row {
            id: bar
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 22
            spacing: 10

            Text {
                objectName: "previewTitle"
                width: parent.width - 3 * 42 - 3 * 10
                anchors.verticalCenter: parent.verticalCenter
                text: SharedItems.displayTitle(dialog.item)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: "white"
                font: Theme.titleMedium
            }
            PreviewActionButton {
                objectName: "previewDownload"
                label: I18n.languageCode, qsTr("download")
                glyph: "download"
                onClicked: {
                    if (dialog.workspace)
                        dialog.workspace.downloadSharedItem(dialog.item);
                }
            }
            PreviewActionButton {
                objectName: "previewOpenExternally"
                label: I18n.languageCode, qsTr("open_externally")
                glyph: "media_open"
                onClicked: ExternalUrls.open(dialog.address)
            }
            PreviewActionButton {
                objectName: "previewClose"
                label: I18n.languageCode, qsTr("close")
                glyph: "close"
                onClicked: dialog.close()
            }
        }
    }
}
