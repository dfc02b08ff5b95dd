/*
 * Reads the devserver's fixture files through the same model readers the client uses and checks
 * that they understand the content. Files come from the source tree named by PARLOHAUS_SOURCE_DIR,
 * with the origin placeholder filled in, and are wrapped in an answer envelope where a reader
 * expects one. Entry counts are compared with the raw JSON or fixed numbers, because a reader that
 * skips a bad entry would otherwise hide it. The tests depend on order: messagePages collects the
 * messages by id that messageKinds later looks up. Editing a fixture usually means editing the
 * expectations here too.
 */
#include "chat/ChatTestSupport.h"
#include "chat/model/AppCapabilities.h"
#include "chat/model/ChatPages.h"
#include "chat/model/ConversationThread.h"
#include "chat/model/ReactionType.h"
#include "chat/model/SharedMedia.h"
#include "chat/model/Stickers.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {

// Without the variable this would be an absolute path from the root; initTestCase skips the class
// in that case, before any test reads a fixture.
QString fixtureDir()
{
    return qEnvironmentVariable("PARLOHAUS_SOURCE_DIR") + QStringLiteral("/devserver/fixtures");
}

// A fixture as the site serves it: "{origin}" stands for the site's origin.
QJsonObject fixture(const QString &name)
{
    QFile file(fixtureDir() + QLatin1Char('/') + name);
    // A QCOMPARE or QVERIFY cannot stop a test from inside a helper that returns a value, so an
    // unreadable file ends the whole program with its path.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(file.fileName()));
    QByteArray bytes = file.readAll();
    // Replacing in the raw bytes before parsing reaches every address, however deeply it is nested
    // in the JSON.
    bytes.replace("{origin}", ChatTest::kOrigin.toUtf8());
    return ChatTest::parseExact(bytes);
}

// The fixtures hold only the payload. This adds the envelope around it, since the fromAnswer
// readers look for their input under "data".
QJsonObject answer(const QJsonValue &data)
{
    return QJsonObject{{"status", "success"}, {"message", ""}, {"data", data}};
}

} // namespace

// Every chat fixture of the devserver reads through the client's readers
// without a skipped entry, and its messages cover every content kind.
class ChatFixturesTest : public QObject
{
    Q_OBJECT

    QHash<QString, ChatMessage> m_messages;

private slots:
    void initTestCase()
    {
        ChatTest::installOrigin();
        if (qEnvironmentVariableIsEmpty("PARLOHAUS_SOURCE_DIR"))
            QSKIP("PARLOHAUS_SOURCE_DIR is not set (run through CTest)");
    }
    void cleanupTestCase() { ApiRuntimeConfig::clear(); }

    void everyFixtureHasAReader()
    {
        const QStringList known{"chat-messages.json", "chat-conversations.json", "chat-conversation-details.json",
            "chat-contacts.json", "chat-stickers.json", "chat-reaction-types.json", "chat-shared-media.json"};
        // The pattern takes in only chat-*.json, so capabilities.json is not listed although it
        // has a test below.
        const QStringList present = QDir(fixtureDir()).entryList({"chat-*.json"}, QDir::Files, QDir::Name);
        for (const QString &name : present)
            QVERIFY2(known.contains(name), qPrintable(name + " has no reader check in this test"));
        // The loop catches a new fixture that nobody added to the list; the equal count catches a
        // listed one that has gone missing.
        QCOMPARE(present.size(), known.size());
    }

    void messagePages()
    {
        const QJsonObject pages = fixture("chat-messages.json");
        // With an empty object the loop below would run zero times and the test would pass without
        // checking anything.
        QVERIFY(!pages.isEmpty());
        for (auto it = pages.constBegin(); it != pages.constEnd(); ++it) {
            const MessagePage page = MessagePage::fromAnswer(answer(it.value()));
            // Equal sizes show that the reader skipped no message; a skipped one would otherwise
            // just be absent.
            QCOMPARE(page.messages().size(), it.value().toObject().value("messages").toArray().size());
            for (const ChatMessage &m : page.messages()) {
                // The fixture maps conversation ids to pages, so each message must belong to the
                // key it is stored under.
                QCOMPARE(m.conversationId(), it.key());
                // Qt Test runs the slots in the order they are declared, so this map is full when
                // messageKinds starts. Running messageKinds alone finds it empty and fails on its
                // first check. Message ids must be unique across all pages, or a later message
                // would replace an earlier one.
                m_messages.insert(m.messageId(), m);
            }
        }
    }

