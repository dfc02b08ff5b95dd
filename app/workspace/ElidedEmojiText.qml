import QtQuick
import Parlohaus.Core

// One line of a server or member text, cut with an ellipsis to the width,
// with its emoji in colour: the plain text is elided first and then shown
// through the emoji formatter (rich text cannot elide by itself).
Text {
    id: label

    property string plainText
    readonly property string shownPlainText: EmojiText.elided(plainText, font, width)

    textFormat: Text.RichText
    text: EmojiText.format(shownPlainText)
    maximumLineCount: 1
    wrapMode: Text.NoWrap
    color: Tones.title
}
