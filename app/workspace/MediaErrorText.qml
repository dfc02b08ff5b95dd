import QtQuick
import Parlohaus.Core

// What a full-window picture or video shows when it cannot be loaded or
// played: the text, white and bold, in the middle.
Text {
    objectName: "mediaErrorText"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: "white"
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodyLarge.pixelSize
    font.weight: Font.Bold
}