    // Each row names a message id from the fixture and the fields that matter for its kind, as
    // they come out of ChatTest::describe. Addresses are expected with the test origin, as the
    // placeholder is already filled in.
    void messageKinds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("text") << "101"
                              << QByteArray("{'messageType':'text','userFullname':'Bruno Okafor',"
                                            "'previewText':'Morning Ada! Ready for the harbour walk?'}");
        QTest::newRow("html text, split name") << "102"
                                               << QByteArray("{'userFullname':'Ada Lindqvist',"
                                                             "'hasSharedContent':true}");
        // The total is the sum of the single counts: 2 love and 1 like make 3. With an image, the
        // preview is the word 'Photo'.
        QTest::newRow("image with reactions")
            << "103"
            << QByteArray("{'image':'https://site.test/media/photos/harbour.jpg',"
                          "'reactions':{'love':2,'like':1},'reactionsTotalCount':3,'iReact':true,'iReaction':'love',"
                          "'previewText':'Photo'}");
        QTest::newRow("video") << "104" << QByteArray("{'video':'https://site.test/media/videos/waves.mp4'}");
        QTest::newRow("voice note") << "105" << QByteArray("{'previewText':'Voice note'}");
        QTest::newRow("sticker") << "106"
                                 << QByteArray("{'sticker':'https://site.test/media/stickers/wave.png',"
                                               "'stickerPreview':'https://site.test/media/stickers/wave-small.png',"
                                               "'previewText':'Wave'}");
        QTest::newRow("nested file") << "107" << QByteArray("{'previewText':'route.pdf','hasSharedContent':true}");
        // The source keeps its relative path as sent, while url and downloadUrl are full
        // addresses.
        QTest::newRow("flat file") << "108"
                                   << QByteArray(
                                          "{'file':{'source':'uploads/files/tides.csv',"
                                          "'url':'https://site.test/media/files/tides.csv',"
                                          "'downloadUrl':'https://site.test/media/files/tides.csv?download=1',"
                                          "'name':'tides.csv','mimeType':'text/csv','extension':'csv','size':1290}}");
        QTest::newRow("native attachments")
            << "109"
            << QByteArray("{'attachments':['photo https://site.test/media/photos/pier-1.jpg pier-1.jpg',"
                          "'photo https://site.test/media/photos/pier-2.jpg pier-2.jpg']}");
        // Attachments are described as kind, address and name. The GIF is expected as a photo
        // named 'GIF', last in the list, and keeps its own host.
        QTest::newRow("media layout and gif")
            << "110"
            << QByteArray("{'attachments':['photo https://site.test/media/photos/boat.jpg boat.jpg',"
                          "'video https://site.test/media/videos/boat.mp4 boat.mp4',"
                          "'file https://site.test/media/files/boat-plan.pdf boat-plan.pdf',"
                          "'audio https://site.test/media/voice/boat-horn.m4a boat-horn.m4a',"
                          "'photo https://gifs.parlohaus.test/anchor.gif GIF']}");
        QTest::newRow("story reaction") << "111"
                                        << QByteArray("{'storyAction':'story_reaction|love','storyId':31,"
                                                      "'storyText':'Sunrise at the lighthouse'}");
        // The part after the bar is the reaction: 'love' in the row above, and a dash here because
        // a reply carries none.
        QTest::newRow("story reply") << "112"
                                     << QByteArray("{'storyAction':'story_reply|-','storyText':'Harbour lights',"
                                                   "'previewText':'Great shot!'}");
        QTest::newRow("call") << "113" << QByteArray("{'messageType':'call','previewText':'Audio call'}");
        QTest::newRow("reply quote") << "114" << QByteArray("{'replyTo':'Morning Ada! Ready for the harbour walk?'}");
        // Here the quote shows the word 'Photo', where the row above shows the quoted text itself.
        QTest::newRow("reply snippet") << "115" << QByteArray("{'replyTo':'Photo'}");
        QTest::newRow("edited") << "116" << QByteArray("{'edited':true}");
        // A locked message keeps its sender but must give no content: the text is empty, image,
        // file and quote are null, and details cannot be requested.
        QTest::newRow("locked") << "117"
                                << QByteArray("{'messageType':'locked','text':'','image':null,'file':null,"
                                              "'replyTo':null,'canGetDetails':false,'userName':'bruno'}");
        QTest::newRow("link text") << "118" << QByteArray("{'hasSharedContent':true}");
        // Ids are handled as text in the client, so a sender id must come out as '1001' even when
        // it is sent as a number.
        QTest::newRow("numeric sender id") << "202" << QByteArray("{'userId':'1001'}");
        QTest::newRow("page message") << "402" << QByteArray("{'pageId':501,'userFullname':'Parlohaus Café'}");
    }

    void messageKinds()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, expected);
        // Stops with the id when the message was not collected. Otherwise value() would return a
        // default message and the failure would look like wrong fields.
        QVERIFY2(m_messages.contains(id), qPrintable(id));
        CHAT_COMPARE_FIELDS(ChatTest::describe(m_messages.value(id)), ChatTest::parse(expected));
    }

    void conversations()
    {
        const QJsonObject raw = fixture("chat-conversations.json");
        const ConversationPage page = ConversationPage::fromAnswer(answer(raw));
        QCOMPARE(page.items().size(), raw.value("items").toArray().size());
        QVERIFY(!page.hasMore());
        QStringList order;
        // The page is const and keeps the server's order, so the indices used below are positions
        // in the fixture and not in this sorted list.
        for (const ConversationSummary &row : sortConversations(page.items()))
            order.append(row.conversationId());
        QCOMPARE(order, (QStringList{"2", "4", "3", "1", "5", "6"}));
        QVERIFY(page.items()[1].isMuted());
        QVERIFY(page.items()[2].multipleRecipients());
        QVERIFY(page.items()[3].isChatbox());
        // Each row needs a last message with some preview text; the pointer-like value is tested
        // first, so a missing one fails with the id and is not dereferenced.
        for (const ConversationSummary &row : page.items())
            QVERIFY2(
                row.lastMessage() && !row.lastMessage()->previewText().isEmpty(), qPrintable(row.conversationId()));

        const QJsonObject details = fixture("chat-conversation-details.json");
        // List and details describe the same conversations in two files. This loop keeps them in
        // step, matching them by conversation id and comparing the pinned state.
        for (const ConversationSummary &row : page.items()) {
            const QJsonObject detail = details.value(row.conversationId()).toObject();
            // Looking up a missing key gives an empty object, so the presence of the detail is
            // checked before reading it.
            QVERIFY2(detail.value("conversation").isObject(), qPrintable(row.conversationId()));
            const ConversationThread thread = ConversationThread::fromJson(detail.value("conversation").toObject());
            QCOMPARE(thread.conversationId(), row.conversationId());
            QCOMPARE(thread.isPinned(), row.isPinned());
            // "5" has a peer ada blocked, "6" an account that takes no messages.
            const bool closed = row.conversationId() == "5" || row.conversationId() == "6";
            // Being closed and being blocked are separate: "5" is both, while "6" takes no
            // messages but is not blocked.
            QCOMPARE(thread.canSendMessages(), !closed);
            QCOMPARE(thread.isBlocked(), row.conversationId() == "5");
        }
        const ConversationThread bruno = ConversationThread::fromJson(details.value("1")["conversation"].toObject());
        QCOMPARE(bruno.pinnedMessage()->messageId(), QStringLiteral("103"));
        const ConversationThread chiara = ConversationThread::fromJson(details.value("2")["conversation"].toObject());
        QCOMPARE(chiara.about(), QStringLiteral("Cook at the Parlohaus Café."));
        QCOMPARE(chiara.socialLinks().size(), 2);
        QCOMPARE(chiara.typingNameList(), QStringLiteral("Chiara"));
        const ConversationThread group = ConversationThread::fromJson(details.value("3")["conversation"].toObject());
        QCOMPARE(group.typingNameList(), QStringLiteral("Bruno"));
        // Several names are joined with a comma and a blank, in one string ready for display.
        QCOMPARE(group.seenNameList(), QStringLiteral("Bruno, Chiara"));
    }

    void contacts()
    {
        const QJsonObject raw = fixture("chat-contacts.json");
        const ContactPage page = ContactPage::fromAnswer(answer(raw));
        QCOMPARE(page.items().size(), raw.value("items").toArray().size());
        // The conversation id of a contact is optional, so the comparison also shows that this
        // contact already has one.
        QCOMPARE(page.items()[1].conversationId(), std::optional<QString>(QStringLiteral("2")));
        QVERIFY(page.items()[1].canSendMessages());
        // Looks the contact up by user id and builds a thread from it; its name has to be taken
        // over from the contact.
        QCOMPARE(threadForContact(page.items(), QStringLiteral("1003"))->name(), QStringLiteral("Chiara Ferri"));
    }

    void stickers()
    {
        const StickerCatalog catalog = StickerCatalog::fromJson(fixture("chat-stickers.json"));
        // These are fixed counts, not taken from the raw file, so adding a sticker or pack to the
        // fixture means changing them.
        QCOMPARE(catalog.stickers().size(), 7);
        QCOMPARE(catalog.packs().size(), 3);
        QCOMPARE(catalog.packs()[1].title(), QStringLiteral("Café"));
        // The SVG sticker keeps its query string.
        QCOMPARE(catalog.stickers()[5].image(), QStringLiteral("https://site.test/media/stickers/flag.svg?v=2"));
        QCOMPARE(catalog.stickers()[3].preview(), QStringLiteral("https://site.test/media/stickers/coffee.png"));
    }

    void reactionTypes()
    {
        QStringList keys;
        for (const ReactionType &type : offeredReactionTypes(readReactionTypes(fixture("chat-reaction-types.json"))))
            keys.append(type.key());
        // Compares keys and order together, so a reaction that is disabled, renamed or moved in
        // the fixture shows up here.
        QCOMPARE(keys, (QStringList{"like", "love", "haha", "yay", "wow", "sad"}));
    }

    void sharedMedia()
    {
        // The pages are keyed by conversation id: "1" has shared media of every category, "3" has
        // none.
        const QJsonObject pages = fixture("chat-shared-media.json");
        const SharedMediaPage all = SharedMediaPage::fromJson(pages.value("1").toObject());
        QCOMPARE(all.items().size(), 7);
        QCOMPARE(all.totalCount(), 7);
        // Loops over pointers to the page's own lists, which stay valid as long as the page lives.
        // Seven categories with one entry each account for the 7 items checked above.
        for (const auto *list :
            {&all.images(), &all.videos(), &all.files(), &all.links(), &all.audio(), &all.locations(), &all.contacts()})
            QCOMPARE(list->size(), 1);
        QCOMPARE(all.locations()[0].location().value("name").toString(), QStringLiteral("Harbour gate"));
        const SharedMediaPage none = SharedMediaPage::fromJson(pages.value("3").toObject());
        // A page without entries must still say which category it answers for.
        QCOMPARE(none.category(), QStringLiteral("images"));
        QVERIFY(none.items().isEmpty() && !none.hasMore());
    }

    void capabilities()
    {
        const AppCapabilities caps = AppCapabilities::fromAnswer(answer(fixture("capabilities.json")));
        for (const char *key : {"native", "pages", "chat_gifs", "chat_photos", "chat_videos", "chat_files"})
            QVERIFY2(caps.isEnabled(QLatin1String(key)), key);
        // A capability reads as off both when the answer says so and when it does not mention it,
        // so this line does not tell the two apart.
        QVERIFY(!caps.isEnabled(QStringLiteral("story_music_itunes")));
        QCOMPARE(caps.maxMediaPerMessage(), 10);
        QCOMPARE(caps.label("pin", "desktop_pin"), QStringLiteral("Pin"));
        // For these two keys the translated fallback is expected, while 'pin' above takes the
        // label the fixture supplies.
        QCOMPARE(caps.label("gifs", "desktop_gifs"), translate(QStringLiteral("desktop_gifs")));
        QCOMPARE(caps.label("send", "desktop_send"), translate(QStringLiteral("desktop_send")));
    }
};

PARLOHAUS_TEST(ChatFixturesTest)
#include "ChatFixturesTest.moc"
