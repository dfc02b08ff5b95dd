// The rules of a message bubble on their own: the body's display and copy
// forms, what each kind of content shows, the reactions pill and the message
// menu's size and place, and what a choice in the menu does.
#include "workspace/MessageBubbleRules.h"
#include "chat/state/HomeShellState.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"
#include "workspace/MessageActions.h"
#include "workspace/MessageBodyText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Test JSON is written with single quotes and read with every ' as ".
QJsonObject json(QByteArray text)
{
    // Every single quote becomes a double one, also inside values, so a test message can't contain
    // an apostrophe; it has to be written as an HTML entity.
    text.replace('\'', '"');
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // Stops the whole run on a typing mistake in the test's JSON. Otherwise the text would be read
    // as an empty object, and the test would go on with a message that has no fields.
    if (!doc.isObject())
        qFatal("bad test JSON: %s", text.constData());
    return doc.object();
}

// Builds a message from just the fields a test is about.
ChatMessage message(const QByteArray &fields)
{
    QJsonObject raw = json(fields);
    // Inserted after reading, so the id is "7" for each message made here, even if the fields name
    // another one.
    raw.insert(QStringLiteral("message_id"), QStringLiteral("7"));
    return ChatMessage::fromJson(raw);
}

// The key serves as the title too, and the types are enabled; the order of the list is the order
// of the keys passed in.
QList<ReactionType> reactionTypes(const QStringList &keys)
{
    QList<ReactionType> types;
    for (const QString &key : keys)
        types.append(ReactionType::fromJson(QJsonObject{{"key", key}, {"title", key}, {"enabled", true}}));
    return types;
}

// Keeps the text of each notice in order, so a test can check both that one was shown and that
// none was. The other two arguments are ignored.
class RecordingNotices : public NoticePresenter
{
public:
    QStringList texts;
    void showNotice(const QString &text, int, std::optional<NoticeAction>) override { texts.append(text); }
};

} // namespace

