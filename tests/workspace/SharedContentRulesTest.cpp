// The shared content's rules: the item texts and file names a download
// proposes, the panel's sections (items, counts, see-all) from an overview or
// from the loaded messages, the see-all merge, and the contact panel's social
// platforms and action widths.
#include "workspace/SharedContentRules.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace SharedContent;

namespace {

// Test JSON is written with single quotes and read with every ' as ".
QJsonObject json(QByteArray text)
{
    // The parameter is a copy, so replace() leaves the caller's text alone. Malformed text raises
    // no error here: the document is then null and object() gives an empty object, so a typo shows
    // up as an item without fields.
    return QJsonDocument::fromJson(text.replace('\'', '"')).object();
}

SharedMediaItem item(const QByteArray &text)
{
    return SharedMediaItem::fromJson(json(text));
}

QStringList ids(const QList<SharedMediaItem> &items)
{
    QStringList out;
    for (const SharedMediaItem &i : items)
        out << (i.id().isEmpty() ? i.type() + QLatin1Char('@') + i.url() : i.id());
    return out;
}

} // namespace

// Qt Test runs a slot once for each row its _data partner builds. QFETCH finds a column by its
// name and type, so both slots must change together.
class SharedContentRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void fileSizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The cast matters: a row's value must have exactly the column's type, and a bare 1 would
        // be an int.
        QTest::newRow("bytes") << qint64(1) << "1 B";
        QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
        QTest::newRow("one kilobyte") << qint64(1024) << "1.0 KB";
        QTest::newRow("one and a half") << qint64(1536) << "1.5 KB";
        // 102400 / 1024 is 100, which is shown whole, while 5242880 / 1048576 is 5 and keeps its
        // decimal.
        QTest::newRow("100 KB loses the decimal") << qint64(102400) << "100 KB";
        QTest::newRow("5 MB") << qint64(5242880) << "5.0 MB";
        QTest::newRow("2 GB stays in MB") << qint64(2147483648) << "2048 MB";
    }
    void fileSizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(SharedItemText::fileSizeText(bytes), text);
    }

    void sanitizeFileName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("plain") << "report"
                               << "report";
        // The literal holds two backslashes. The outer spaces go, and each run of separators or
        // reserved characters becomes a single dash: the slash, the backslash pair and the three
        // characters :*? give three dashes.
        QTest::newRow("separators and reserved runs") << " a/b\\\\c:*?d "
                                                      << "a-b-c-d";
        QTest::newRow("white space runs") << "a \t\n b"
                                          << "a b";
        QTest::newRow("leading dots") << "...hidden"
                                      << "hidden";
        // Nothing is left here, so a caller needs another name to fall back on, as saveFileName
        // has in its row with a stored name of dots.
        QTest::newRow("only dots") << "..."
                                   << "";
        QTest::newRow("control characters") << QStringLiteral("a\u0001b\u007fc") << "abc";
        // The dots at the very start are dropped and each slash becomes a dash. The inner pair of
        // dots stays, now just part of one long name.
        QTest::newRow("a path climbing out") << "../../etc/passwd"
                                             << "-..-etc-passwd";
    }
    void sanitizeFileName()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(SharedItemText::sanitizeFileName(input), output);
    }

    void saveFileName_data()
    {
        QTest::addColumn<QByteArray>("itemJson");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        // The stored name wins over the path's last part, abc, and keeps its inner dot. The
        // QByteArray is spelled out because a bare literal would enter the row as a QString.
        QTest::newRow("stored name with dots")
            << QByteArray("{'type':'file','file_meta':{'original_name':'report.final.pdf'}}") << "https://h.test/x/abc"
            << "report.final.pdf";
        QTest::newRow("decoded path name") << QByteArray("{'type':'audio'}") << "https://h.test/m/a%20b.mp3"
                                           << "a b.mp3";
        QTest::newRow("path ending in a slash") << QByteArray("{'type':'file'}") << "https://h.test/files/doc.pdf/"
                                                << "doc.pdf";
        QTest::newRow("video without a name")
            << QByteArray("{'type':'video','url':'https://h.test/'}") << "https://h.test/"
            << "kovrat-video.mp4";
        QTest::newRow("title when the path has none")
            << QByteArray("{'type':'link','message':'Harbour map'}") << "https://h.test/"
            << "Harbour map.jpg";
        // The stored name cleans to nothing, so the number passed to saveFileName stands in for
        // it. The extension still comes from the path, x.pdf.
        QTest::newRow("stored name of dots: the time")
            << QByteArray("{'type':'file','file_meta':{'original_name':'...'}}") << "https://h.test/get/x.pdf"
            << "kovrat-1700000000.pdf";
        QTest::newRow("extension from the label")
            << QByteArray("{'type':'file','file_meta':{'extension':'csv'}}") << "https://h.test/"
            << "File attachment.csv";
        // The last path part, track, has no extension, so the text after the address's last dot is
        // taken: box/track. Its slash must become a dash, or the proposed name would point into a
        // folder.
        QTest::newRow("label holding a slash stays one name")
            << QByteArray("{'type':'file','url':'https://h.test/music.box/track'}") << "https://h.test/music.box/track"
            << "track.box-track";
        // The path is decoded before its last part is taken: ../../evil.sh gives evil.sh. Taken
        // first and decoded later, the part would be cleaned to -..-evil.sh instead.
        QTest::newRow("encoded separator in the path")
            << QByteArray("{'type':'file'}") << "https://h.test/x/..%2F..%2Fevil.sh"
            << "evil.sh";
    }
    void saveFileName()
    {
        QFETCH(QByteArray, itemJson);
        QFETCH(QString, url);
        QFETCH(QString, name);
        // The time is passed in rather than read from a clock, which lets the row that falls back
        // to it expect a fixed name.
        const QString proposed = SharedItemText::saveFileName(item(itemJson), QUrl(url), 1700000000);
        QCOMPARE(proposed, name);
        // This holds for every row whatever its expected name says, so a separator written into
        // the table by mistake fails too.
        QVERIFY(!proposed.contains(QLatin1Char('/')) && !proposed.contains(QLatin1Char('\\')));
    }

    void itemTexts_data()
    {
        QTest::addColumn<QByteArray>("itemJson");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // A media_url of one space counts as missing, so the file address is used. The two
        // literals join into ' r.pdf ', which is trimmed for the title, and 1536 bytes read as 1.5
        // KB.
        QTest::newRow("file with meta") << QByteArray(
            "{'type':'file','media_url':' ','file':'https://h.test/r.pdf','file_meta':{'original_name':' "
            "r.pdf ','extension':'pdf','file_size':1536}}")
                                        << "https://h.test/r.pdf"
                                        << "r.pdf"
                                        << "1.5 KB - PDF";
        // A size of '0' adds no size text, even though it arrives as a string. With no extension
        // in file_meta, the label is what follows the address's last dot, in capitals, slash
        // included.
        QTest::newRow("size as text, extension from a folder")
            << QByteArray("{'type':'file','url':'https://h.test/music.box/track','file_meta':{'file_size':'0'}}")
            << "https://h.test/music.box/track"
            << "File attachment"
            << "BOX/TRACK";
        // A null name is passed over like a missing one. The item's time_ago is not shown, because
        // the type already gives a label.
        QTest::newRow("contact name, display name when name is null")
            << QByteArray("{'type':'contact','contact':{'name':null,'display_name':'Ines'},'time_ago':'2h'}") << ""
            << "Ines"
            << "CONTACT";
        QTest::newRow("location address")
            << QByteArray("{'type':'location','location':{'address':'Pier 4'},'url':'https://maps.test/p'}")
            << "https://maps.test/p"
            << "Pier 4"
            << "LOCATION";
        QTest::newRow("link titled by its host")
            << QByteArray("{'type':'link','url':'https://boats.test/','time_ago':'today'}") << "https://boats.test/"
            << "boats.test"
            << "LINK";
        QTest::newRow("image without anything") << QByteArray("{'type':'image'}") << ""
                                                << "Image attachment"
                                                << "IMAGE";
        // A type without rules of its own still works: its capitals make the label and the trimmed
        // message makes the title.
        QTest::newRow("unknown type") << QByteArray("{'type':'poll','message':' Vote '}") << ""
                                      << "Vote"
                                      << "POLL";
    }
    void itemTexts()
    {
        QFETCH(QByteArray, itemJson);
        QFETCH(QString, resolved);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const SharedMediaItem i = item(itemJson);
        QCOMPARE(SharedItemText::resolvedUrl(i), resolved);
        QCOMPARE(SharedItemText::displayTitle(i), title);
        QCOMPARE(SharedItemText::displaySubtitle(i), subtitle);
    }

    void subtitleFallsBackToTimeThenTapToOpen()
    {
        // An item whose type is blank has no label: the time, else "Tap to open".
        QCOMPARE(SharedItemText::displaySubtitle(item("{'type':'','time_ago':'today'}")), QStringLiteral("today"));
        QCOMPARE(SharedItemText::displaySubtitle(item("{'type':''}")), QStringLiteral("Tap to open"));
    }

    void panelSectionsFromAnOverview()
    {
        // Items empty: the grouped lists, images before videos, cut to 6; the
        // count from the page's counts.
        QJsonArray images;
        for (int n = 0; n < 5; ++n)
            images.append(QJsonObject{{"id", QString::number(n)}, {"type", "image"}});
        QJsonObject withImages = json("{'counts':{'images':5,'videos':9,'links':1,'contacts':1}}");
        QJsonObject grouped = json("{'videos':[{'id':'v1','type':'video'},{'id':'v2','type':'video'}],"
                                   "'links':[{'id':'l','type':'link'}],'contacts':[{'id':'c','type':'contact'}]}");
        // The images must be in grouped before it goes into withImages, since insert() stores a
        // copy and later changes to grouped would not reach it.
        grouped.insert("images", images);
        withImages.insert("grouped", grouped);
        const std::optional<SharedMediaPage> overview = SharedMediaPage::fromJson(withImages);
        // Five images and two videos make seven candidates, so the cut to six drops v2.
        const QList<SharedMediaItem> media = categoryItems(Category::media, overview, {}, true);
        QCOMPARE(ids(media), (QStringList{"0", "1", "2", "3", "4", "v1"}));
        // The count adds 5 images and 9 videos from the page's counts. It exceeds both the seven
        // items listed and the six passed in, so the panel can show a total beyond what it holds.
        QCOMPARE(categoryCount(Category::media, overview, media.size()), 14);
        // Contacts share the links section and come after the links.
        QCOMPARE(ids(categoryItems(Category::links, overview, {}, true)), (QStringList{"l", "c"}));
        QCOMPARE(categoryCount(Category::files, overview, 0), 0);
        // With both numbers at zero, either flag alone is enough to offer see-all.
        QVERIFY(!seeAllAvailable(0, 0, false, false));
        QVERIFY(seeAllAvailable(0, 0, true, false));
        QVERIFY(seeAllAvailable(0, 0, false, true));

        // Items present: filtered by category in order; the dialog never cuts.
        QJsonArray many;
        for (int n = 0; n < 10; ++n)
            many.append(QJsonObject{{"id", QString::number(n)}, {"type", n % 2 ? "video" : "image"}});
        // Audio belongs to files, which is why the uncut media list below has 10 entries and not
        // 11.
        many.append(QJsonObject{{"id", "f"}, {"type", "audio"}});
        const std::optional<SharedMediaPage> full = SharedMediaPage::fromJson(QJsonObject{{"items", many}});
        QCOMPARE(categoryItems(Category::media, full, {}, true).size(), 6);
        QCOMPARE(categoryItems(Category::media, full, {}, false).size(), 10);
        QCOMPARE(ids(categoryItems(Category::files, full, {}, false)), QStringList{"f"});

        // An empty overview shows nothing, even with loaded photos.
        const std::optional<SharedMediaPage> empty = SharedMediaPage::empty("1");
        const QList<ChatMessage> photos{
            ChatMessage::fromJson(json("{'message_id':'1','image':'https://h.test/a.jpg'}"))};
        // The optional holds a page, even if one without items, and that page decides. It is
        // std::nullopt that makes categoryItems look at the messages.
        QVERIFY(categoryItems(Category::media, empty, photos, true).isEmpty());
    }

    void panelSectionsFromMessages()
    {
        const QList<ChatMessage> messages{
            ChatMessage::fromJson(
                json("{'message_id':'1','image':'https://h.test/a.jpg','time':'09:00','time_ago':'now'}")),
            ChatMessage::fromJson(json("{'message_id':'2','video':'https://h.test/v.mp4'}")),
            ChatMessage::fromJson(json("{'message_id':'3','image':'https://h.test/b.jpg'}")),
            ChatMessage::fromJson(json("{'message_id':'4','voice_note':'https://h.test/n.m4a'}")),
            ChatMessage::fromJson(json("{'message_id':'5','message':'see (https://boats.test/map) now'}")),
            ChatMessage::fromJson(json("{'message_id':'6','message':'no address here'}")),
        };
        // From messages, photos and videos keep the order of the messages (image, video, image),
        // unlike the grouped lists, where images come first.
        const QList<SharedMediaItem> media = categoryItems(Category::media, std::nullopt, messages, true);
        QCOMPARE(media.size(), 3);
        // Without an overview there are no counts to read, so the number of items passed in is the
        // answer.
        QCOMPARE(categoryCount(Category::media, std::nullopt, media.size()), 3);
        QCOMPARE(media[0].type(), QStringLiteral("image"));
        QCOMPARE(media[0].thumbnail(), QStringLiteral("https://h.test/a.jpg"));
        QCOMPARE(media[0].mediaUrl(), QStringLiteral("https://h.test/a.jpg"));
        // The message has both a time and a time_ago; the item's date text is the former.
        QCOMPARE(media[0].createdAt(), QStringLiteral("09:00"));
        QCOMPARE(media[1].type(), QStringLiteral("video"));

        const QList<SharedMediaItem> files = categoryItems(Category::files, std::nullopt, messages, true);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].type(), QStringLiteral("audio"));
        QCOMPARE(files[0].thumbnail(), QString());
        QCOMPARE(files[0].mediaUrl(), QStringLiteral("https://h.test/n.m4a"));

        // The address stops before the closing parenthesis.
        const QList<SharedMediaItem> links = categoryItems(Category::links, std::nullopt, messages, true);
        // The media addresses of messages 1 to 4 do not count as links; the one link is found
        // inside the text of message 5.
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0].type(), QStringLiteral("link"));
        QCOMPARE(links[0].url(), QStringLiteral("https://boats.test/map"));
    }

    void mergeKeepsFirstPlacesAndLastValues()
    {
        const std::optional<SharedMediaPage> first = SharedMediaPage::fromJson(
            json("{'conversation_id':'1','category':'media','items':[{'id':'1','type':'image','message':'old'},"
                 "{'id':'2','type':'image'},{'type':'image','message_id':'9','url':'https://h.test/n.jpg',"
                 "'created_at':'t'}],'counts':{'images':2},'total_count':2,'next_offset':3,'has_more':true}"));
        const SharedMediaPage second = SharedMediaPage::fromJson(
            json("{'category':' ','items':[{'id':'1','type':'image','message':'new'},{'id':'3','type':'image'},"
                 "{'type':'image','message_id':'9','url':'https://h.test/n.jpg','created_at':'t'},"
                 "{'id':'1','type':'video'}],'counts':{'images':1},'total_count':1,'offset':3,'has_more':false}"));
        const SharedMediaPage merged = mergePages(first, second);
        // Item 1 keeps its first place but takes the newer value. The item without an id is
        // recognised by its other fields and not repeated. Item 3 is appended, and so is the video
        // with id 1, because the same id under another type is another item.
        QCOMPARE(ids(merged.items()), (QStringList{"1", "2", "image@https://h.test/n.jpg", "3", "1"}));
        QCOMPARE(merged.items()[0].message(), QStringLiteral("new"));
        QCOMPARE(merged.items()[4].type(), QStringLiteral("video"));
        QCOMPARE(merged.conversationId(), QStringLiteral("1"));
        // The second page's category is blank and its conversation id absent, so both come from
        // the first page.
        QCOMPARE(merged.category(), QStringLiteral("media"));
        QCOMPARE(merged.counts().images(), 2);
        // The pages claim totals of 2 and 1, fewer than the five items now held, so the total
        // rises to the length of the merged list.
        QCOMPARE(merged.totalCount(), 5);
        QCOMPARE(merged.offset(), 3);
        // The second page has no next offset, and the first page's 3 must not survive, or a
        // further load would start at 3 again.
        QVERIFY(!merged.nextOffset());
        QVERIFY(!merged.hasMore());

        // An empty side gives the other list unchanged; no old page, the new one.
        QCOMPARE(ids(mergeItems({}, second.items())).size(), 4);
        QCOMPARE(ids(mergeItems(first->items(), {})).size(), 3);
        QCOMPARE(mergePages(std::nullopt, second).items().size(), 4);
    }

    void socialPlatforms_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        // Spaces, capitals and the underscore form are all resolved by normalizedPlatform; the
        // icon and colour lookups below receive its result, not the raw text.
        QTest::newRow("linkedin written loosely") << " LinkedIn_In "
                                                  << "linkedin"
                                                  << "#0a66c2"
                                                  << "#0a66c2";
        // The one row whose colour depends on the theme: near-black on light, white on dark.
        QTest::newRow("twitter is x") << "twitter"
                                      << "x"
                                      << "#111827"
                                      << "#ffffff";
        QTest::newRow("vkontakte") << "VKontakte"
                                   << "vk"
                                   << "#0077ff"
                                   << "#0077ff";
        QTest::newRow("site is a website") << "site"
                                           << "website"
                                           << ""
                                           << "";
        QTest::newRow("unlisted") << "mastodon"
                                  << "website"
                                  << ""
                                  << "";
        QTest::newRow("facebook") << "facebook"
                                  << "facebook"
                                  << "#1877f2"
                                  << "#1877f2";
    }
    void socialPlatforms()
    {
        QFETCH(QString, platform);
        QFETCH(QString, icon);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        const QString normalized = ContactPanelRules::normalizedPlatform(platform);
        QCOMPARE(ContactPanelRules::socialIconName(normalized), icon);
        // A missing brand colour becomes an empty string, so the table can state it.
        // QColor::name() gives lower-case #rrggbb, and the expected colours must be written the
        // same way.
        const auto colourName = [&](bool isDark) {
            const std::optional<QColor> c = ContactPanelRules::socialBrandColor(normalized, isDark);
            return c ? c->name() : QString();
        };
        QCOMPARE(colourName(false), light);
        QCOMPARE(colourName(true), dark);
    }

    void actionWidths_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        QTest::newRow("one takes the row") << 1 << 340.0;
        // A gap of 10 lies between buttons: (340 - 10) / 2 is 165, and four buttons share 340 -
        // 30, giving 77.5 each.
        QTest::newRow("two") << 2 << 165.0;
        QTest::newRow("three") << 3 << (340.0 - 20) / 3;
        QTest::newRow("four") << 4 << 77.5;
    }
    void actionWidths()
    {
        QFETCH(int, count);
        QFETCH(double, width);
        // QCOMPARE compares doubles with a tolerance, so the endless fraction for three buttons
        // needs no rounding.
        QCOMPARE(ContactPanelRules::actionButtonWidth(340, count), width);
    }
};

PARLOHAUS_TEST(SharedContentRulesTest)
#include "SharedContentRulesTest.moc"
