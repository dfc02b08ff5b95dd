/*
 * Turns raw message and notification text into plain text and detects web links in it. The
 * functions are independent and keep no state apart from regular expressions that are built once
 * on first use.
 */
#include "chat/model/MessageText.h"

#include <QRegularExpression>

#include <algorithm>

QString cleanMessageText(const QString &text)
{
    const auto isZeroWidth = [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x200B || u == 0x200C || u == 0x200D || u == 0xFEFF;
    };
    // Text without such characters takes the short way and skips the character by character copy.
    if (std::none_of(text.begin(), text.end(), isZeroWidth))
        return text.trimmed();
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x200B || u == 0x200C || u == 0x200D || u == 0xFEFF)
            continue;
        out.append(c);
    }
    // Trimming comes after the removal, since a zero-width character can hide blanks from it:
    // U+200B, blank, "hi" becomes "hi".
    return out.trimmed();
}

QString cleanMessageText(const std::optional<QString> &text)
{
    return text ? cleanMessageText(*text) : QString();
}

QString stripHtml(const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = html;
    // Tags go before the entities are decoded, so an escaped "&lt;b&gt;" survives as the visible
    // text "<b>". The blank put in keeps words apart: "a<br>b" becomes "a b".
    text.replace(tag, QStringLiteral(" "));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#039;"), QLatin1String("'"));
    text.replace(blanks, QStringLiteral(" "));
    return text.trimmed();
}

bool containsWebLink(const QString &text)
{
    static const QRegularExpression link(QStringLiteral("https?://[^\\s<>\")]+"));
    return text.contains(link);
}
