#include "core/EmojiText.h"

#include <QFontMetricsF>
#include <QStringView>

#include <algorithm>

namespace {

constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t variationSelector16 = 0xFE0F;
constexpr char32_t combiningKeycap = 0x20E3;

// Pictographs that are emoji on their own.
bool isEmojiBase(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) // pictographs, emoticons, transport, flags, supplemental
        || (c >= 0x2600 && c <= 0x27BF) // miscellaneous symbols and dingbats
        || (c >= 0x2B05 && c <= 0x2B07) || c == 0x2B1B || c == 0x2B1C || c == 0x2B50 || c == 0x2B55 || c == 0x231A
        || c == 0x231B || c == 0x2328 || c == 0x23CF || (c >= 0x23E9 && c <= 0x23F3) || (c >= 0x23F8 && c <= 0x23FA)
        || c == 0x24C2 || c == 0x25AA || c == 0x25AB || c == 0x25B6 || c == 0x25C0 || (c >= 0x25FB && c <= 0x25FE)
        || c == 0x2934 || c == 0x2935 || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299 || c == 0x203C
        || c == 0x2049 || c == 0x2139 || (c >= 0x2194 && c <= 0x2199) || c == 0x21A9 || c == 0x21AA;
}

// Characters that are emoji only when a presentation selector or keycap follows.
bool isEmojiWhenSelected(char32_t c)
{
    return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == 0x00A9 || c == 0x00AE || c == 0x2122;
}

// Marks that continue a run once it has started.
bool continuesEmoji(char32_t c)
{
    return c == zeroWidthJoiner || c == variationSelector16 || c == combiningKeycap
        || (c >= 0x1F3FB && c <= 0x1F3FF) // skin tones
        || (c >= 0xE0020 && c <= 0xE007F); // tag sequences (subdivision flags)
}

void appendEscaped(QString &out, char32_t c)
{
    switch (c) {
    case '&':
        out += QLatin1String("&amp;");
        break;
    case '<':
        out += QLatin1String("&lt;");
        break;
    case '>':
        out += QLatin1String("&gt;");
        break;
    case '"':
        out += QLatin1String("&quot;");
        break;
    case '\'':
        out += QLatin1String("&#39;");
        break;
    case '\n':
        out += QLatin1String("<br>");
        break;
    case '\r':
        break;
    default:
        out += QString::fromUcs4(&c, 1);
    }
}

} // namespace

bool isEmojiCodePoint(char32_t codePoint)
{
    return isEmojiBase(codePoint) || continuesEmoji(codePoint);
}

namespace {

// Walks the code points of a text and wraps each run of emoji in the colour
// emoji font; `append` writes one code point.
template<typename Append>
QString wrapRuns(QStringView text, Append append)
{
    const QList<uint> points = text.toUcs4();
    QString out;
    out.reserve(text.size() + 16);
    bool inRun = false;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        const char32_t next = i + 1 < points.size() ? points[i + 1] : 0;
        bool emoji = false;
        if (isEmojiBase(c))
            emoji = true;
        else if (isEmojiWhenSelected(c))
            emoji = next == variationSelector16 || next == combiningKeycap;
        else if (inRun && continuesEmoji(c))
            emoji = true;
        if (emoji && !inRun)
            out += QLatin1String("<font face=\"Noto Color Emoji\">");
        else if (!emoji && inRun)
            out += QLatin1String("</font>");
        inRun = emoji;
        append(out, c);
    }
    if (inRun)
        out += QLatin1String("</font>");
    return out;
}

} // namespace

QString emojiStyledText(const QString &text)
{
    return wrapRuns(text, appendEscaped);
}

QString wrapEmojiRuns(QStringView html)
{
    return wrapRuns(html, [](QString &out, char32_t c) { out += QString::fromUcs4(&c, 1); });
}

QString EmojiTextFormatter::elided(const QString &text, const QFont &font, qreal width) const
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max<qreal>(0, width));
}
