/*
 * Rebuilds HTML from an allow list in one pass over the input. Sanitizer::run sends each "<" to
 * markup() and each "&" to reference(), and collects everything else as escaped text. Text waits
 * in m_text until markup is written, so emoji wrapping sees whole stretches of text and does not
 * touch tags. Elements that are still open sit in m_open, which decides what an end tag closes and
 * what is closed at the end. Link and image addresses are decoded, checked by externalUrlFor and
 * escaped again before they are written.
 */
#include "core/HtmlSanitizer.h"

#include "core/EmojiText.h"
#include "core/ExternalUrl.h"

#include <QHash>
#include <QList>
#include <QUrl>

namespace {

// Elements dropped together with everything inside them.
bool dropsContent(const QString &name)
{
    return name == QLatin1String("script") || name == QLatin1String("style") || name == QLatin1String("head")
        || name == QLatin1String("title");
}

// A void element is written as a single tag and does not enter the list of open elements, so
// nothing waits for its end tag.
bool isVoid(const QString &name)
{
    return name == QLatin1String("br");
}

// Limited to ASCII because tag and entity names start with such a letter; QChar::isLetter would
// also take letters of other scripts.
bool isAsciiAlpha(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiAlpha(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isHtmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

// The value of a digit in base 10 or 16, or -1.
int digitValue(QChar c, int base)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// A code point a character reference may name.
bool isValidReference(qint64 codePoint)
{
    // Zero and the surrogate range D800 to DFFF are excluded because they name no character that
    // can stand in text.
    return codePoint > 0 && codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
}

// A character reference at `at` ("&" first): its length and, for numeric
// ones, the code point (-1 when out of range). Zero length when none starts
// there. `lenient` also takes numeric references without the ";", as
// browsers do in attribute values.
struct Reference
{
    // Counted from the "&" up to and including the ";" when there is one, so the caller can add it
    // to its position.
    qsizetype length = 0;
    bool numeric = false;
    qint64 codePoint = -1;
    QString name;
};

Reference referenceAt(QStringView text, qsizetype at, bool lenient)
{
    Reference ref;
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == QLatin1Char('#')) {
        ++i;
        const bool hex = i < text.size() && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'));
        if (hex)
            ++i;
        const qsizetype digitsFrom = i;
        qint64 value = 0;
        while (i < text.size()) {
            const int digit = digitValue(text[i], hex ? 16 : 10);
            if (digit < 0)
                break;
            // Once the value has passed the largest code point it stops growing, so a long row of
            // digits cannot overflow. The digits are still consumed, and the reference is then
            // reported as out of range.
            if (value <= 0x10FFFF)
                value = value * (hex ? 16 : 10) + digit;
            ++i;
        }
        // "&#" or "&#x" without a digit is no reference; the length stays zero.
        if (i == digitsFrom)
            return ref;
        const bool closed = i < text.size() && text[i] == QLatin1Char(';');
        if (!closed && !lenient)
            return ref;
        // For "&#65;" at 0 the digits end at index 4, so the length is 5 and the code point 65.
        // Without the ";" the length is 4, and just in lenient mode.
        ref.length = (closed ? i + 1 : i) - at;
        ref.numeric = true;
        ref.codePoint = isValidReference(value) ? value : -1;
        return ref;
    }
    const qsizetype nameFrom = i;
    // The name is cut off at 32 characters. A longer one does not reach its ";" and is treated as
    // text, which keeps this scan short.
    while (i < text.size() && isAsciiAlnum(text[i]) && i - nameFrom < 32)
        ++i;
    // A named reference needs its ";" even in lenient mode.
    if (i == nameFrom || !isAsciiAlpha(text[nameFrom]) || i >= text.size() || text[i] != QLatin1Char(';'))
        return ref;
    ref.length = i + 1 - at;
    ref.name = text.mid(nameFrom, i - nameFrom).toString();
    return ref;
}

// The named references an attribute value is decoded with before its
// address is checked; any other name stays as written (and then does not
// make a valid scheme).
QString namedCharacter(const QString &name)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QString(QChar(0xA0))},
        {QStringLiteral("colon"), QStringLiteral(":")},
        {QStringLiteral("sol"), QStringLiteral("/")},
        {QStringLiteral("Tab"), QStringLiteral("\t")},
        {QStringLiteral("NewLine"), QStringLiteral("\n")},
    };
    return names.value(name);
}

