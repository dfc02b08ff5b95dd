import QtQuick
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.Workspace

// One reaction: the server's picture of its type, cut to a circle, or the
// emoji of its key (also when the picture cannot be loaded).
Item {
    id: icon

    // An empty type (key "") when none matches.
    property reactionType type
    // Overrides the type's key when not empty.
    property string key
    property real size: 22

    readonly property string imageUrl: icon.type.imageUrl.trim()
    readonly property bool showsPicture: icon.imageUrl !== "" && picture.status !== Image.Error && picture.status !== Image.Null

    width: icon.size
    height: icon.size

    Image {
        id: picture
        anchors.fill: parent
        visible: icon.showsPicture
        source: icon.imageUrl === "" ? "" : NetworkImages.circleSource(icon.imageUrl)
        sourceSize.width: Math.ceil(icon.size * 2)
        sourceSize.height: Math.ceil(icon.size * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    EmojiGlyph {
        anchors.centerIn: parent
        visible: !icon.showsPicture
        size: icon.size * 0.86
        emoji: BubbleRules.reactionEmoji(icon.key !== "" ? icon.key : icon.type.key)
    }
}
