/*
 * Reads conversation threads, list rows, contacts, call users, pages and change feeds from JSON
 * and checks how missing, null and wrongly typed values are settled. Several cases pass one input
 * to two readers, such as thread and list row or conversation page and contact page, to pin where
 * they agree and where they differ. A malformed entry inside a list is skipped, while a list of
 * the wrong kind raises JsonTypeError. The site origin is installed once before the first case and
 * cleared after the last.
 */
#include "chat/ChatTestSupport.h"
#include "chat/model/ChatCallUser.h"
#include "chat/model/ChatPages.h"
#include "chat/model/ConversationThread.h"
#include "chat/model/JsonRead.h"
#include "chat/model/MessageChanges.h"
#include "support/TestSupport.h"

using ChatTest::parse;

class ConversationModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ChatTest::installOrigin(); }
    void cleanupTestCase() { ApiRuntimeConfig::clear(); }

    // Pinned, muted and archived are looked up at the top level first and then in preferences. The
    // right to send is read from its own key and otherwise derived from the blocked flag.
    void threadFlags_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("archived");
        QTest::newRow("blocked without can_send_messages")
            << QByteArray("{'is_blocked':true}") << false << false << false << false;
        QTest::newRow("not blocked without can_send_messages") << QByteArray("{}") << true << false << false << false;
        // The presence of the key decides here: null reads as false and does not fall back to the
        // blocked flag. For pinned and muted it is the other way round, see the null row below.
        QTest::newRow("null can_send_messages wins over not blocked")
            << QByteArray("{'can_send_messages':null,'is_blocked':false}") << false << false << false << false;
        // An explicit permission wins over the blocked flag; the two are not combined.
        QTest::newRow("can_send_messages yes while blocked")
            << QByteArray("{'can_send_messages':'yes','is_blocked':true}") << true << false << false << false;
        QTest::newRow("pinned from preferences")
            << QByteArray("{'preferences':{'is_pinned':true,'is_muted':'1'}}") << true << true << true << false;
        // False is a real answer and ends the search. Treating it like a missing value would pin
        // the thread again from preferences.
        QTest::newRow("top-level false wins over preferences")
            << QByteArray("{'is_pinned':false,'preferences':{'is_pinned':true}}") << true << false << false << false;
        // A null at the top level counts as missing, so the value in preferences is used.
        QTest::newRow("null top-level falls back")
            << QByteArray("{'is_muted':null,'preferences':{'is_muted':1}}") << true << false << true << false;
        QTest::newRow("archived 1") << QByteArray("{'archived':1}") << true << false << false << true;
        // The text '0' reads as false and still wins over the older-style key archived, because
        // is_archived is present.
        QTest::newRow("is_archived wins over archived")
            << QByteArray("{'is_archived':'0','archived':1}") << true << false << false << false;
        QTest::newRow("archived from preferences")
            << QByteArray("{'preferences':{'is_archived':'true'}}") << true << false << false << true;
        // Preferences of another kind are ignored without an error, and the flags keep their
        // defaults.
        QTest::newRow("preferences not an object")
            << QByteArray("{'preferences':'is_pinned'}") << true << false << false << false;
    }

    void threadFlags()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, canSend);
        QFETCH(bool, pinned);
        QFETCH(bool, muted);
        QFETCH(bool, archived);
        const ConversationThread thread = ConversationThread::fromJson(parse(json));
        QCOMPARE(thread.canSendMessages(), canSend);
        QCOMPARE(thread.isPinned(), pinned);
        QCOMPARE(thread.isMuted(), muted);
        QCOMPARE(thread.isArchived(), archived);
        // The list row reads the same flags the same way.
        const ConversationSummary row = ConversationSummary::fromJson(parse(json));
        QCOMPARE(row.isPinned(), pinned);
        QCOMPARE(row.isMuted(), muted);
        QCOMPARE(row.isArchived(), archived);
    }

    // One object gathers the conversions: numeric ids become text, a count sent as text becomes a
    // number, and a typing name sent as a number becomes text. The second message is a story
    // reaction whose author is a list, which makes reading it fail.
    void threadFields()
    {
        const ConversationThread thread = ConversationThread::fromJson(
            parse("{'conversation_id':4,'user_id':7,"
                  "'about':'','user_biography':'bio','messages_count':'3','typing_name_list':5,"
                  "'messages':[{'message_id':'1'},{'message_id':'2','story':{'author':[]},'story_id':1,'story_reaction'"
                  ":'wow'},{'message_id':'3'}],"
                  "'pinned_message':{'message_id':'1','message':'pinned'},'picture':'javascript:x'}"));
        QCOMPARE(thread.conversationId(), QStringLiteral("4"));
        QCOMPARE(thread.userId(), QStringLiteral("7"));
        QCOMPARE(thread.about(), QString()); // an empty "about" does not fall back
        QCOMPARE(thread.messagesCount(), 3);
        QCOMPARE(thread.typingNameList(), QStringLiteral("5"));
        QCOMPARE(thread.messages().size(), 2); // the malformed one is skipped
        QCOMPARE(thread.pinnedMessage()->text(), QStringLiteral("pinned"));
        // The picture has a script address and reads as empty.
        QCOMPARE(thread.picture(), QString());
        // The biography is used when "about" is missing altogether.
        QCOMPARE(ConversationThread::fromJson(parse("{'user_biography':'bio'}")).about(), QStringLiteral("bio"));
        // A bad message is skipped, but a messages value that is no list fails the whole thread.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, ConversationThread::fromJson(parse("{'messages':'none'}")));
    }

    // Fields not named in the initialiser must survive the copy, and the source thread must keep
    // its own time.
    void threadCopyKeepsFixedFields()
    {
        const ConversationThread thread = ConversationThread::fromJson(
            parse("{'conversation_id':'1','name':'n','has_more':true,'is_muted':true,'time':'t'}"));
        const ConversationThread copy = thread.copyWith({.time = QStringLiteral("t2"), .isPinned = true});
        QCOMPARE(copy.time(), QStringLiteral("t2"));
        QVERIFY(copy.isPinned());
        QVERIFY(copy.hasMore());
        QVERIFY(copy.isMuted());
        QCOMPARE(copy.name(), QStringLiteral("n"));
        QCOMPARE(thread.time(), QStringLiteral("t"));
    }

    // Follows a contact into a thread, where the missing right to send is turned into a block, and
    // then looks contacts up by user id.
    void contactThread()
    {
        // A blank full name is passed over for the user name. Without can_send_messages a contact
        // may not be written to, while a thread in the same situation may be, as long as it is not
        // blocked.
        const ChatContact silent = ChatContact::fromJson(
            parse("{'user_id':9,'user_name':'dee',"
                  "'user_fullname':'  ','user_is_online':'1','user_last_seen_ago':'now','conversation_id':null}"));
        QCOMPARE(silent.displayName(), QStringLiteral("dee"));
        QVERIFY(!silent.canSendMessages());
        QVERIFY(!silent.conversationId());
        // A contact that cannot be written to opens as blocked by the user, not as blocked by the
        // other side. The null conversation id becomes an empty string.
        const ConversationThread thread = ConversationThread::fromContact(silent);
        QVERIFY(!thread.canSendMessages());
        QVERIFY(thread.isBlocked());
        QVERIFY(thread.blockedByMe());
        QVERIFY(!thread.blockedMe());
        QCOMPARE(thread.conversationId(), QString());
        QCOMPARE(thread.name(), QStringLiteral("dee"));
        QVERIFY(thread.userIsOnline());

        const ChatContact named
            = ChatContact::fromJson(parse("{'user_id':'8','user_fullname':' Ann ','can_send_messages':'1'}"));
        QCOMPARE(named.displayName(), QStringLiteral(" Ann ")); // untrimmed
        const QList<ChatContact> contacts{silent, named};
        // The lookup compares ids exactly: "8" finds the contact, while " 8", a blank id and an
        // unknown id give no thread.
        QCOMPARE(threadForContact(contacts, QStringLiteral("8"))->userId(), QStringLiteral("8"));
        QVERIFY(threadForContact(contacts, QStringLiteral("8"))->canSendMessages());
        QVERIFY(!threadForContact(contacts, QStringLiteral(" 8")));
        QVERIFY(!threadForContact(contacts, QStringLiteral("  ")));
        QVERIFY(!threadForContact(contacts, QStringLiteral("1")));
    }

    // Two of five entries survive. The others have an empty address, are no object, or have a
    // blank platform. A link without a label is shown under its platform name, so the first one
    // reads "vk".
    void socialLinks()
    {
        const QList<SocialLink> links
            = parseSocialLinks(parse("{'v':[{'platform':'x','url':''},'text',"
                                     "{'platform':'vk','url':'https://vk.test/a'},{'platform':' ','url':'https://b'},"
                                     "{'platform':'x','label':'Mine','url':'https://x.test/m'}]}")
                                   .value("v"));
        QCOMPARE(links.size(), 2);
        QCOMPARE(links[0].label(), QStringLiteral("vk"));
        QCOMPARE(links[1].label(), QStringLiteral("Mine"));
        // A value that is no list gives no links instead of an error, so a person's other fields
        // can still be read.
        QVERIFY(parseSocialLinks(QJsonValue(QStringLiteral("x"))).isEmpty());
    }

    // Profile, picture and social-link addresses load only over http or https;
    // a relative address is the site's own and stays.
    void addressesOutsideTheWebReadAsAbsent_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("read");
        QTest::newRow("https") << "https://site.test/u/bruno"
                               << "https://site.test/u/bruno";
        // The relative address is passed on without the site origin, unlike a relative sticker
        // address in a message.
        QTest::newRow("relative") << "/u/bruno"
                                  << "/u/bruno";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        // The leading blank must not hide the scheme from the check.
        QTest::newRow("file") << " file:///etc/passwd"
                              << "";
        QTest::newRow("data") << "data:text/html,x"
                              << "";
    }

    void addressesOutsideTheWebReadAsAbsent()
    {
        QFETCH(QString, address);
        QFETCH(QString, read);
        // The same address goes into the link, the profile and the picture, so one row covers
        // these fields for all three readers.
        const QJsonObject links{{"social_links", QJsonArray{QJsonObject{{"platform", "web"}, {"url", address}}}}};
        QJsonObject person = links;
        person.insert("profile_url", address);
        person.insert("user_picture", address);

        QCOMPARE(ChatCallUser::fromJson(person).userPicture(), read);
        const ChatContact contact = ChatContact::fromJson(person);
        const ConversationThread thread = ConversationThread::fromJson(person);
        // Both pairs have the same type, which the braced list needs to be iterated, and so
        // contact and thread run through the same checks.
        for (const auto &[profile, social] : {std::pair(contact.profileUrl(), contact.socialLinks()),
                 std::pair(thread.profileUrl(), thread.socialLinks())}) {
            QCOMPARE(profile, read);
            // A link without a usable address is not offered at all.
            QCOMPARE(social.size(), read.isEmpty() ? 0 : 1);
            if (!social.isEmpty())
                QCOMPARE(social.first().url(), read);
        }
    }

    // Pinned comes first, so b leads although its last message id is the lowest. The rest go by
    // that id as a number, highest first: 100 before 90, which a text comparison would reverse.
    // Rows c and d have no numeric id and go last in the order they arrived.
    void sortOrder()
    {
        const ConversationPage page = ConversationPage::fromAnswer(
            parse("{'data':{'items':["
                  "{'conversation_id':'a','last_message':{'message_id':'90'}},"
                  "{'conversation_id':'b','is_pinned':'1','last_message':{'message_id':'10'}},"
                  "{'conversation_id':'c'},"
                  "{'conversation_id':'d','last_message':{'message_id':'abc'}},"
                  "{'conversation_id':'e','last_message':{'message_id':'100'}}]}}"));
        QStringList order;
        for (const ConversationSummary &row : sortConversations(page.items()))
            order.append(row.conversationId());
        QCOMPARE(order, (QStringList{"b", "e", "a", "c", "d"}));
        // The copy is pinned while the row inside the page stays as it was.
        const ConversationSummary pinned = page.items()[0].copyWith(true, std::nullopt);
        QVERIFY(pinned.isPinned());
        QVERIFY(!page.items()[0].isPinned());
    }

    // A usable next offset means there is more in both kinds of page. Without one, has_more
    // decides, and the two kinds read it differently.
    void pages_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("conversationsHaveMore");
        QTest::addColumn<bool>("contactsHaveMore");
        QTest::addColumn<qint64>("nextOffset"); // -1: none
        QTest::newRow("next offset only") << QByteArray("{'next_offset':20}") << true << true << qint64(20);
        // The conversation page accepts the text 'yes'; the contact page wants the JSON boolean
        // true.
        QTest::newRow("has_more yes") << QByteArray("{'has_more':'yes'}") << true << false << qint64(-1);
        QTest::newRow("has_more true") << QByteArray("{'has_more':true}") << true << true << qint64(-1);
        // The offset outweighs an explicit has_more of false, and it may be sent as text.
        QTest::newRow("offset text") << QByteArray("{'next_offset':'40','has_more':false}") << true << true
                                     << qint64(40);
        // Text that is no number counts as no offset at all, not as offset 0, which would wrongly
        // announce more rows.
        QTest::newRow("offset not a number") << QByteArray("{'next_offset':'x'}") << false << false << qint64(-1);
        QTest::newRow("offset null") << QByteArray("{'next_offset':null}") << false << false << qint64(-1);
    }

    // One answer goes to both readers, so a difference in the result comes from the reader and not
    // from the data.
    void pages()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, conversationsHaveMore);
        QFETCH(bool, contactsHaveMore);
        QFETCH(qint64, nextOffset);
        const QJsonObject answer{{"data", parse(data)}};
        const ConversationPage conversations = ConversationPage::fromAnswer(answer);
        const ContactPage contacts = ContactPage::fromAnswer(answer);
        QCOMPARE(conversations.hasMore(), conversationsHaveMore);
        QCOMPARE(contacts.hasMore(), contactsHaveMore);
        QCOMPARE(conversations.nextOffset().value_or(-1), nextOffset);
    }

    // Row 2 is lost because the story in its last message has media of the wrong kind, and 7 is no
    // object. Rows 1 and 3 keep their order, which puts conversation 3 at index 1.
    void pagesSkipMalformedRows()
    {
        const ConversationPage page
            = ConversationPage::fromAnswer(parse("{'data':{'items':["
                                                 "{'conversation_id':'1'},{'conversation_id':'2','last_message':{'"
                                                 "story_id':1,'message':'m','story':{'media':'x'}}},"
                                                 "7,{'conversation_id':'3'}]}}"));
        QCOMPARE(page.items().size(), 2);
        QCOMPARE(page.items()[1].conversationId(), QStringLiteral("3"));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, ContactPage::fromAnswer(parse("{'data':{'items':'x'}}")));
        QCOMPARE(ContactPage::fromAnswer(parse("{'data':{'items':[{'user_id':1},null]}}")).items().size(), 1);
    }

    // The cursor and has_more are accepted as text. Message 6 is left out for its malformed media.
    // The deleted ids are turned into text and trimmed, with empty and null entries dropped, so
    // four entries give "12" and "13".
    void changeFeed()
    {
        const MessageChanges changes = MessageChanges::fromJson(
            parse("{'status':'success','data':{"
                  "'next_cursor':'44','has_more':'1','conversation_id':'1',"
                  "'new_messages':[{'message_id':'5'},{'message_id':'6','media':{'files':1}}],"
                  "'updated_messages':[{'message_id':'3','message':'edited','is_edited':1}],"
                  "'deleted_message_ids':[12,' 13 ','',null]}}"));
        QCOMPARE(changes.nextCursor(), 44);
        QVERIFY(changes.hasMore());
        QCOMPARE(changes.newMessages().size(), 1);
        QVERIFY(changes.updatedMessages().first().edited());
        QCOMPARE(changes.deletedMessageIds(), (QStringList{"12", "13"}));
        // An answer without data is no error and leaves the cursor at 0.
        QCOMPARE(MessageChanges::fromJson(parse("{}")).nextCursor(), 0);
        // A list in place of the data object is an error here, although a message page reads the
        // same shape as empty.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, MessageChanges::fromJson(parse("{'data':[]}")));
        QVERIFY_THROWS_EXCEPTION(
            JsonTypeError, MessageChanges::fromJson(parse("{'data':{'deleted_message_ids':'12'}}")));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, MessageChanges::fromJson(parse("{'data':{'new_messages':{}}}")));
    }
};

// The moc file must come after the class definition, because the Q_OBJECT class is declared in
// this source file and not in a header.
PARLOHAUS_TEST(ConversationModelsTest)
#include "ConversationModelsTest.moc"
