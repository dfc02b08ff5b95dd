// The allow-list sanitiser and the message body's display form over
// arbitrary text: the output never holds a tag or attribute outside the
// allow-list, every tag it opens is closed in order, and "<" and ">" appear
// only as parts of those tags.
#include "core/HtmlSanitizer.h"
#include "workspace/MessageBodyText.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *why, const QString &input, const QString &output)
{
    fprintf(stderr, "%s\ninput:  %s\noutput: %s\n", why, qPrintable(input), qPrintable(output));
    abort();
}

// A link target as the sanitiser writes it: an http, https or mailto
// address with nothing that could end the attribute.
bool safeTarget(QStringView value)
{
    if (value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('<')) || value.contains(QLatin1Char('>')))
        return false;
    return value.startsWith(QLatin1String("http://")) || value.startsWith(QLatin1String("https://"))
        || value.startsWith(QLatin1String("mailto:"));
}

void check(const QString &input, const QString &out)
{
    static const QString fontOpen = QStringLiteral("<font face=\"Noto Color Emoji\">");
    QStringList open;
    qsizetype i = 0;
    while (i < out.size()) {
        const QChar c = out[i];
        if (c == QLatin1Char('>'))
            fail("a bare '>'", input, out);
        if (c != QLatin1Char('<')) {
            ++i;
            continue;
        }
        const qsizetype end = out.indexOf(QLatin1Char('>'), i);
        if (end < 0)
            fail("a tag that does not end", input, out);
        const QStringView tag = QStringView(out).mid(i, end + 1 - i);
        if (tag.mid(1).contains(QLatin1Char('<')))
            fail("a '<' inside a tag", input, out);
        if (tag == fontOpen) {
            open.append(QStringLiteral("font"));
        } else if (tag == QLatin1String("<br />")) {
            // void
        } else if (tag.startsWith(QLatin1String("</"))) {
            const QString name = tag.mid(2, tag.size() - 3).toString();
            if (open.isEmpty() || open.last() != name)
                fail("an end tag out of order", input, out);
            open.removeLast();
        } else if (tag.startsWith(QLatin1String("<a href=\""))) {
            const QStringView value = tag.mid(9, tag.size() - 11);
            if (!tag.endsWith(QLatin1String("\">")) || !safeTarget(value))
                fail("a link outside the allowed schemes", input, out);
            open.append(QStringLiteral("a"));
        } else {
            const QString name = tag.mid(1, tag.size() - 2).toString();
            if (!allowedHtmlTags().contains(name) || name == QLatin1String("br"))
                fail("a tag or attribute outside the allow-list", input, out);
            open.append(name);
        }
        i = end + 1;
    }
    if (!open.isEmpty())
        fail("a tag left open", input, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the options; the rest is the text.
    const uint8_t flags = data[0];
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    HtmlSanitizeOptions options;
    options.colourEmoji = flags & 1;
    if (flags & 2)
        options.imageLinkLabel = QStringLiteral("Image");
    check(input, sanitizeHtml(input, options));
    check(input, messageBodyRichText(input));
    return 0;
}
