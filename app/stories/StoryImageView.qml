import QtQuick
import Parlohaus.Core
import Parlohaus.Stories

// A story photo fitted inside the viewer's box without cropping, centred on
// black; a picture icon and "Story media is unavailable" when it cannot be
// loaded. The picture is decoded at the size it is shown.
Item {
    id: root
    objectName: "storyImage"

    property string url

    Image {
        id: picture
        objectName: "storyPicture"
        anchors.fill: parent
        source: NetworkImages.source(root.url)
        sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
    Column {
        objectName: "storyMediaUnavailable"
        anchors.centerIn: parent
        spacing: 10
        visible: picture.status === Image.Error || picture.status === Image.Null

        StoryIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: "photo"
            size: 48
            color: Qt.rgba(1, 1, 1, 0.7)
        }
        Text {
            text: "Story media is unavailable"
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.8)
            font: Theme.bodyMedium
        }
    }
}
