/*
 * Converts a message's text for display as HTML or for use as plain text. looksLikeHtml() picks
 * the path: text with a known tag is treated as markup, anything else as literal characters. For
 * display, literal text is escaped and then linked, line feeds become breaks, and
 * messageBodyRichText() sends the result through the sanitizer. The plain form strips the tags and
 * decodes the entities.
 */
#include "workspace/MessageBodyText.h"

#include "core/HtmlSanitizer.h"

#include <QRegularExpression>

#include <array>

namespace {

// The escaped forms of the characters that end a link.
constexpr std::array<QLatin1StringView, 4> linkStoppers{
    QLatin1StringView("&lt;"), QLatin1StringView("&gt;"), QLatin1StringView("&quot;"), QLatin1StringView("&#39;")};

// Works in one pass over the source, so the ampersands it writes are not escaped again.
QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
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
        default:
            out += c;
        }
    }
    return out;
}

// The escaped text with its web addresses made links.
QString linkify(const QString &escaped)
{
    // Expects escaped text: quotes in it are already entities, so an address can't close the href
    // attribute it is put into.
    static const QRegularExpression link(QStringLiteral("(https?://|www\\.)[^\\s<]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    out.reserve(escaped.size());
    qsizetype at = 0;
    while (true) {
        // Each round moves the start forward by at least one character, so the loop ends.
        const QRegularExpressionMatch m = link.match(escaped, at);
        if (!m.hasMatch())
            break;
        qsizetype end = m.capturedEnd();
        // The pattern runs on through escaped characters, so the match is cut at the earliest
        // stopper. For a match from 10 to 40 with stoppers at 30 and 25, the end becomes 25. An
        // escaped ampersand is no stopper, which keeps query strings whole.
        for (const QLatin1StringView stopper : linkStoppers) {
            const qsizetype found = escaped.indexOf(stopper, m.capturedStart());
            if (found >= 0 && found < end)
                end = found;
        }
        const QString shown = escaped.mid(m.capturedStart(), end - m.capturedStart());
        // An address without a scheme needs one in its target, or it would be taken as a relative
        // link. The shown text stays as typed.
        const QString target
            = shown.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ? QStringLiteral("https://") + shown : shown;
        out += QStringView(escaped).mid(at, m.capturedStart() - at);
        // Both values go into one arg() call, which fills the markers together. With chained
        // calls, a percent sequence inside the address could be taken for a marker.
        out += QStringLiteral("<a href=\"%1\">%2</a>").arg(target, shown);
        // What follows a cut link may hold another one.
        at = std::max(end, m.capturedStart() + 1);
    }
    out += QStringView(escaped).mid(at);
    return out;
}

// The common entities, each decoded once.
QString decodeEntities(const QString &text)
{
    static const std::array<std::pair<QLatin1StringView, QChar>, 6> entities{{
        {QLatin1StringView("&nbsp;"), QLatin1Char(' ')},
        {QLatin1StringView("&amp;"), QLatin1Char('&')},
        {QLatin1StringView("&lt;"), QLatin1Char('<')},
        {QLatin1StringView("&gt;"), QLatin1Char('>')},
        {QLatin1StringView("&quot;"), QLatin1Char('"')},
        {QLatin1StringView("&#39;"), QLatin1Char('\'')},
    }};
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype i = 0;
    while (i < view.size()) {
        bool decoded = false;
        if (view[i] == QLatin1Char('&')) {
            // Decoding goes on behind the entity, so its result is never decoded again: &amp;lt;
            // becomes &lt; and stays that way.
            for (const auto &[entity, character] : entities) {
                if (view.mid(i).startsWith(entity)) {
                    out += character;
                    i += entity.size();
                    decoded = true;
                    break;
                }
            }
        }
        // An ampersand that starts none of the listed entities is copied like any other character.
        if (!decoded)
            out += view[i++];
    }
    return out;
}

} // namespace

bool looksLikeHtml(const QString &text)
{
    // The word boundary keeps a short name from matching a longer one, such as b in body. Closing
    // tags alone don't count, and neither do tags missing from the list; such text is escaped and
    // shown as typed.
    static const QRegularExpression tag(
        QStringLiteral("<\\s*(a|p|div|span|br|strong|b|em|i|u|ul|ol|li|blockquote|code)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && tag.match(trimmed).hasMatch();
}

QString messageBodyHtml(const QString &text)
{
    // Escaping comes before linking, since the other order would escape the link tags as well.
    // Text that is already HTML gets neither step.
    QString html = looksLikeHtml(text) ? text : linkify(escapeText(text));
    html.replace(QLatin1Char('\n'), QLatin1String("<br />"));
    return html;
}

// messageBodyHtml() passes markup in the message through unchanged, so the sanitizer has to run
// last, over that markup and the added links alike.
QString messageBodyRichText(const QString &text)
{
    HtmlSanitizeOptions options;
    options.colourEmoji = true;
    return sanitizeHtml(messageBodyHtml(text), options);
}

QString messageBodyPlainText(const QString &text)
{
    if (!looksLikeHtml(text))
        return text;
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphEnd(QStringLiteral("</p\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyTag(QStringLiteral("<[^>]*>"));
    QString plain = text;
    // Breaks and paragraph ends become line feeds before the remaining tags are removed, or the
    // lines would run together. Two paragraphs, One and Two, give One, a line feed and Two; the
    // trim drops the last line feed.
    plain.replace(lineBreak, QStringLiteral("\n"));
    plain.replace(paragraphEnd, QStringLiteral("\n"));
    plain.remove(anyTag);
    // Decoded only after the tags are gone, so that escaped angle brackets the writer meant as
    // text aren't stripped as a tag.
    return decodeEntities(plain).trimmed();
}
