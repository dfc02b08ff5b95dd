import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core

// The caption above a sign-in field.
Label {
    id: label

    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.text
    font.family: Theme.bodyMedium.family
    font.pixelSize: Theme.bodyMedium.pixelSize > 0 ? Theme.bodyMedium.pixelSize : 14
    font.weight: Font.Medium
}
