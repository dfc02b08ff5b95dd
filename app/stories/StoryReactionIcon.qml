import QtQuick
import Parlohaus.Core

// One reaction in the stories' views: the type's picture cut to a circle,
// or the reaction's emoji (also when the picture cannot be loaded).
Item {
    id: icon

    // The type's picture address (trimmed; empty: none).
    property string imageUrl
    property string emoji
    property real size: 22

    readonly property bool showsPicture: imageUrl !== "" && picture.status !== Image.Error && picture.status !== Image.Null

    width: size
    height: size

    Image {
        id: picture
        objectName: "reactionPicture"
        anchors.fill: parent
        visible: icon.showsPicture
        source: icon.imageUrl === "" ? "" : NetworkImages.circleSource(icon.imageUrl)
        sourceSize.width: Math.ceil(icon.size * 2)
        sourceSize.height: Math.ceil(icon.size * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    Text {
        objectName: "reactionGlyph"
        anchors.centerIn: parent
        visible: !icon.showsPicture
        width: icon.size
        height: icon.size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.RichText
        text: EmojiText.format(icon.emoji)
        font.pixelSize: Math.max(1, icon.size * 0.86)
        lineHeight: 1.0
    }
}
