import QtQuick
import Parlohaus.Core

// One line of a server or member text, cut with an ellipsis to the width,
// with its emoji in colour. A text that shows the same either way is plain
// text that elides by itself; one with emoji is elided first and then shown
// through the emoji formatter as rich text (which cannot elide by itself).
Text {
    id: label

    property string plainText
    readonly property bool rich: EmojiText.needsRichText(plainText)

    textFormat: rich ? Text.RichText : Text.PlainText
    text: rich ? EmojiText.format(EmojiText.elided(plainText, font, width)) : plainText
    elide: rich ? Text.ElideNone : Text.ElideRight
    maximumLineCount: 1
    wrapMode: Text.NoWrap
    color: Tones.title
}
