/*
 * Checks sanitizeHtml by comparing its output with an exact string, and checks which addresses
 * openExternalUrl and ExternalUrls hand to an installed opener. A slot ending in _data fills a
 * table, and Qt Test then runs the slot of the same name without that ending once per row, where
 * QFETCH reads the columns by name. Exact sanitiser comparisons mostly go through plain(), while
 * two tests run with the default options. The address tests swap in a recording opener through
 * setExternalUrlOpener, which returns the former one so that it can be put back.
 */
#include "core/HtmlSanitizer.h"
#include "core/ExternalUrl.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

// The allow-list sanitiser against hostile and untidy HTML, and the rule for
// which addresses may leave the app.
class HtmlSanitizerTest : public QObject
{
    Q_OBJECT

    static HtmlSanitizeOptions plain()
    {
        // With the emoji font off, expected strings need no font tags; emojiRunsInTheColourFont
        // covers that wrapping with the defaults. The image label also stays at its default here,
        // and with that an img tag simply vanishes, as the "image dropped" row expects.
        HtmlSanitizeOptions options;
        options.colourEmoji = false;
        return options;
    }

private slots:
    void sanitize_data()
    {
        // Rows hold the exact output, so blanks, quote style and letter case count as well. Qt
        // Test turns a plain literal streamed into a row into a QString, so both columns must be
        // declared with that type.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");

        // Kept markup.
        QTest::newRow("plain text") << "Hello there"
                                    << "Hello there";
        QTest::newRow("allowed tags") << "<p>Hi <b>you</b>, <em>see</em> <code>x</code></p>"
                                      << "<p>Hi <b>you</b>, <em>see</em> <code>x</code></p>";
        QTest::newRow("lists and quotes") << "<ul><li>a</li></ul><ol><li>b</li></ol><blockquote>q</blockquote>"
                                          << "<ul><li>a</li></ul><ol><li>b</li></ol><blockquote>q</blockquote>";
        // Tag names have to come out in lower case, so that a later check against a lower-case
        // list cannot be passed by by changing capitals.
        QTest::newRow("uppercase tags") << "<P>Hi <B>x</B><BR></P>"
                                        << "<p>Hi <b>x</b><br /></p>";
        // Three spellings of the same empty tag lead to one output form, with a blank before the
        // slash.
        QTest::newRow("line breaks") << "a<br>b<br/>c<BR />d"
                                     << "a<br />b<br />c<br />d";

        // Attributes.
        QTest::newRow("style, class and handlers dropped")
            << "<p style=\"background:url(https://t.test/x)\" class=\"c\" onclick=\"evil()\" ONMOUSEOVER=x>t</p>"
            << "<p>t</p>";
        // A quoted value has to be read as one unit. A scan that stopped at the first greater-than
        // sign would end the p tag inside the title and let alert(1) through as text.
        QTest::newRow("attribute holding a tag") << "<p title=\"<script>alert(1)</script>\">x</p>"
                                                 << "<p>x</p>";
        // The ampersand in the query stays escaped on output, so a renderer that decodes the
        // attribute still sees the two parameters b and c.
        QTest::newRow("https link kept, other attributes dropped")
            << "<a href=\"https://example.org/a?b=1&amp;c=2\" target=\"_blank\" onclick=\"x()\">x</a>"
            << "<a href=\"https://example.org/a?b=1&amp;c=2\">x</a>";
        // The value comes in without quotes and goes out with them, so the output has one
        // attribute form whatever the input used.
        QTest::newRow("http link, unquoted") << "<a href=http://x.test/a>x</a>"
                                             << "<a href=\"http://x.test/a\">x</a>";
        // Scheme and host come out in lower case, but the capital P of the path stays, because a
        // path can be case-sensitive.
        QTest::newRow("uppercase link") << "<A HREF='HTTPS://X.TEST/Path'>x</A>"
                                        << "<a href=\"https://x.test/Path\">x</a>";
        QTest::newRow("mailto kept") << "<a href=\"mailto:help@x.test\">m</a>"
                                     << "<a href=\"mailto:help@x.test\">m</a>";
        QTest::newRow("blanks around an address") << "<a href=\"  https://x.test/  \">x</a>"
                                                  << "<a href=\"https://x.test/\">x</a>";
        // The single-quoted value carries a double quote. Written back into a double-quoted href
        // it would end the value early and begin a new attribute, so the link is refused and just
        // its text stays.
        QTest::newRow("quote inside an address") << "<a href='https://x.test/\"onmouseover=\"x'>x</a>"
                                                 << "x";

        // Addresses that are refused: the link is no link, its text stays.
        QTest::newRow("javascript link") << "<a href=\"javascript:alert(1)\">x</a>"
                                         << "x";
        QTest::newRow("javascript in capitals") << "<a href=\"JavaScript:alert(1)\">x</a>"
                                                << "x";
        // Character 106 is the letter j. The address has to be decoded before its scheme is
        // judged, since the raw text does not begin with the word javascript.
        QTest::newRow("entity-encoded javascript") << "<a href=\"&#106;avascript:alert(1)\">x</a>"
                                                   << "x";
        // Hex 6A and 61 are j and a. Neither reference has a semicolon: the first number ends at
        // the next ampersand, the second at the v, which is no hex digit.
        QTest::newRow("hex entity, no semicolon") << "<a href=\"&#x6A&#x61vascript:alert(1)\">x</a>"
                                                  << "x";
        // Here the colon itself is an entity, so the raw address has no scheme separator at all
        // until it is decoded.
        QTest::newRow("named colon entity") << "<a href=\"javascript&colon;alert(1)\">x</a>"
                                            << "x";
        // Character 9 is a tab. Browsers drop tabs from addresses, which would join java and
        // script into a working scheme again.
        QTest::newRow("tab inside the scheme") << "<a href=\"java&#x09;script:alert(1)\">x</a>"
                                               << "x";
        QTest::newRow("data link") << "<a href=\"data:text/html;base64,PHNjcmlwdD4=\">x</a>"
                                   << "x";
        QTest::newRow("vbscript and file") << "<a href=\"vbscript:x\">a</a><a href=\"file:///etc/passwd\">b</a>"
                                           << "ab";
        // An accepted scheme is not enough. Without the double slash, foo is a path and the host
        // is empty.
        QTest::newRow("http without host") << "<a href=\"http:foo\">x</a>"
                                           << "x";
        // An address without scheme and host names no site, so there is nothing to open.
        QTest::newRow("relative address") << "<a href=\"/settings\">x</a>"
                                          << "x";
        QTest::newRow("empty mailto") << "<a href=\"mailto:\">x</a>"
                                      << "x";

        // Elements that go, with or without their content.
        QTest::newRow("script with its content") << "a<script>alert('</p>')</script>b"
                                                 << "ab";
        // The end tag has to be found in capitals and with a blank before its closing sign. If it
        // were missed, the script would count as never closed and swallow the b, as in the next
        // row.
        QTest::newRow("script in capitals, spaced end tag") << "a<SCRIPT type=x>alert(1)</SCRIPT >b"
                                                            << "ab";
        QTest::newRow("script never closed") << "a<script>alert(1)"
                                             << "a";
        QTest::newRow("style") << "<style>p{color:red}</style>x"
                               << "x";
        // The text of head goes with its element, while html and body lose just their tags. That
        // is why T disappears and x stays.
        QTest::newRow("head and title") << "<html><head><title>T</title></head><body>x</body></html>"
                                        << "x";
        // Dropping svg must not switch off the rule for script inside it: alert(1) goes with its
        // element, and the t of the text element stays.
        QTest::newRow("script inside svg") << "<svg><script>alert(1)</script><text>t</text></svg>"
                                           << "t";
        QTest::newRow("image dropped") << "a<img src=\"https://x.test/y.png\" onerror=\"alert(1)\">b"
                                       << "ab";
        // iframe and form are not treated like script: the tags go, and the f between the form
        // tags is kept.
        QTest::newRow("frames and forms lose their tags") << "<iframe src=\"https://e.test\"></iframe><form>f</form>x"
                                                          << "fx";
        QTest::newRow("unknown nested tags keep their text")
            << "<section><article><font color=red>t</font></article></section>"
            << "t";
        // A comment runs to its own end mark, and the script tags within it are not read as
        // markup.
        QTest::newRow("comment") << "a<!-- <script>x</script> -->b"
                                 << "ab";
        QTest::newRow("comment never closed") << "a<!-- b"
                                              << "a";
        QTest::newRow("declaration and instruction") << "<!DOCTYPE html><?xml version=\"1.0\"?>x"
                                                     << "x";

        // Text.
        QTest::newRow("stray less-than") << "if a < b then c"
                                         << "if a &lt; b then c";
        // A less-than sign begins a tag only if something that can start one follows. Before a
        // digit, or as the last character of the input, it is text and gets escaped.
        QTest::newRow("less-than before a digit") << "a<3 and <"
                                                  << "a&lt;3 and &lt;";
        // A tag without an end takes the rest of the input with it. The blank after x survives, so
        // the output is not trimmed.
        QTest::newRow("tag never closed") << "x <p class=\"y"
                                          << "x ";
        // The quote opened in title is never closed, so both greater-than signs after it belong to
        // the value and the b tag has no end. What stays is the text before it.
        QTest::newRow("quote never closed") << "x <b title='y>z</b> w"
                                            << "x ";
        QTest::newRow("greater-than") << "a > b"
                                      << "a &gt; b";
        // None of these is a character reference: an ampersand alone, one without a name, a number
        // without digits and a hex number made of Z. The ampersand is escaped and what follows it
        // stays as typed.
        QTest::newRow("stray ampersand") << "Tom & Jerry &; &#; &#xZ;"
                                         << "Tom &amp; Jerry &amp;; &amp;#; &amp;#xZ;";
        // Valid references pass through as written. They are neither escaped a second time nor
        // turned into their characters.
        QTest::newRow("entities kept") << "&lt;b&gt; &amp; &nbsp; &#169; &#x1F600; &eacute;"
                                       << "&lt;b&gt; &amp; &nbsp; &#169; &#x1F600; &eacute;";
        // Zero, the surrogate half D800 and 99999999, which lies beyond the last code point
        // 10FFFF, stand for no character. Each is replaced by FFFD, the replacement character.
        QTest::newRow("invalid references replaced") << "&#0;&#xD800;&#99999999;"
                                                     << "&#xFFFD;&#xFFFD;&#xFFFD;";

        // Well-formed output.
        QTest::newRow("unclosed tags closed") << "<b><i>x"
                                              << "<b><i>x</i></b>";
        // Closing b while i is still open closes i first. The later end tag of i then has no open
        // partner and is dropped, which leaves y as plain text.
        QTest::newRow("misnested tags") << "<b><i>x</b>y</i>"
                                        << "<b><i>x</i></b>y";
        QTest::newRow("stray end tags") << "x</p></div></a>"
                                        << "x";
        // The second link closes the first before it opens. The first end tag in the input then
        // closes the second link, and the last one is stray.
        QTest::newRow("links do not nest") << "<a href=\"https://a.test\">1<a href=\"https://b.test\">2</a></a>"
                                           << "<a href=\"https://a.test\">1</a><a href=\"https://b.test\">2</a>";
    }

