import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// A sticker picture through the image cache (SVG stickers too, drawn as
// pictures); the fallback icon shows until it is ready, when it fails, and
// for an address that is not http or https.
Item {
    id: sticker

    property string url
    property color fallbackColor: Tones.muted
    property real fallbackSize: 24
    readonly property string source: NetworkImages.source(url.trim())

    Image {
        id: picture
        objectName: "stickerPicture"
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        smooth: true
        mipmap: true
        source: sticker.source
    }
    WorkspaceIcon {
        objectName: "stickerFallback"
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        glyph: "sticker"
        size: sticker.fallbackSize
        color: sticker.fallbackColor
    }
}
