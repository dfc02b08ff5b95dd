import QtQuick
import Parlohaus.Core

// A sticker: its picture fitted in 150 by 150 px (a sticker icon when it
// cannot be loaded) and its title under it.
Column {
    id: sticker
    objectName: "stickerBubble"

    property string url
    property string title
    property color tint: Tones.muted

    width: 170
    spacing: 6

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 150
        height: 150

        Image {
            id: picture
            objectName: "stickerImage"
            anchors.fill: parent
            source: NetworkImages.source(sticker.url)
            sourceSize.width: 300
            sourceSize.height: 300
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        WorkspaceIcon {
            anchors.centerIn: parent
            visible: picture.status === Image.Error || picture.status === Image.Null
            glyph: "sticker"
            size: 56
            color: sticker.tint
        }
    }

    Text {
        objectName: "stickerTitle"
        width: parent.width
        visible: sticker.title !== ""
        horizontalAlignment: Text.AlignHCenter
        text: sticker.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: sticker.tint
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySmall.pixelSize
        font.weight: Font.Bold
    }
}