// These tests call the rules directly and open no window. Where BubbleRules and BubbleView::of()
// cover the same question, a test often asks both, so that the view can't drift from the rule. A
// function ending in _data fills a table, and the test of the same name then runs once for each
// row.
class MessageBubbleRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // Expected texts such as "Photo" or "Message copied" are English, so the language must be set
    // before the first comparison.
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    // ---- the body --------------------------------------------------------------

    void looksLikeHtml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("html");
        QTest::newRow("plain") << "Hello there" << false;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("paragraph in capitals") << "<P>Hi</P>" << true;
        // Blanks between the less-than and the tag name do not stop it from counting as a tag.
        QTest::newRow("blanks after the less-than") << "<  a href='x'>y</a>" << true;
        // The name has to end where a known one ends: "bold" begins with the tag name b but goes
        // on, so it does not count.
        QTest::newRow("a tag named bold") << "<bold>x</bold>" << false;
        // Follows from the two rows above: blanks may come before the name, and "b" followed by a
        // blank is a whole tag name. The text therefore passes for HTML although nobody meant a
        // tag.
        QTest::newRow("a less-than before a word") << "if a < b then c" << true;
        QTest::newRow("a less-than before a digit") << "Tom & Jerry < 3" << false;
        QTest::newRow("line break") << "a<br>b" << true;
        // An end tag alone is no sign of HTML; an opening or single tag is needed.
        QTest::newRow("only an end tag") << "</p>" << false;
    }
    void looksLikeHtml()
    {
        QFETCH(QString, text);
        QFETCH(bool, html);
        // The leading colons are needed: inside the class the plain name means this test method,
        // which hides the function being tested.
        QCOMPARE(::looksLikeHtml(text), html);
    }

    void bodyHtml_data()
    {
        // The body takes one of two ways, as looksLikeHtml() decides. Plain text is escaped and
        // its addresses become links; HTML is left as it is. Line ends become break tags in both.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("escaped") << "Tom & Jerry < 3"
                                 << "Tom &amp; Jerry &lt; 3";
        QTest::newRow("quotes escaped") << "say \"hi\" 'there'"
                                        << "say &quot;hi&quot; &#39;there&#39;";
        QTest::newRow("www link with an ampersand")
            << "see www.x.test/?a=1&b=2 now"
            << "see <a href=\"https://www.x.test/?a=1&amp;b=2\">www.x.test/?a=1&amp;b=2</a> now";
        QTest::newRow("www in capitals") << "WWW.X.TEST"
                                         << "<a href=\"https://WWW.X.TEST\">WWW.X.TEST</a>";
        // An address with its own scheme keeps it, http included, and capitals in the scheme are
        // recognised but not changed.
        QTest::newRow("own scheme kept") << "go http://a.test/x and HTTPS://B.test"
                                         << "go <a href=\"http://a.test/x\">http://a.test/x</a> and "
                                            "<a href=\"HTTPS://B.test\">HTTPS://B.test</a>";
        // The tab ends the link and is itself kept in the text.
        QTest::newRow("link ends at white space") << "https://a.test/x\ty"
                                                  << "<a href=\"https://a.test/x\">https://a.test/x</a>\ty";
        // The link has to stop before &lt; although it runs on through &amp; in the www row: an
        // ampersand is part of an address, a less-than is not.
        QTest::newRow("link ends before an escaped less-than")
            << "https://a.test/x<y"
            << "<a href=\"https://a.test/x\">https://a.test/x</a>&lt;y";
        QTest::newRow("link ends before an escaped greater-than")
            << "(https://a.test/x>)"
            << "(<a href=\"https://a.test/x\">https://a.test/x</a>&gt;)";
        // A quote must end the link, because inside the href it would close the attribute and the
        // rest would be read as another attribute. Here the onmouseover part stays visible text.
        QTest::newRow("link ends before a double quote")
            << "https://a.test/\"onmouseover=\"x"
            << "<a href=\"https://a.test/\">https://a.test/</a>&quot;onmouseover=&quot;x";
        // The apostrophe is escaped as well, so the link ends before &#39; and the entity is not
        // drawn into the address.
        QTest::newRow("link ends before an apostrophe") << "'https://a.test/'"
                                                        << "&#39;<a href=\"https://a.test/\">https://a.test/</a>&#39;";
        // After a link has been cut short the search goes on directly behind it, so the second
        // address becomes a link of its own.
        QTest::newRow("a second link after a cut one")
            << "https://a.test>https://b.test"
            << "<a href=\"https://a.test\">https://a.test</a>&gt;<a href=\"https://b.test\">https://b.test</a>";
        QTest::newRow("html unchanged") << "<P>Hi &amp; <b>bye</b></P>"
                                        << "<P>Hi &amp; <b>bye</b></P>";
        // Since "bold" is no known tag, the text takes the plain way and its brackets are shown as
        // characters.
        QTest::newRow("a tag named bold is escaped") << "<bold>x</bold>"
                                                     << "&lt;bold&gt;x&lt;/bold&gt;";
        // Because looksLikeHtml() says yes to this text, the less-than is not escaped at this
        // stage; bodyRichText() shows the same text with it escaped.
        QTest::newRow("a plain less-than before a tag name stays") << "if a < b then c"
                                                                   << "if a < b then c";
        QTest::newRow("lines, plain") << "a\nb"
                                      << "a<br />b";
        // A line end between two paragraphs also becomes a break tag, even though the paragraphs
        // already stand apart.
        QTest::newRow("lines, html") << "<p>a</p>\n<p>b</p>"
                                     << "<p>a</p><br /><p>b</p>";
    }
    void bodyHtml()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(messageBodyHtml(text), html);
    }

    // What a bubble shows is the sanitised form: no image, script, style or
    // handler survives, and a "<" that opens no tag shows as written.
    void bodyRichText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rich");
        QTest::newRow("a plain less-than") << "if a < b then c"
                                           << "if a &lt; b then c";
        // One row for several rules: the onclick and style attributes go, the image goes, and the
        // script goes together with its content. The javascript link loses its tag but keeps the
        // word "bad", while the https link stays whole.
        QTest::newRow("hostile html")
            << "<p onclick=\"x()\" style=\"color:red\">Hi<img src=\"https://t.test/p.png\"><script>alert(1)</script>"
               "<a href=\"javascript:alert(1)\">bad</a> <a href=\"https://ok.test/a\">good</a></p>"
            << "<p>Hibad <a href=\"https://ok.test/a\">good</a></p>";
        // The host is put in small letters in the href only, so X.test becomes x.test there and
        // the reader still sees what was typed.
        QTest::newRow("www link, normalised")
            << "www.X.test/a?b=1&c=2"
            << "<a href=\"https://www.x.test/a?b=1&amp;c=2\">www.X.test/a?b=1&amp;c=2</a>";
    }
    void bodyRichText()
    {
        QFETCH(QString, text);
        QFETCH(QString, rich);
        const QString shown = messageBodyRichText(text);
        QCOMPARE(shown, rich);
        // Asked apart from the comparison, so that a row added later can't let an image through by
        // having it in its expected value.
        QVERIFY(!shown.contains(QStringLiteral("<img"), Qt::CaseInsensitive));
    }

    void plainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        // Text that is not HTML is copied untouched: outer blanks stay, and &amp; is not decoded,
        // because the writer typed those characters.
        QTest::newRow("plain as it is") << "  a & b &amp; c  "
                                        << "  a & b &amp; c  ";
        // The end of a paragraph gives one line end, and the last one is trimmed away, so two
        // paragraphs give "a", a line end and "b".
        QTest::newRow("two paragraphs") << "<p>a</p><p>b</p>"
                                        << "a\nb";
        QTest::newRow("line breaks") << "a<br>b<BR/>c<br />d"
                                     << "a\nb\nc\nd";
        // The entities are decoded and the tags dropped. The leading &nbsp; becomes a blank and is
        // then trimmed, so the result begins with the double quote.
        QTest::newRow("entities") << "<i>&nbsp;&quot;hi&#39; &lt;3 &gt;</i>"
                                  << "\"hi' <3 >";
        // Decoded once: the escaped form of "&lt;" copies as "&lt;".
        QTest::newRow("an escaped entity") << "<b>x</b> &amp;lt; y"
                                           << "x &lt; y";
        // Only a small set of entities is decoded; one outside it is copied as it stands.
        QTest::newRow("other entities kept") << "<b>caf&eacute;</b>"
                                             << "caf&eacute;";
    }
    void plainText()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QCOMPARE(messageBodyPlainText(text), plain);
    }

    // ---- the bubble ---------------------------------------------------------------

    void textBodyAndActions_data()
    {
        // In the rows below only own messages can be deleted, and editing also needs text that is
        // not blank, so an own photo without words can be deleted but not edited.
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("hasBody");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canDelete");
        QTest::newRow("own text") << QByteArray("{'message':'hi'}") << true << true << "hi" << true << true;
        // Blanks count as a body but not as something to copy or edit: the copy falls back to
        // "Attachment", and deleting stays possible.
        QTest::newRow("own spaces") << QByteArray("{'message':'   '}") << true << true << "Attachment" << false << true;
        QTest::newRow("another member's text")
            << QByteArray("{'message':'hi'}") << false << true << "hi" << false << false;
        QTest::newRow("photo only") << QByteArray("{'image':'https://site.test/p.jpg'}") << true << false << "Photo"
                                    << false << true;
        // With text beside the photo the text is what is copied, and the word "Photo" is not used.
        QTest::newRow("photo with text") << QByteArray("{'message':'look','image':'https://site.test/p.jpg'}") << false
                                         << true << "look" << false << false;
        QTest::newRow("video only") << QByteArray("{'video':'https://site.test/v.mp4'}") << false << false << "Video"
                                    << false << false;
        QTest::newRow("voice note only") << QByteArray("{'voice_note':'https://site.test/n.m4a'}") << false << false
                                         << "Voice note" << false << false;
        QTest::newRow("sticker only") << QByteArray("{'sticker':'https://site.test/s.png'}") << false << false
                                      << "Sticker" << false << false;
        // A file is copied under its original name, where the other kinds of media give a general
        // word.
        QTest::newRow("file only") << QByteArray("{'file':{'url':'https://site.test/f.pdf','original_name':'f.pdf'}}")
                                   << false << false << "f.pdf" << false << false;
        // A message with nothing in it still has a body, so the bubble is not left without
        // content.
        QTest::newRow("empty") << QByteArray("{}") << false << true << "Attachment" << false << false;
        // The copy is the plain form: the tags are gone and the paragraphs are on two lines.
        QTest::newRow("html paragraphs") << QByteArray("{'message':'<p>a</p><p>b</p>'}") << true << true << "a\nb"
                                         << true << true;
        QTest::newRow("story reaction") << QByteArray("{'message':'wow','story_id':3,'story_reaction':'love'}") << false
                                        << true << QStringLiteral("Reacted \u2764\uFE0F to a story") << false << false;
    }
    void textBodyAndActions()
    {
        QFETCH(QByteArray, fields);
        QFETCH(bool, mine);
        QFETCH(bool, hasBody);
        QFETCH(QString, copied);
        QFETCH(bool, canEdit);
        QFETCH(bool, canDelete);
        const ChatMessage m = message(fields);
        QCOMPARE(BubbleRules::hasTextBody(m), hasBody);
        QCOMPARE(BubbleRules::copyText(m), copied);
        // The last argument, the reaction types, is left empty, as only the reactions pill is
        // concerned with them.
        const BubbleView view = BubbleView::of(m, mine, {});
        QCOMPARE(view.hasBody, hasBody);
        QCOMPARE(view.canEdit, canEdit);
        QCOMPARE(view.canDelete, canDelete);
    }

    // The body is the preview text: a story reaction shows its label, not its text.
    void storyReactionShowsItsLabel()
    {
        // The message has text of its own, and that must not show up in the body: the label stands
        // in its place.
        const BubbleView view
            = BubbleView::of(message("{'message':'secret words','story_id':3,'story_reaction':'love'}"), false, {});
        QVERIFY(view.bodyHtml.contains(QStringLiteral("to a story")));
        QVERIFY(!view.bodyHtml.contains(QStringLiteral("secret")));
    }

    void senderWidthAndTime()
    {
        // 'time_ago' is present but empty here, so the shown time has to come from 'time'.
        const ChatMessage named = message("{'user_name':'bruno','user_fullname':'Bruno O','time':'09:01',"
                                          "'time_ago':'','video':'https://site.test/v.mp4'}");
        const BubbleView other = BubbleView::of(named, false, {});
        QCOMPARE(other.senderName, QStringLiteral("Bruno O"));
        // A video makes the bubble wider: 440 here against 390 for the message without media
        // below.
        QCOMPARE(other.maxWidth, 440);
        QCOMPARE(other.metaTime, QStringLiteral("09:01"));
        // The same message as the reader's own has no sender name.
        QCOMPARE(BubbleView::of(named, true, {}).senderName, QString());
        // A full name of blanks counts as missing, so the user name is used. There is no 'time'
        // field, and the shown time comes from 'time_ago'.
        const BubbleView unnamed
            = BubbleView::of(message("{'user_name':'bruno','user_fullname':'  ','time_ago':'2 hours ago'}"), false, {});
        QCOMPARE(unnamed.senderName, QStringLiteral("bruno"));
        QCOMPARE(unnamed.maxWidth, 390);
        QCOMPARE(unnamed.metaTime, QStringLiteral("2 hours ago"));
    }

    // ---- content by kind ----------------------------------------------------------------

    void callRow_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // The formatted duration wins over the number: 95 seconds are shown as 01:35 and not as
        // 95.
        QTest::newRow("label and formatted duration")
            << QByteArray("{'label':'Missed call','status':'missed','duration_formatted':'01:35','duration':95}")
            << false << "Missed call"
            << "01:35";
        // A label that is present but empty is still taken, so the title stays empty and the
        // status "ended" does not step in.
        QTest::newRow("empty label shows empty") << QByteArray("{'label':'','status':'ended'}") << false << ""
                                                 << "";
        // With the label missing altogether the status becomes the title, and the bare number is
        // used because there is no formatted duration.
        QTest::newRow("no label: the status") << QByteArray("{'status':'ended','duration':95}") << false << "ended"
                                              << "95";
        // Null counts as missing, unlike an empty text: the title falls through label and status
        // to "Call", and the subtitle is empty.
        QTest::newRow("null label and status")
            << QByteArray("{'label':null,'status':null,'duration':null}") << false << "Call"
            << "";
        QTest::newRow("video call") << QByteArray("{'is_video_call':true}") << true << "Call"
                                    << "";
        // Either flag is enough; a false in the first does not overrule a true in the second.
        QTest::newRow("video flag") << QByteArray("{'is_video_call':false,'is_video':true}") << true << "Call"
                                    << "";
        // Only a real JSON true counts. The text 'true' and the number 1 are both taken as no.
        QTest::newRow("video as text is not video")
            << QByteArray("{'is_video_call':'true','is_video':1}") << false << "Call"
            << "";
        // A number where text is expected is written out, so a label of 7 gives the title "7".
        QTest::newRow("numbers as text") << QByteArray("{'label':7,'duration':2.5}") << false << "7"
                                         << "2.5";
    }
    void callRow()
    {
        QFETCH(QByteArray, call);
        QFETCH(bool, video);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // The extra brackets keep the commas of the braces from being read as further arguments of
        // the macro.
        QCOMPARE(BubbleRules::callRow(json(call)), (BubbleRules::CallRow{video, title, subtitle}));
    }

    // A locked message shows only the locked row, whatever else it carries.
    void lockedMessage()
    {
        // Carries a text, a reply, a call and an attachment next to the lock, so that each of them
        // could show through if the lock were not asked first.
        const BubbleView view = BubbleView::of(message("{'can_get_details':false,'message':'x',"
                                                       "'reply_to_message':{'message_id':'1','message':'q'},"
                                                       "'call':{'label':'Call'},"
                                                       "'native_attachments':[{'kind':'photo','url':'https://"
                                                       "site.test/a.jpg'}]}"),
            false, {});
        QVERIFY(view.locked);
        QVERIFY(view.replyText.isEmpty());
        QVERIFY(!view.hasCall);
        QVERIFY(view.attachments.isEmpty());

        // The counterpart without 'can_get_details': a missing flag leaves the message open, and
        // the same reply and call are shown.
        const BubbleView open = BubbleView::of(message("{'message':'x',"
                                                       "'reply_to_message':{'message_id':'1','message':'q'},"
                                                       "'call':{'label':'Call'}}"),
            false, {});
        QVERIFY(!open.locked);
        QCOMPARE(open.replyText, QStringLiteral("q"));
        QVERIFY(open.hasCall);
    }

    // Each picture, video and file shows once: the attachment wins.
    void attachmentsAndRepeats()
    {
        // The photo is repeated by its address and the file by its download address. The attached
        // video is another one than the message's own, and the audio has no counterpart.
        const ChatMessage m = message("{'image':'https://site.test/p.jpg','video':'https://site.test/v.mp4',"
                                      "'file':{'url':'https://site.test/f.pdf','download_url':'https://site.test/"
                                      "f.pdf?d=1','original_name':'f.pdf','extension':'pdf'},"
                                      "'native_attachments':["
                                      "{'kind':'photo','url':'https://site.test/p.jpg','name':'p.jpg'},"
                                      "{'kind':'pdf','url':'https://site.test/f.pdf?d=1','name':''},"
                                      "{'kind':'Video','url':'https://site.test/other.mp4','name':'o.mp4'},"
                                      "{'kind':'audio','url':'https://site.test/a.m4a','name':'a.m4a'}]}");
        QVERIFY(!BubbleRules::showsPhotoTile(m));
        // v.mp4 is in no attachment, so the message's own video is still shown beside the attached
        // other.mp4.
        QVERIFY(BubbleRules::showsVideo(m));
        QVERIFY(!BubbleRules::showsFileCard(m)); // repeated by its download address

        const BubbleView view = BubbleView::of(m, false, {});
        QVERIFY(view.photoUrl.isEmpty());
        QCOMPARE(view.videoUrl, QStringLiteral("https://site.test/v.mp4"));
        QVERIFY(!view.hasFileCard);
        QStringList kinds, titles;
        for (const QVariant &entry : view.attachments) {
            kinds.append(entry.toMap().value("kind").toString());
            titles.append(entry.toMap().value("title").toString());
        }
        // Kinds are compared exactly: "Video" is shown as a file.
        QCOMPARE(kinds, (QStringList{"photo", "file", "file", "audio"}));
        // An attachment with an empty name is titled "File", while the others keep their names,
        // also the one whose kind was not recognised.
        QCOMPARE(titles, (QStringList{"p.jpg", "File", "o.mp4", "a.m4a"}));

        // Where attachments do not repeat the message's own media (the pages
        // inbox), the repeating ones are left out.
        QStringList kept;
        // With false the repeating ones are dropped: p.jpg and the pdf go, other.mp4 and a.m4a
        // stay. With true, as below, the four are kept.
        for (const NativeAttachment &a : BubbleRules::shownAttachments(m, false))
            kept.append(a.url());
        QCOMPARE(kept, (QStringList{"https://site.test/other.mp4", "https://site.test/a.m4a"}));
        QCOMPARE(BubbleRules::shownAttachments(m, true).size(), 4);
    }

    // Addresses without a host are the site's: a bubble loads and opens them
    // there, and a host-less picture still counts as repeated by the
    // attachment the site sent for it.
    void addressesWithoutAHostAreTheSites()
    {
        // Has to be set before the view is made, since the addresses are completed with this
        // origin. It ends in a slash and some paths begin with one, yet the results below have
        // exactly one in between.
        const ScopedSiteOrigin site(QStringLiteral("https://site.test/"));

        // Mixes paths with and without a leading slash over the different kinds of media, so that
        // no kind is left with its short address.
        const BubbleView view = BubbleView::of(
            message("{'image':'media/photos/boat.jpg','voice_note':'/media/voice/n.m4a',"
                    "'sticker':'/media/stickers/wave.png','sticker_preview':'media/stickers/wave-small.png',"
                    "'file':{'url':'/media/files/tides.csv','original_name':'tides.csv'},"
                    "'story_action':{'action_type':'story_reply','story':{'media':{'src':'/media/stories/31.jpg'}}},"
                    "'native_attachments':[{'kind':'photo','url':'/media/photos/pier-1.jpg'}]}"),
            false, {});
        QCOMPARE(view.photoUrl, QStringLiteral("https://site.test/media/photos/boat.jpg"));
        QCOMPARE(view.voiceNoteUrl, QStringLiteral("https://site.test/media/voice/n.m4a"));
        // The sticker's small preview is chosen over the full picture, and it is completed like
        // the other addresses.
        QCOMPARE(view.stickerUrl, QStringLiteral("https://site.test/media/stickers/wave-small.png"));
        QCOMPARE(view.fileUrl, QStringLiteral("https://site.test/media/files/tides.csv"));
        QCOMPARE(view.storyThumbnail, QStringLiteral("https://site.test/media/stories/31.jpg"));
        // value(0) gives an empty variant when the list is empty, so a missing attachment fails
        // the comparison and does not break the run.
        QCOMPARE(view.attachments.value(0).toMap().value("url").toString(),
            QStringLiteral("https://site.test/media/photos/pier-1.jpg"));

        const ChatMessage repeated
            = message("{'image':'/media/photos/pier-1.jpg',"
                      "'native_attachments':[{'kind':'photo','url':'media/photos/pier-1.jpg'}]}");
        QVERIFY(!BubbleRules::showsPhotoTile(repeated));
        QVERIFY(BubbleRules::shownAttachments(repeated, false).isEmpty());
    }

    void fileCard_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("url");
        // The download address is preferred to the plain one, and the extension is shown in
        // capitals.
        QTest::newRow("pdf") << QByteArray("{'url':'https://s.test/r.pdf','download_url':'https://s.test/r.pdf?d=1',"
                                           "'original_name':'route.pdf','extension':'pdf'}")
                             << "route.pdf"
                             << "PDF"
                             << "https://s.test/r.pdf?d=1";
        // With only an address given, name and subtitle fall back to general texts and the plain
        // address is opened.
        QTest::newRow("no extension, no name, no download address")
            << QByteArray("{'url':'https://s.test/x'}") << "File attachment"
            << "Tap to open file"
            << "https://s.test/x";
    }
    void fileCard()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, url);
        const ChatMessage m = ChatMessage::fromJson(QJsonObject{{"message_id", "1"}, {"file", json(file)}});
        // Checked before the next line reads through it: a message without a file has nothing to
        // point to.
        QVERIFY(m.file());
        QCOMPARE(BubbleRules::fileCard(*m.file()), (BubbleRules::FileCard{title, subtitle, url}));
        QVERIFY(BubbleRules::showsFileCard(m));
    }

    void storyCard_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("thumbnail");
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("video");
        // With no author the card says "Story", and 'src' is accepted as the picture when no
        // preview is given. The heading follows from who wrote the message.
        QTest::newRow("reply on an own message, no names")
            << QByteArray("{'action_type':'story_reply','story':{'media':{'src':'https://s.test/1.jpg'}}}") << true
            << "You replied to story"
            << "https://s.test/1.jpg"
            << "Story" << false;
        // Blank values are passed over: preview_url is a space, so 'preview' is taken before
        // 'url', and with both display name and full name blank the user name remains. The type
        // counts as video in any case of letters.
        QTest::newRow("reply from another member")
            << QByteArray("{'action_type':'story_reply','story':{'author':{'user_name':'bruno','user_fullname':' ',"
                          "'display_name':''},'media':{'preview_url':' ','preview':'https://s.test/p.jpg',"
                          "'url':'https://s.test/u.jpg','type':'VIDEO'}}}")
            << false << "Replied to your story"
            << "https://s.test/p.jpg"
            << "bruno" << true;
        // The display name goes before the full name. There is no 'type' here, so the video is
        // recognised by the start of its mime type, again whatever the case.
        QTest::newRow("reaction, own") << QByteArray(
            "{'action_type':'story_reaction','reaction':'love','story':{'author':{'display_name':'Bru',"
            "'user_fullname':'Bruno Okafor'},'media':{'preview_url':'https://s.test/pu.jpg','mime_type':"
            "'Video/mp4'}}}") << true << "You reacted to story"
                                       << "https://s.test/pu.jpg"
                                       << "Bru" << true;
        // With no display name the full name is used, and with no preview of either sort the
        // picture comes from 'url'.
        QTest::newRow("reaction from another member")
            << QByteArray("{'action_type':'story_reaction','reaction':'love','story':{'author':{'user_fullname':"
                          "'Bruno Okafor'},'media':{'url':'https://s.test/u.jpg','type':'photo'}}}")
            << false << "Reacted to your story"
            << "https://s.test/u.jpg"
            << "Bruno Okafor" << false;
    }
    void storyCard()
    {
        QFETCH(QByteArray, action);
        QFETCH(bool, mine);
        QFETCH(QString, heading);
        QFETCH(QString, thumbnail);
        QFETCH(QString, author);
        QFETCH(bool, video);
        const ChatMessage m = ChatMessage::fromJson(QJsonObject{{"message_id", "1"}, {"story_action", json(action)}});
        const BubbleRules::StoryCard card = BubbleRules::storyCard(m, mine);
        QCOMPARE(card.heading, heading);
        QCOMPARE(card.thumbnailUrl, thumbnail);
        QCOMPARE(card.author, author);
        QCOMPARE(card.video, video);
    }

    // The card's reaction is the action's, else the message's story reaction.
    void storyCardReactionKey()
    {
        // There is no story_action in this message, so the key has to come from story_reaction,
        // and the card must still count as a reaction.
        const ChatMessage flat = message("{'story_id':3,'story_reaction':'haha'}");
        QCOMPARE(BubbleRules::storyCard(flat, false).reactionKey, QStringLiteral("haha"));
        QVERIFY(BubbleRules::storyCard(flat, false).reaction);
    }

    void sticker_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        // The preview is shown instead of the full sticker, and the blanks around the title are
        // trimmed.
        QTest::newRow("preview") << QByteArray("{'sticker':'https://s.test/w.png','sticker_preview':'https://s.test/"
                                               "ws.png','sticker_title':' Wave '}")
                                 << "https://s.test/ws.png"
                                 << "Wave";
        // A preview made of blanks counts as missing, so the sticker's own address is used.
        QTest::newRow("blank preview") << QByteArray("{'sticker':'https://s.test/w.png','sticker_preview':'   '}")
                                       << "https://s.test/w.png"
                                       << "";
    }
    void sticker()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QString, url);
        QFETCH(QString, title);
        const BubbleView view = BubbleView::of(message(fields), false, {});
        QCOMPARE(view.stickerUrl, url);
        QCOMPARE(view.stickerTitle, title);
    }

    // ---- reactions -------------------------------------------------------------------

    void pill_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("count");
        // Like has 5 and comes first; love and wow have 2 each and keep the map's order; sad has 0
        // and falls out. The number beside them is the message's total and not a count of the
        // keys.
        QTest::newRow("most given first, equal counts in map order, zero dropped")
            << QByteArray("{'reactions':{'love':2,'like':5,'wow':2,'sad':0},'reactions_total_count':9}") << true
            << QStringList{"like", "love", "wow"} << "9";
        // b, c and d have 4, 3 and 2, so a with 1 is cut off. None of the four is among the types
        // passed to the view, so given reactions are shown without being looked up there.
        QTest::newRow("at most three") << QByteArray(
            "{'reactions':{'a':1,'b':4,'c':3,'d':2},'reactions_total_count':10}")
                                       << true << QStringList{"b", "c", "d"} << "10";
        // The total says there is a reaction while the map names none, so the viewer's own
        // reaction supplies the key.
        QTest::newRow("only zero counts: the viewer's own type")
            << QByteArray("{'reactions':{'like':0},'reactions_total_count':1,'i_react':true,'i_reaction':'love'}")
            << true << QStringList{"love"} << "1";
        // The viewer's own key is used only if a known type has it. "clap" has none, so "like"
        // takes its place.
        QTest::newRow("only zero counts, an own key no type has")
            << QByteArray("{'reactions':{},'reactions_total_count':1,'i_react':true,'i_reaction':'clap'}") << true
            << QStringList{"like"} << "1";
        QTest::newRow("only zero counts, no own reaction")
            << QByteArray("{'reactions':{'sad':0},'reactions_total_count':1}") << true << QStringList{"like"} << "1";
        // A formatted total is shown as it came, in place of the number 1200.
        QTest::newRow("formatted total") << QByteArray("{'reactions':{'like':1200},'reactions_total_count':1200,"
                                                       "'reactions_total_count_formatted':'1.2K'}")
                                         << true << QStringList{"like"} << "1.2K";
        // A formatted total of blanks is passed over and the number is written out.
        QTest::newRow("blank formatted total")
            << QByteArray("{'reactions':{'like':7},'reactions_total_count':7,'reactions_total_count_formatted':' '}")
            << true << QStringList{"like"} << "7";
        // The total decides whether there is a pill. At 0 the keys stay empty as well, although
        // the map says that like was given 3 times.
        QTest::newRow("no total, whatever the map holds")
            << QByteArray("{'reactions':{'like':3},'reactions_total_count':0}") << false << QStringList{} << "";
    }
    void pill()
    {
        QFETCH(QByteArray, fields);
        QFETCH(bool, shown);
        QFETCH(QStringList, keys);
        QFETCH(QString, count);
        // These three are the known types; the rows with a fallback key depend on love being among
        // them and clap not.
        const BubbleView view = BubbleView::of(message(fields), false, reactionTypes({"like", "love", "wow"}));
        QCOMPARE(view.hasPill, shown);
        QCOMPARE(view.pillKeys, keys);
        QCOMPARE(view.pillCountText, count);
    }

    void stackKeys()
    {
        // Blank keys are dropped before the list is cut to three. Cutting first would leave only
        // "like" of these; this way like, love and wow remain, and sad is the fourth.
        QCOMPARE(BubbleRules::stackKeys({"", " ", "like", "love", "wow", "sad"}), (QStringList{"like", "love", "wow"}));
        QCOMPARE(BubbleRules::stackKeys({}), QStringList());
    }

    // ---- the message menu ------------------------------------------------------------------

    void menuHeight()
    {
        // The four sums fit together: 88 is the base, the first flag adds 62 and the second 64, so
        // both give 88 + 62 + 64 = 214.
        QCOMPARE(BubbleRules::menuHeightEstimate(true, false), 150.0);
        QCOMPARE(BubbleRules::menuHeightEstimate(false, false), 88.0);
        QCOMPARE(BubbleRules::menuHeightEstimate(false, true), 152.0);
        QCOMPARE(BubbleRules::menuHeightEstimate(true, true), 214.0);
    }

    void menuPosition_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<double>("height");
        QTest::addColumn<QPointF>("position");
        const QSizeF window(1200, 800);
        // Above means 10 px of space: 400 - 150 - 10 = 240. The menu is centred on the anchor,
        // whose middle is at 520, and 520 - 180 gives 340 for a menu 360 wide.
        QTest::newRow("above when it fits") << QRectF(500, 400, 40, 20) << window << 150.0 << QPointF(340, 240);
        // The limit itself still counts as fitting: 160 - 150 - 10 = 0.
        QTest::newRow("exactly fits above") << QRectF(500, 160, 40, 20) << window << 150.0 << QPointF(340, 0);
        // One pixel higher there would be -1, so the menu goes below the anchor: 159 + 20 + 10 =
        // 189.
        QTest::newRow("near the top: below") << QRectF(500, 159, 40, 20) << window << 150.0 << QPointF(340, 189);
        // Centred on x = 2 the menu would begin at -178, so it is held at the margin of 12.
        QTest::newRow("left edge") << QRectF(0, 400, 4, 4) << window << 150.0 << QPointF(12, 240);
        // The rightmost start is 1200 - 360 - 12 = 828; centring would have given 1192 - 180 =
        // 1012.
        QTest::newRow("right edge") << QRectF(1190, 400, 4, 4) << window << 150.0 << QPointF(828, 240);
        // Here the rightmost start would be 383 - 360 - 12 = 11, less than the left margin. The
        // left margin wins, so the start is 12.
        QTest::newRow("narrow window") << QRectF(100, 400, 4, 4) << QSizeF(383, 800) << 150.0 << QPointF(12, 240);
        // Above would need 100 - 160, so the menu goes below, at 800 + 10 = 810. That is outside
        // the window, and it is pulled up to 800 - 150 - 10 = 640.
        QTest::newRow("below, kept inside the bottom")
            << QRectF(500, 100, 40, 700) << window << 150.0 << QPointF(340, 640);
        // The window is lower than the menu, so the lowest start is 100 - 150 - 10 = -60. The
        // upper margin of 10 wins over it, and the top of the menu stays visible.
        QTest::newRow("no room anywhere: the top")
            << QRectF(500, 5, 40, 20) << QSizeF(1200, 100) << 150.0 << QPointF(340, 10);
    }
    void menuPosition()
    {
        QFETCH(QRectF, anchor);
        QFETCH(QSizeF, window);
        QFETCH(double, height);
        QFETCH(QPointF, position);
        QCOMPARE(BubbleRules::menuPosition(anchor, window, 0, height), position);
    }

    // The menu's choices that need no server: copy (with its notice, and
    // nothing for an empty text) and edit; nothing without a state.
    void menuChoices()
    {
        // The second function supplies the user id 1001. The message below has the same user_id,
        // which makes it the user's own and so open to editing.
        FunctionWorkspaceSession session([] { return QStringLiteral("t"); }, [] { return QStringLiteral("1001"); });
        HomeShellState state(&session);
        RecordingNotices notices;
        MessageActions actions;
        // The entity is escaped twice, so that a single decoding can be told from a double one in
        // the copied text.
        const ChatMessage html = message("{'user_id':'1001','message':'<p>a &amp;amp; b</p><p>c</p>'}");

        // Without targets the choice must be passed over quietly; there is nobody to show a notice
        // to.
        actions.choose(html, MessageActions::Copy);
        QVERIFY(notices.texts.isEmpty()); // no state yet

        actions.setTargets(&state, &notices);
        // A known text is put on the clipboard first, so the comparison below can only hold if the
        // copy really replaced it.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        actions.choose(html, MessageActions::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a &amp; b\nc"));
        QCOMPARE(notices.texts, QStringList{QStringLiteral("Message copied")});

        // The plain form of this body is blank, so nothing is copied: the clipboard keeps the
        // earlier text, and no second notice is added.
        actions.choose(message("{'message':'<p> </p>'}"), MessageActions::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a &amp; b\nc"));
        QCOMPARE(notices.texts.size(), 1);

        // Another member's message is neither edited nor deleted, whatever
        // the view asks.
        actions.choose(message("{'user_id':'2002','message':'theirs'}"), MessageActions::Edit);
        // The user_id 2002 is not the session's 1001, and the check sits in choose() itself, so
        // hiding the menu entry is not the only bar.
        QVERIFY(!state.editTarget());

        actions.choose(html, MessageActions::Edit);
        QVERIFY(state.editTarget());
        // The ids are compared, since the target is the message that was chosen; a target being
        // set at all is checked one line earlier.
        QCOMPARE(state.editTarget()->messageId(), html.messageId());

        // Reply and pin wait for the server's native actions.
        actions.choose(html, MessageActions::Reply);
        // Choosing reply is allowed but leaves no target, in step with canReplyOrPin(), which a
        // view can ask before it offers the two.
        QVERIFY(!state.replyTarget());
        QVERIFY(!actions.canReplyOrPin());
    }
};

PARLOHAUS_TEST(MessageBubbleRulesTest)

#include "MessageBubbleRulesTest.moc"
