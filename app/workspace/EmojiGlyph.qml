import QtQuick
import Parlohaus.Core

// One emoji, in colour, centred in its box; a thumbs up when none is given.
Text {
    id: glyph

    property string emoji
    property real size: 16

    width: glyph.size
    height: glyph.size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.RichText
    text: EmojiText.format(glyph.emoji === "" ? "👍" : glyph.emoji)
    font.pixelSize: glyph.size
    lineHeight: 1.0
}