// Decodes in a single pass and does not look at its own output again: "&amp;#58;" becomes "&#58;",
// not ":".
QString decodeAttribute(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        if (value[i] == QLatin1Char('&')) {
            const Reference ref = referenceAt(value, i, true);
            if (ref.length > 0) {
                if (ref.numeric) {
                    // An out-of-range number becomes the replacement character U+FFFD instead of
                    // disappearing, so the characters around it do not join up.
                    const char32_t c = ref.codePoint > 0 ? char32_t(ref.codePoint) : char32_t(0xFFFD);
                    out += QString::fromUcs4(&c, 1);
                } else {
                    const QString decoded = namedCharacter(ref.name);
                    // An unknown name comes back empty from the table, and the reference is then
                    // copied as written.
                    out += decoded.isEmpty() ? value.mid(i, ref.length).toString() : decoded;
                }
                i += ref.length;
                continue;
            }
        }
        out += value[i];
        ++i;
    }
    return out;
}

QString escapeAttribute(const QString &value)
{
    QString out = value;
    // The "&" has to go first; otherwise the "&" of the "&quot;" and "&lt;" added below would be
    // escaped a second time.
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

struct Attribute
{
    QString name;
    QString value; // raw, as written
};

// One tag read from the input.
struct Tag
{
    QString name; // lower case
    bool closing = false;
    QList<Attribute> attributes;
    qsizetype end = 0; // index just past ">"

    // The first of several attributes with the same name wins. The wanted name must be lower case,
    // as readTag stores it. A missing attribute gives a null string.
    QString attribute(const QString &wanted) const
    {
        for (const Attribute &a : attributes)
            if (a.name == wanted)
                return a.value;
        return QString();
    }
};

// What starts at a "<".
enum class TagRead {
    tag, // a whole start or end tag
    text, // no tag starts here: the "<" is text
    unfinished, // a tag that the input ends inside
};

// Reads a start or end tag at `at` ("<" first).
TagRead readTag(QStringView in, qsizetype at, Tag &tag)
{
    qsizetype i = at + 1;
    if (i < in.size() && in[i] == QLatin1Char('/')) {
        tag.closing = true;
        ++i;
    }
    // A letter must follow "<" or "</". In "a < b" the next character is a space, so the "<" stays
    // text.
    if (i >= in.size() || !isAsciiAlpha(in[i]))
        return TagRead::text;
    const qsizetype nameFrom = i;
    while (i < in.size() && !isHtmlSpace(in[i]) && in[i] != QLatin1Char('/') && in[i] != QLatin1Char('>'))
        ++i;
    tag.name = in.mid(nameFrom, i - nameFrom).toString().toLower();
    while (i < in.size()) {
        // Slashes count as separators here, so "<br/>" reaches its ">" with no attribute.
        while (i < in.size() && (isHtmlSpace(in[i]) || in[i] == QLatin1Char('/')))
            ++i;
        if (i >= in.size())
            return TagRead::unfinished;
        if (in[i] == QLatin1Char('>')) {
            tag.end = i + 1;
            return TagRead::tag;
        }
        const qsizetype attrFrom = i;
        while (i < in.size() && !isHtmlSpace(in[i]) && in[i] != QLatin1Char('/') && in[i] != QLatin1Char('>')
            && in[i] != QLatin1Char('=')) {
            ++i;
        }
        Attribute attribute;
        // The scan above stops without moving just at a "=". The minimum of one character makes
        // that "=" the name, and the step below moves past it, so the loop advances in each round.
        attribute.name = in.mid(attrFrom, std::max<qsizetype>(1, i - attrFrom)).toString().toLower();
        if (i == attrFrom)
            ++i; // a stray "=": skip it
        while (i < in.size() && isHtmlSpace(in[i]))
            ++i;
        if (i < in.size() && in[i] == QLatin1Char('=')) {
            ++i;
            while (i < in.size() && isHtmlSpace(in[i]))
                ++i;
            if (i < in.size() && (in[i] == QLatin1Char('"') || in[i] == QLatin1Char('\''))) {
                // Inside quotes a ">" or the other kind of quote belongs to the value; just the
                // same quote ends it.
                const QChar quote = in[i];
                const qsizetype valueFrom = ++i;
                while (i < in.size() && in[i] != quote)
                    ++i;
                if (i >= in.size())
                    return TagRead::unfinished;
                attribute.value = in.mid(valueFrom, i - valueFrom).toString();
                ++i;
            } else {
                const qsizetype valueFrom = i;
                while (i < in.size() && !isHtmlSpace(in[i]) && in[i] != QLatin1Char('>'))
                    ++i;
                attribute.value = in.mid(valueFrom, i - valueFrom).toString();
            }
        }
        // Attributes of an end tag are parsed to find its ">" but are not kept.
        if (!tag.closing)
            tag.attributes.append(attribute);
    }
    return TagRead::unfinished;
}

// Where the content of a dropped element ends: just past its end tag, or
// the end of the input.
qsizetype skipElement(QStringView in, qsizetype from, const QString &name)
{
    // The content is not parsed as markup, so tags and comments inside a script or style are
    // passed over as plain characters.
    const QString endTag = QStringLiteral("</") + name;
    qsizetype i = from;
    while (true) {
        const qsizetype found = in.indexOf(endTag, i, Qt::CaseInsensitive);
        if (found < 0)
            return in.size();
        const qsizetype after = found + endTag.size();
        if (after >= in.size())
            return in.size();
        const QChar next = in[after];
        // The name must end here: "</scripts>" does not close a script, and the search goes on
        // behind the match.
        if (isHtmlSpace(next) || next == QLatin1Char('>') || next == QLatin1Char('/')) {
            const qsizetype close = in.indexOf(QLatin1Char('>'), after);
            return close < 0 ? in.size() : close + 1;
        }
        i = after;
    }
}

// Holds the state of one pass: the input, the finished output, the waiting text and the open
// elements. Each handler takes the index of its first character and returns the index where run()
// goes on, which is always further along.
class Sanitizer
{
public:
    // Keeps a view of the input and a reference to the options; both must outlive run().
    Sanitizer(QStringView in, const HtmlSanitizeOptions &options) : m_in(in), m_options(options) { }

    QString run()
    {
        m_out.reserve(m_in.size());
        qsizetype i = 0;
        while (i < m_in.size()) {
            const QChar c = m_in[i];
            if (c == QLatin1Char('<')) {
                i = markup(i);
            } else if (c == QLatin1Char('&')) {
                i = reference(i);
            } else {
                // A stray ">" is escaped and a null character is dropped. Quotes stay as they are,
                // since this text does not go into an attribute.
                if (c == QLatin1Char('>'))
                    m_text += QLatin1String("&gt;");
                else if (c != QChar(0))
                    m_text += c;
                ++i;
            }
        }
        // Elements the input left open are closed innermost first. The flush afterwards writes
        // text that follows the last tag.
        while (!m_open.isEmpty())
            closeTop();
        flushText();
        return m_out;
    }

private:
    qsizetype markup(qsizetype at)
    {
        const QStringView rest = m_in.mid(at);
        // Tested before the general "<!" below, because a comment may contain ">" and ends at
        // "-->". Without an end the rest of the input is dropped.
        if (rest.startsWith(QLatin1String("<!--"))) {
            const qsizetype end = m_in.indexOf(QLatin1String("-->"), at + 4);
            return end < 0 ? m_in.size() : end + 3;
        }
        if (rest.startsWith(QLatin1String("<!")) || rest.startsWith(QLatin1String("<?"))) {
            const qsizetype end = m_in.indexOf(QLatin1Char('>'), at + 2);
            return end < 0 ? m_in.size() : end + 1;
        }
        Tag tag;
        switch (readTag(m_in, at, tag)) {
        case TagRead::text:
            m_text += QLatin1String("&lt;");
            return at + 1;
        case TagRead::unfinished:
            // As a browser does: a tag the input ends inside is dropped with
            // the rest (reading it again from each later "<" would take
            // quadratic time on hostile input).
            return m_in.size();
        case TagRead::tag:
            break;
        }
        if (tag.closing)
            endTag(tag.name);
        else if (dropsContent(tag.name))
            return skipElement(m_in, tag.end, tag.name);
        else
            startTag(tag);
        return tag.end;
    }

    qsizetype reference(qsizetype at)
    {
        // Strict reading: "&#65" without its ";" is text and comes out as "&amp;#65".
        const Reference ref = referenceAt(m_in, at, false);
        if (ref.length == 0) {
            m_text += QLatin1String("&amp;");
            return at + 1;
        }
        if (ref.numeric && ref.codePoint < 0)
            m_text += QLatin1String("&#xFFFD;");
        else
            m_text += m_in.mid(at, ref.length);
        return at + ref.length;
    }

    void startTag(const Tag &tag)
    {
        // Images come before the allow list, which has no "img": they are turned into links or
        // dropped.
        if (tag.name == QLatin1String("img")) {
            imageLink(tag);
            return;
        }
        if (!allowedHtmlTags().contains(tag.name))
            return;
        // Comes before the depth limit, so a line break is kept at any depth.
        if (isVoid(tag.name)) {
            emitMarkup(QStringLiteral("<%1 />").arg(tag.name));
            return;
        }
        // Deeper nesting only keeps the text: the open list stays short, so
        // hostile input cannot make each end tag a long search.
        if (m_open.size() >= maxDepth)
            return;
        // The tag is rebuilt from its name, so attributes of the input are left behind unless they
        // are added here.
        QString open = QLatin1Char('<') + tag.name;
        if (tag.name == QLatin1String("a")) {
            // Links do not nest: a new one ends the one still open.
            if (m_open.contains(QLatin1String("a")))
                endTag(QStringLiteral("a"));
            // A link without a safe target is no link: its text stays as text.
            const QString target = safeLinkTarget(tag.attribute(QStringLiteral("href")));
            if (target.isEmpty())
                return;
            open += QStringLiteral(" href=\"%1\"").arg(escapeAttribute(target));
        }
        emitMarkup(open + QLatin1Char('>'));
        m_open.append(tag.name);
    }

    void endTag(const QString &name)
    {
        // An end tag without an open element is ignored. The check also guarantees that the loop
        // below finds the name before the list runs empty.
        if (!m_open.contains(name))
            return;
        // With p, b and i open, "</b>" closes i and then b. A later "</i>" finds nothing open and
        // is ignored, so the output stays properly nested.
        while (m_open.last() != name)
            closeTop();
        closeTop();
    }

    // Needs at least one open element, because takeLast() must not be called on an empty list.
    void closeTop() { emitMarkup(QStringLiteral("</%1>").arg(m_open.takeLast())); }

    void imageLink(const Tag &tag)
    {
        if (m_options.imageLinkLabel.isEmpty())
            return;
        const QString target = safeLinkTarget(tag.attribute(QStringLiteral("src")));
        // safeLinkTarget also accepts mailto, which cannot be the source of an image.
        if (target.isEmpty() || target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            return;
        // Decoded first and escaped again below, so an alt of "A &amp; B" is not escaped twice.
        // Line breaks and repeated spaces become one space.
        QString label = decodeAttribute(tag.attribute(QStringLiteral("alt"))).simplified();
        if (label.isEmpty())
            label = m_options.imageLinkLabel;
        // Inside a link the label joins that link's text.
        const bool inLink = m_open.contains(QLatin1String("a"));
        // This link is closed a few lines below, so it does not enter m_open.
        if (!inLink)
            emitMarkup(QStringLiteral("<a href=\"%1\">").arg(escapeAttribute(target)));
        m_text += label.toHtmlEscaped();
        if (!inLink)
            emitMarkup(QStringLiteral("</a>"));
    }

    void emitMarkup(const QString &markup)
    {
        // The waiting text comes before this tag in the input, so it must be written first.
        flushText();
        m_out += markup;
    }

    void flushText()
    {
        if (m_text.isEmpty())
            return;
        // Wrapping works on text alone; the font tags it adds open and close within this piece and
        // cannot cross another element.
        m_out += m_options.colourEmoji ? wrapEmojiRuns(m_text) : m_text;
        m_text.clear();
    }

    static constexpr qsizetype maxDepth = 64;

    QStringView m_in;
    const HtmlSanitizeOptions &m_options;
    QString m_out;
    QString m_text; // escaped text waiting to be written
    QStringList m_open; // allowed elements still open, outermost first
};

} // namespace

// The names are lower case because readTag lowers the names that are compared with them.
const QStringList &allowedHtmlTags()
{
    static const QStringList tags{QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("div"),
        QStringLiteral("span"), QStringLiteral("br"), QStringLiteral("strong"), QStringLiteral("b"),
        QStringLiteral("em"), QStringLiteral("i"), QStringLiteral("u"), QStringLiteral("ul"), QStringLiteral("ol"),
        QStringLiteral("li"), QStringLiteral("blockquote"), QStringLiteral("code")};
    return tags;
}

QString safeLinkTarget(const QString &attributeValue)
{
    const QUrl url = externalUrlFor(decodeAttribute(attributeValue), ExternalUrlScope::webAndMail);
    // The encoded form is plain ASCII, so reading it as Latin-1 loses nothing.
    return url.isEmpty() ? QString() : QString::fromLatin1(url.toEncoded());
}

QString sanitizeHtml(const QString &html, const HtmlSanitizeOptions &options)
{
    return Sanitizer(html, options).run();
}

// Call this after sanitizeHtml, which would drop the style element again. The colour is written as
// #rrggbb, so its alpha is left out.
QString withLinkColour(const QString &html, const QColor &link)
{
    return QStringLiteral("<style>a { color: %1; }</style>").arg(link.name(QColor::HexRgb)) + html;
}