    void sanitize()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeHtml(html, plain()), expected);
    }

    // Whatever goes in, no tag or attribute outside the allow-list comes out.
    void outputStaysInsideTheAllowList()
    {
        // Just the shape of the output is checked for these, so an input can be added without
        // working out its exact result.
        const QStringList hostile{
            "<img src=x onerror=alert(1)//>",
            "<a href=\"https://x.test\" onmouseover=\"alert(1)\">x</a>",
            "<<script>script>alert(1)<</script>/script>",
            "<scr<script>ipt>alert(1)</script>",
            "<a href=\"https://x.test\"style=\"x\">y</a>",
            "<p/onclick=alert(1)>x</p>",
            "<div><p><span><b><i><u><strong><em><code><blockquote><ul><li><ol><li>deep",
            "<a\thref=\"javascript:x\">t</a><a\nhref=https://ok.test>u</a>",
            "<object data=\"file:///x\"><embed src=x></object><link rel=stylesheet href=//e.test/x.css>",
            "<table background=\"https://t.test/p.png\"><tr><td>cell</td></tr></table>",
        };
        // Captures the slash of an end tag, the name up to a blank, slash or greater-than sign,
        // and whatever is left as attributes. Less-than signs in text are expected to be escaped,
        // so a match in the output is a tag.
        static const QRegularExpression tag(QStringLiteral("<(/?)([a-zA-Z][^\\s/>]*)([^>]*)>"));
        for (const QString &input : hostile) {
            // Uses the default options, unlike sanitize(), so the colour font may be on. That is
            // why font has a branch of its own below.
            const QString out = sanitizeHtml(input);
            auto matches = tag.globalMatch(out);
            while (matches.hasNext()) {
                const QRegularExpressionMatch m = matches.next();
                const QString name = m.captured(2);
                // A font tag in the output belongs to the emoji wrapping; one in the input is
                // dropped, as the row with color=red shows. An opening tag must therefore carry
                // exactly this face attribute, and an end tag nothing.
                if (name == QLatin1String("font")) {
                    QCOMPARE(m.captured(3),
                        m.captured(1).isEmpty() ? QStringLiteral(" face=\"Noto Color Emoji\"") : QString());
                    continue;
                }
                // The loop has no row names, so the message prints input and output to show which
                // entry failed.
                QVERIFY2(allowedHtmlTags().contains(name), qPrintable(input + " -> " + out));
                const QString attributes = m.captured(3).trimmed();
                // After trimming, three forms pass: no attributes, the lone slash of an empty tag
                // such as br, or, on a link, an href beginning with http, which covers https too.
                // A mailto link would fail here, but no input has one.
                QVERIFY2(attributes.isEmpty() || attributes == QLatin1String("/")
                        || (name == QLatin1String("a") && attributes.startsWith(QLatin1String("href=\"http"))),
                    qPrintable(input + " -> " + out));
            }
        }
    }

    // Hostile sizes: very deep nesting keeps only the text below 64 levels,
    // and tags that never end take the rest with them (in one pass).
    void hostileSizes()
    {
        // The end tags name i while the open ones are b, so none of the 100,000 finds a partner.
        // The 64 end tags in the expected result are those added for elements still open when the
        // input ends.
        const QString deep = QString(QStringLiteral("<b>")).repeated(100'000) + QStringLiteral("x")
            + QString(QStringLiteral("</i>")).repeated(100'000);
        const QString out = sanitizeHtml(deep, plain());
        QCOMPARE(out,
            QString(QStringLiteral("<b>")).repeated(64) + QStringLiteral("x")
                + QString(QStringLiteral("</b>")).repeated(64));
        // No greater-than sign ever comes, so the first tag swallows everything after "keep ".
        // Searching for the end again from each of the 50,000 openings would take quadratic time.
        QCOMPARE(sanitizeHtml(QStringLiteral("keep ") + QString(QStringLiteral("<a x='")).repeated(50'000), plain()),
            QStringLiteral("keep "));
        // The first comment never ends, so the later openings and the final x are part of it and
        // nothing is left.
        QCOMPARE(
            sanitizeHtml(QString(QStringLiteral("<!--")).repeated(50'000) + QStringLiteral("x"), plain()), QString());
        // Text stops after the first a: the end tag that follows never reaches a greater-than
        // sign, so every later repeat belongs to it.
        QCOMPARE(sanitizeHtml(QString(QStringLiteral("a</script")).repeated(50'000), plain()), QStringLiteral("a"));
    }

    // The default options wrap emoji. Two neighbours share one font tag, which sits inside the b
    // element so that the nesting stays well formed, and the entity after it is not escaped twice.
    void emojiRunsInTheColourFont()
    {
        QCOMPARE(sanitizeHtml(QStringLiteral("<b>hi 😀👍</b> &amp; ok")),
            QStringLiteral("<b>hi <font face=\"Noto Color Emoji\">😀👍</font></b> &amp; ok"));
    }

    // Images become links to their web address, labelled by their alt text.
    void imagesAsLinks_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https with alt") << "<img src=\"https://x.test/a.png\" alt=\"Shot\">"
                                        << "<a href=\"https://x.test/a.png\">Shot</a>";
        // Without alt text the link takes the fallback label, which imagesAsLinks() sets to
        // "Image".
        QTest::newRow("http without alt") << "a <img src=http://x.test/a.png> b"
                                          << "a <a href=\"http://x.test/a.png\">Image</a> b";
        QTest::newRow("uppercase tag") << "<IMG SRC=\"HTTPS://X.TEST/A.PNG\" ALT=\"Big\">"
                                       << "<a href=\"https://x.test/A.PNG\">Big</a>";
        QTest::newRow("file dropped") << "a<img src=\"file:///etc/passwd\" alt=\"p\">b"
                                      << "ab";
        QTest::newRow("data dropped") << "a<img src=\"data:image/png;base64,AAAA\">b"
                                      << "ab";
        QTest::newRow("javascript dropped") << "a<img src=\"javascript:alert(1)\">b"
                                            << "ab";
        QTest::newRow("without a source") << "a<img alt=\"x\">b"
                                          << "ab";
        // Character 102 is the letter f, so once decoded this is a file address and the image
        // goes.
        QTest::newRow("entity-encoded file scheme") << "<img src=\"&#102;ile:///etc/passwd\">"
                                                    << "";
        // Character 104 is h. The decoded address is the one that is judged and also the one
        // written out.
        QTest::newRow("entity-encoded https scheme") << "<img src=\"&#104;ttps://x.test/a.png\">"
                                                     << "<a href=\"https://x.test/a.png\">Image</a>";
        // The alt text becomes plain label text: its angle brackets are escaped, while the entity
        // it already holds stays single.
        QTest::newRow("alt holding markup") << "<img src=\"https://x.test/a.png\" alt=\"<b>x</b> &amp; y\">"
                                            << "<a href=\"https://x.test/a.png\">&lt;b&gt;x&lt;/b&gt; &amp; y</a>";
        // An image link here would put one link inside another, so just the label is added to the
        // text of the outer one.
        QTest::newRow("inside a link, the label joins it")
            << "<a href=\"https://x.test\">see <img src=\"https://x.test/a.png\" alt=\"logo\"></a>"
            << "<a href=\"https://x.test\">see logo</a>";
    }

    void imagesAsLinks()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        HtmlSanitizeOptions options = plain();
        // Setting a label is what turns images into links; with plain() alone they are dropped.
        options.imageLinkLabel = QStringLiteral("Image");
        QCOMPARE(sanitizeHtml(html, options), expected);
    }

    // ---- outside links ---------------------------------------------------

    void externalUrls_data()
    {
        // The mail column picks the wider scope. The opened column is the address the opener
        // should receive, and an empty one means the call is refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mail");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://example.org/a?b=c" << false << "https://example.org/a?b=c";
        QTest::newRow("http, blanks around") << "  http://x.test/p  " << false << "http://x.test/p";
        QTest::newRow("scheme in capitals") << "HTTPS://X.TEST/a" << false << "https://x.test/a";
        // The same address appears twice with different scopes: mailto is refused for web and
        // accepted for webAndMail.
        QTest::newRow("mailto outside bodies") << "mailto:a@b.test" << false << "";
        QTest::newRow("mailto in a body") << "mailto:a@b.test" << true << "mailto:a@b.test";
        QTest::newRow("empty mailto") << "mailto:" << true << "";
        // The refused schemes are tried with the wider scope, so the refusal cannot be put down to
        // the narrow one.
        QTest::newRow("javascript") << "javascript:alert(1)" << true << "";
        QTest::newRow("file") << "file:///etc/passwd" << true << "";
        QTest::newRow("data") << "data:text/html,<b>x</b>" << true << "";
        QTest::newRow("ftp") << "ftp://x.test/f" << true << "";
        QTest::newRow("custom scheme") << "x-apple.systempreferences:com.apple" << true << "";
        QTest::newRow("no host") << "https://" << false << "";
        QTest::newRow("relative") << "/settings" << false << "";
        QTest::newRow("not an address") << "not a url" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }

    void externalUrls()
    {
        QFETCH(QString, text);
        QFETCH(bool, mail);
        QFETCH(QString, opened);
        QStringList seen;
        // Records the address in place of opening a browser, and returns true as if that had
        // worked. The lambda refers to the local list, so it must not stay installed after this
        // slot ends.
        const ExternalUrlOpener previous = setExternalUrlOpener([&seen](const QUrl &url) {
            seen.append(url.toString());
            return true;
        });
        const bool handed = openExternalUrl(text, mail ? ExternalUrlScope::webAndMail : ExternalUrlScope::web);
        // Put back before the compares, because a failing QCOMPARE leaves the slot at once and the
        // opener would then refer to a list that is gone.
        setExternalUrlOpener(previous);
        QCOMPARE(handed, !opened.isEmpty());
        // Comparing the whole list also catches an opener that was called twice, or called for a
        // refused address.
        QCOMPARE(seen, opened.isEmpty() ? QStringList() : QStringList{opened});
    }

    // open() refuses the mail address and openLink() accepts it, which matches the narrow and the
    // wide scope of openExternalUrl. The javascript address fails even with the wider one.
    void qmlEntryKeepsTheScopes()
    {
        QStringList seen;
        const ExternalUrlOpener previous = setExternalUrlOpener([&seen](const QUrl &url) {
            seen.append(url.toString());
            return true;
        });
        ExternalUrls urls;
        QVERIFY(!urls.open(QStringLiteral("mailto:a@b.test")));
        QVERIFY(urls.openLink(QStringLiteral("mailto:a@b.test")));
        QVERIFY(!urls.openLink(QStringLiteral("javascript:x")));
        QVERIFY(urls.open(QStringLiteral("https://x.test")));
        setExternalUrlOpener(previous);
        // The two accepted addresses arrive in call order and the refused calls leave no entry.
        // The extra parentheses keep the comma in the list from splitting the macro's argument.
        QCOMPARE(seen, (QStringList{QStringLiteral("mailto:a@b.test"), QStringLiteral("https://x.test")}));
    }
};

PARLOHAUS_TEST(HtmlSanitizerTest)
#include "HtmlSanitizerTest.moc"
