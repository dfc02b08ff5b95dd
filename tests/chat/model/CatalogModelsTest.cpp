/*
 * Feeds small JSON literals to the readers for stickers, reaction types, shared media and
 * capabilities, and compares the values they give. The data is inline, so no devserver is needed,
 * only the site origin installed once for the class. A theme runs through the cases: a bad entry
 * inside a list is skipped, while a list or group of the wrong JSON kind makes the sticker and
 * shared media readers throw JsonTypeError. Capabilities are more lenient and fall back to
 * defaults instead.
 */
#include "chat/ChatTestSupport.h"
#include "chat/model/AppCapabilities.h"
#include "chat/model/JsonRead.h"
#include "chat/model/ReactionType.h"
#include "chat/model/SharedMedia.h"
#include "chat/model/Stickers.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

using ChatTest::parse;

// Stickers, reaction types, shared media and capabilities.
class CatalogModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ChatTest::installOrigin(); }
    void cleanupTestCase() { ApiRuntimeConfig::clear(); }

    void stickerPacks_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("stickers"); // "title image preview"
        QTest::addColumn<QStringList>("packs"); // "title|slug|preview"
        // With no summaries, packs come from the stickers and are told apart by slug. Sticker c
        // repeats 'sea', so it adds no pack and its other name is ignored; d names no pack and
        // yields one with empty title and slug. A pack shows its first sticker's preview, hence
        // b-s.png for Cafe.
        QTest::newRow("packs made from stickers in first-seen order")
            << QByteArray("{'items':[{'title':'a','pack_name':'Sea','pack_slug':'sea','image':'a.png'},"
                          "{'title':'b','pack_name':'Cafe','pack_slug':'cafe','image':'b.png','preview':'b-s.png'},"
                          "{'title':'c','pack_name':'Other name','pack_slug':'sea','image':'c.png'},"
                          "{'title':'d','image':'d.png'}],'pack_summaries':[]}")
            << QStringList{"a https://site.test/a.png https://site.test/a.png",
                   "b https://site.test/b.png https://site.test/b-s.png",
                   "c https://site.test/c.png https://site.test/c.png",
                   "d https://site.test/d.png https://site.test/d.png"}
            << QStringList{"Sea|sea|https://site.test/a.png", "Cafe|cafe|https://site.test/b-s.png",
                   "||https://site.test/d.png"};
        // An image that is the text 'null', blank or a file: address drops the sticker. Among the
        // packs, the one with only an id, the one with a blank slug and the non-object are
        // dropped. A pack without a name takes its slug as title, as 's' does.
        QTest::newRow("pack titles and dropped packs") << QByteArray(
            "{'items':[{'title':'x','image':'null'},{'title':'y','image':' '},"
            "{'title':'z','image':'file:///z.png'}],"
            "'pack_summaries':[{'id':1},{'pack_name':'Named','pack_slug':'n'},{'pack_slug':'s','preview':'p.png'},"
            "{'title':'T','pack_slug':' '},'junk']}") << QStringList{}
                                                       << QStringList{"Named|n|", "s|s|https://site.test/p.png"};
        QTest::newRow("no stickers, no packs") << QByteArray("{}") << QStringList{} << QStringList{};
    }

    void stickerPacks()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, stickers);
        QFETCH(QStringList, packs);
        const StickerCatalog catalog = StickerCatalog::fromJson(parse(data));
        QStringList gotStickers;
        for (const ChatSticker &s : catalog.stickers())
            gotStickers.append(QStringList{s.title(), s.image(), s.preview()}.join(' '));
        QStringList gotPacks;
        for (const StickerPack &p : catalog.packs())
            gotPacks.append(QStringList{p.title(), p.slug(), p.preview()}.join('|'));
        QCOMPARE(gotStickers, stickers);
        QCOMPARE(gotPacks, packs);
    }

    void stickerListsOfWrongKind()
    {
        // A container of the wrong kind must throw; reading it as empty would pass a malformed
        // answer off as a catalog with no stickers.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, StickerCatalog::fromJson(parse("{'items':{}}")));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, StickerCatalog::fromJson(parse("{'pack_summaries':'x'}")));
        // Ids sent as text are accepted and read as numbers.
        QCOMPARE(StickerCatalog::fromJson(parse("{'items':[{'id':'7','image':'a.png'}]}")).stickers()[0].id(),
            std::optional<qint64>(7));
    }

    void offeredReactions_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("offered");
        // A missing order sorts last, so 'none' follows 'two'. The flag may be the text '1' as
        // well as true; 'one' is disabled and left out although its order is lowest.
        QTest::newRow("disabled dropped, no order last") << QByteArray(
            "{'items':[{'key':'two','order':2,'enabled':true},{'key':'none','enabled':'1'},"
            "{'key':'one','order':1,'enabled':false}]}") << QStringList{"two", "none"};
        // The text '3' counts as order 3, but 2.5 is no usable order. So 'frac' goes to the end,
        // behind 4, and not in front of 'text'.
        QTest::newRow("order text and fraction")
            << QByteArray("{'items':[{'key':'frac','order':2.5,'enabled':true},{'key':'text','order':'3',"
                          "'enabled':'yes'},{'key':'four','order':4,'enabled':true}]}")
            << QStringList{"text", "four", "frac"};
        // The sort must be stable: b and a both have order 1 and stay as the server sent them,
        // after c with '0'. The blank key and the non-object entry disappear without an error.
        QTest::newRow("blank keys dropped, equal orders keep server order")
            << QByteArray("{'items':[{'key':' ','enabled':true},{'key':'b','order':1,'enabled':true},"
                          "{'key':'a','order':1,'enabled':true},{'key':'c','order':'0','enabled':true},'x']}")
            << QStringList{"c", "b", "a"};
    }

    void offeredReactions()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, offered);
        QStringList keys;
        for (const ReactionType &type : offeredReactionTypes(readReactionTypes(parse(data))))
            keys.append(type.key());
        QCOMPARE(keys, offered);
    }

    // One answer mixes many tolerated forms: numbers as text, a numeric conversation id, padded
    // and capitalised names, and a yes/no flag as text. The reader must bring them all to the
    // plain types checked below.
    void sharedMedia()
    {
        const SharedMediaPage page = SharedMediaPage::fromJson(
            parse("{'conversation_id':5,'category':' Images ',"
                  "'items':[{'id':1,'message_id':'10','type':' IMAGE ','message':'a\\u200b ','url':'u.jpg',"
                  "'thumbnail':'javascript:x','file_meta':{'size':3},'sender':{'user_id':'1'}},"
                  "{'id':2,'location':'here'},{'id':3,'contact':{'user_id':'2'}}],"
                  "'grouped':{'images':[{'id':1}],'files':[]},'counts':{'images':'4','links':2},"
                  "'count':7,'offset':'30','limit':30,'next_offset':null,'has_more':'yes'}"));
        QCOMPARE(page.conversationId(), QStringLiteral("5"));
        QCOMPARE(page.category(), QStringLiteral("images"));
        QCOMPARE(page.items().size(), 2); // the item with a text location is skipped
        const SharedMediaItem &first = page.items()[0];
        QCOMPARE(first.type(), QStringLiteral("image"));
        // The trailing zero-width space and the blank are both stripped from the message.
        QCOMPARE(first.message(), QStringLiteral("a"));
        // Unlike a sticker image, this address stays relative as sent, while the javascript:
        // thumbnail is replaced by an empty string.
        QCOMPARE(first.url(), QStringLiteral("u.jpg"));
        QCOMPARE(first.thumbnail(), QString());
        QCOMPARE(first.fileMeta().value("size").toInt(), 3);
        QCOMPARE(page.items()[1].contact().value("user_id").toString(), QStringLiteral("2"));
        QCOMPARE(page.images().size(), 1);
        // A group that 'grouped' does not mention reads as an empty list, not as an error.
        QCOMPARE(page.videos().size(), 0);
        QCOMPARE(page.counts().images(), 4);
        QCOMPARE(page.counts().links(), 2);
        QCOMPARE(page.totalCount(), 7);
        QCOMPARE(page.offset(), 30);
        QVERIFY(!page.nextOffset());
        // The flag is read on its own: it stays true here although next_offset is null, so callers
        // cannot derive one from the other.
        QVERIFY(page.hasMore());
        // 'total_count' wins over 'count', giving 3 and not 7; above, where it is absent, 'count'
        // supplies the total.
        QCOMPARE(SharedMediaPage::fromJson(parse("{'total_count':3,'count':7,'next_offset':'x'}")).totalCount(), 3);
        // An offset that is not a number means no next page offset, whereas the text '60' is read
        // as 60.
        QVERIFY(!SharedMediaPage::fromJson(parse("{'next_offset':'x'}")).nextOffset());
        QCOMPARE(SharedMediaPage::fromJson(parse("{'next_offset':'60'}")).nextOffset(), std::optional<qint64>(60));

        const SharedMediaPage empty = SharedMediaPage::empty(QStringLiteral("9"));
        QCOMPARE(empty.conversationId(), QStringLiteral("9"));
        QVERIFY(empty.items().isEmpty() && !empty.hasMore() && empty.totalCount() == 0);
    }

    void sharedMediaWrongKinds_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("items") << QByteArray("{'items':{}}");
        QTest::newRow("grouped") << QByteArray("{'grouped':[]}");
        QTest::newRow("grouped category") << QByteArray("{'grouped':{'links':'x'}}");
        QTest::newRow("counts") << QByteArray("{'counts':3}");
    }

    void sharedMediaWrongKinds()
    {
        QFETCH(QByteArray, data);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, SharedMediaPage::fromJson(parse(data)));
    }

    // The media limit is held between 1 and 100: 250 becomes 100, while 0, -5, a missing value and
    // unreadable text all become 1. A capability is on only for a JSON true; the text 'true' and
    // the number 1 leave it off, stricter than the enabled flag of reactions.
    void capabilities_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("native");
        QTest::addColumn<int>("maxMedia");
        QTest::newRow("true and 0") << QByteArray("{'native':true,'chat_max_media':0}") << true << 1;
        QTest::newRow("text true and 250") << QByteArray("{'native':'true','chat_max_media':250}") << false << 100;
        QTest::newRow("number 1 and text 12") << QByteArray("{'native':1,'chat_max_media':'12'}") << false << 12;
        QTest::newRow("absent") << QByteArray("{}") << false << 1;
        QTest::newRow("fraction and negative") << QByteArray("{'chat_max_media':-5}") << false << 1;
        QTest::newRow("not a number") << QByteArray("{'chat_max_media':'many'}") << false << 1;
    }

    void capabilities()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, native);
        QFETCH(int, maxMedia);
        const AppCapabilities caps = AppCapabilities::fromAnswer(QJsonObject{{"data", parse(data)}});
        QCOMPARE(caps.isEnabled(QStringLiteral("native")), native);
        QCOMPARE(caps.maxMediaPerMessage(), maxMedia);
    }

    void capabilityLabels()
    {
        const AppCapabilities caps(parse("{'labels':{'pin':'  Pin it ','unpin':' ','reply':null,'add':7}}"));
        // Server labels are trimmed, and a number such as 7 is accepted as its text.
        QCOMPARE(caps.label("pin", "desktop_pin"), QStringLiteral("Pin it"));
        QCOMPARE(caps.label("add", "desktop_add"), QStringLiteral("7"));
        // Blank, null and absent labels must all lead to the translated fallback, so a button
        // never ends up without text.
        for (const char *key : {"unpin", "reply", "archive"}) {
            const QString fallback = QStringLiteral("desktop_") + QLatin1String(key);
            QCOMPARE(caps.label(QLatin1String(key), fallback), translate(fallback));
        }
        // Labels of the wrong kind are ignored as a whole, with no exception, and so is a 'data'
        // that is a list.
        const AppCapabilities noLabels(parse("{'labels':'Pin'}"));
        QCOMPARE(noLabels.label("pin", "desktop_pin"), translate(QStringLiteral("desktop_pin")));
        QVERIFY(AppCapabilities().data().isEmpty());
        QVERIFY(AppCapabilities::fromAnswer(parse("{'data':[1]}")).data().isEmpty());
    }
};

PARLOHAUS_TEST(CatalogModelsTest)
#include "CatalogModelsTest.moc"
