/*
 * Runs the chat API client, the reaction service and the conversation repository against a
 * devserver whose state is reset before each test. Tests queue canned answers with answerNext,
 * drive a client coroutine to its end with runTask, then read the recorded requests back. Reading
 * clears that record, so a check sees only what was sent since the previous read. A fake realtime
 * relay takes the place of the socket, and its single flag decides whether a write goes native or
 * over HTTP.
 */
#include "chat/api/ChatApiClient.h"
#include "chat/api/ConversationRepository.h"
#include "chat/api/ReactionService.h"
#include "chat/model/JsonRead.h"
#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <QCoroNetworkReply>

namespace {

// A realtime relay with a readiness switch: records what would go over the
// socket and answers with a fixed acknowledgement. A native send is completed
// over HTTP, the way the server's "http" mode does it.
class FakeRelay : public ChatRealtimeRelay
{
public:
    // Starts out false, so a test must switch it on to take the native road.
    bool ready = false;
    // Not owned. It must be set before a native message send, because sendNativeMessage calls
    // through it without a check; tests that only send actions leave it null.
    ChatApiClient *client = nullptr;
    // Event names with their arguments, in call order, so a test can compare the whole sequence.
    QList<QPair<QString, QJsonObject>> actions;
    QList<QJsonObject> nativeSends;
    int receipts = 0;

    bool isReadyForNativeActions() const override { return ready; }
    // The arguments are taken by value because a coroutine may still run after the caller's own
    // objects are gone. The answer has a status but no data.
    QCoro::Task<QJsonObject> sendChatAction(QString event, QJsonObject args, std::optional<QString>) override
    {
        actions.append({event, args});
        co_return QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}};
    }
    QCoro::Task<NativeSendAnswer> sendNativeMessage(QJsonObject body, QString token) override
    {
        // The body is recorded before the POST, so it is kept even if the request throws. Because
        // the POST goes through the client, the devserver records the same body as for an HTTP
        // send.
        nativeSends.append(body);
        co_return NativeSendAnswer{co_await client->request(QStringLiteral("/chat/message"), token, body), {}};
    }
    void relayReceipt(const QJsonObject &envelope, const QString &) override
    {
        // A missing or non-object level reads as an empty object, so an envelope without data or
        // realtime is simply not counted.
        if (envelope.value("data").toObject().value("realtime").toObject().contains("receipt"))
            ++receipts;
    }
};

// The chat requests the devserver saw since the last call.
QJsonArray takeRequests()
{
    // The clear flag empties the record as it is read. Calling this and dropping the result
    // therefore marks a starting point, and requests made during setup no longer count.
    return DevServer::control(QStringLiteral("chat/requests"), QJsonObject{{"clear", true}})
        .value("requests")
        .toArray();
}

// Consumes the whole record, as lastBody does, so only one of the two can be asked about the same
// request.
QString lastUrl()
{
    const QJsonArray requests = takeRequests();
    return requests.isEmpty() ? QString() : requests.last().toObject().value("url").toString();
}

// No request at all and a request without an object body both give an empty object.
QJsonObject lastBody()
{
    const QJsonArray requests = takeRequests();
    return requests.isEmpty() ? QJsonObject() : requests.last().toObject().value("body").toObject();
}

// The next answer of a path is the given envelope.
void answerNext(const QString &match, const QJsonObject &envelope)
{
    // The transport status is 200 even when the envelope reports an error, so a failure queued
    // this way has to be recognised from the envelope's own status.
    DevServer::control(QStringLiteral("next"), QJsonObject{{"match", match}, {"status", 200}, {"body", envelope}});
}

QJsonObject success(const QJsonObject &data)
{
    return QJsonObject{{"status", "success"}, {"message", ""}, {"data", data}};
}

// Other exception types pass through. When nothing is thrown, the marker text is returned, so a
// comparison with the expected message fails and shows why.
QString failureText(const std::function<void()> &run)
{
    try {
        run();
    } catch (const AppException &error) {
        return error.message();
    }
    return QStringLiteral("<no AppException>");
}

// Text that is not a JSON object gives an empty object, with no error raised here.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// The tests build their own clients, so a relay set in one does not reach the next. Only the two
// session tokens are shared, and they are renewed for every test and data row.
class ChatApiClientTest : public QObject
{
    Q_OBJECT

    QString ada;
    QString bruno;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all the tests of the class, so none of them runs without a
        // devserver.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
    }

    void init()
    {
        // The reset comes first, so both sessions are taken from the fresh state. Tests may then
        // change messages, pins and conversations freely, since the next test or row starts over.
        DevServer::control(QStringLiteral("reset"));
        ada = DevServer::sessionFor(QStringLiteral("1001"));
        bruno = DevServer::sessionFor(QStringLiteral("1002"));
    }

    // ---- send bodies ----------------------------------------------------------

    void sendBody_data()
    {
        QTest::addColumn<QString>("conversationId");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("text");
        // Zero stands for no sticker here: the rows that pass 0 expect a body without sticker_id.
        QTest::addColumn<qint64>("stickerId");
        QTest::addColumn<QByteArray>("expected");

        // An id made of digits goes out as a number, so "12" becomes 12, while "abc" in the next
        // row stays text. The spaces around "  hi " are trimmed.
        QTest::newRow("numeric conversation")
            << "12"
            << ""
            << "  hi " << qint64(0) << QByteArray(R"({"message":"hi","conversation_id":12})");
        QTest::newRow("text conversation")
            << "abc"
            << ""
            << "hi" << qint64(0) << QByteArray(R"({"message":"hi","conversation_id":"abc"})");
        QTest::newRow("numeric recipient") << ""
                                           << "7"
                                           << "hi" << qint64(0) << QByteArray(R"({"message":"hi","recipients":[7]})");
        // A conversation id of one space counts as blank, so the recipient is used instead,
        // trimmed from " u7 " to "u7".
        QTest::newRow("text recipient") << " "
                                        << " u7 "
                                        << "hi" << qint64(0) << QByteArray(R"({"message":"hi","recipients":["u7"]})");
        // Empty text leaves the message key out altogether instead of sending an empty string.
        QTest::newRow("sticker only") << "12"
                                      << ""
                                      << "" << qint64(5) << QByteArray(R"({"sticker_id":5,"conversation_id":12})");
    }

    void sendBody()
    {
        QFETCH(QString, conversationId);
        QFETCH(QString, userId);
        QFETCH(QString, text);
        QFETCH(qint64, stickerId);
        QFETCH(QByteArray, expected);
        OutgoingMessage message;
        message.text = text;
        message.stickerId = stickerId;
        // Comparing whole objects also catches extra keys, such as a sticker_id of 0 or an empty
        // recipients list.
        QCOMPARE(
            ChatApiClient::buildSendBody(conversationId, userId, message), QJsonDocument::fromJson(expected).object());
    }

    void sendBodyCarriesEveryPart()
    {
        OutgoingMessage m;
        m.text = " look ";
        m.photo = " uploads/a.jpg ";
        // A part that holds only spaces is treated as unset, so the expected body has no video
        // key.
        m.video = "  ";
        m.voiceNote = "uploads/v.m4a";
        m.sticker = " s.png ";
        // The size comes in as the text "12" and must go out as the number 12, so the body is
        // written from the parsed file and not from the JSON it was read from.
        m.file = MessageFile::fromJson(parse(
            R"({"source":"uploads/f.pdf","url":"https:\/\/x.test/f.pdf","download_url":"https:\/\/x.test/f.pdf","original_name":"f.pdf","mime_type":"application/pdf","extension":"pdf","file_size":"12"})"));
        m.replyToMessageId = 101;
        m.photos = QJsonArray{"uploads/p1.jpg"};
        // The lists of photos and files go into the body unchanged, unlike the single text fields,
        // which are trimmed.
        m.files = QJsonArray{QJsonObject{{"source", "uploads/f.pdf"}, {"name", "f.pdf"}, {"size", 12}}};
        m.gif = "https://gifs.test/a.gif";
        const QJsonObject body = ChatApiClient::buildSendBody("3", "", m);
        QCOMPARE(body,
            parse(
                R"({"message":"look","photo":"uploads/a.jpg","voice_note":"uploads/v.m4a","sticker":"s.png","file":{"source":"uploads/f.pdf","url":"https:\/\/x.test/f.pdf","download_url":"https:\/\/x.test/f.pdf","original_name":"f.pdf","mime_type":"application/pdf","extension":"pdf","file_size":12},"reply_to_message_id":101,"photos":["uploads/p1.jpg"],"files":[{"source":"uploads/f.pdf","name":"f.pdf","size":12}],"gif":"https:\/\/gifs.test/a.gif","conversation_id":3})"));
    }

    // ---- operation-level errors, raised before any request ---------------------

    void errorsBeforeAnyRequest_data()
    {
        // The number selects a case of the switch in errorsBeforeAnyRequest, so rows and cases
        // must be kept in step.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("text");
        QTest::newRow("send without content") << 0 << "Please enter a message first.";
        // A sticker id that is present but 0 counts as no content, the same as blank text.
        QTest::newRow("send with sticker id 0") << 1 << "Please enter a message first.";
        QTest::newRow("send without target") << 2 << "No target conversation was selected.";
        QTest::newRow("edit with blank text") << 3 << "Please enter a message first.";
        QTest::newRow("delete conversation without id") << 4 << "No conversation was selected.";
    }

    void errorsBeforeAnyRequest()
    {
        QFETCH(int, operation);
        QFETCH(QString, text);
        ChatApiClient client;
        // Empties the record, so that the count of zero at the end speaks only for the call under
        // test.
        takeRequests();
        const QString got = failureText([&] {
            switch (operation) {
            case 0:
                runTask(client.sendMessage("1", "", ada, OutgoingMessage{.text = "   "}));
                break;
            case 1:
                runTask(client.sendMessage("1", "", ada, OutgoingMessage{.stickerId = 0}));
                break;
            case 2:
                // The text is valid here, so the blank conversation and user ids are the only
                // reason to fail.
                runTask(client.sendMessage(" ", "", ada, OutgoingMessage{.text = "hi"}));
                break;
            case 3:
                runTask(client.editMessage(ChatMessage::fromJson(parse(R"({"message_id":"102"})")), ada, "  "));
                break;
            case 4:
                runTask(client.deleteConversation("  ", ada));
                break;
            }
        });
        QCOMPARE(got, text);
        // The right message alone could also come from a server answer; an empty record shows that
        // the client raised it before sending.
        QCOMPARE(takeRequests().size(), 0);
    }

    // ---- reads ------------------------------------------------------------------

    void readsPagesAndDetails()
    {
        ChatApiClient client;
        // A blank query selects the plain list endpoint, and the URL check expects no query string
        // at all.
        const ConversationPage page = runTask(client.fetchConversations("", ada));
        QCOMPARE(page.items().size(), 6);
        QVERIFY(!page.hasMore());
        QVERIFY(lastUrl().endsWith("/chat/conversations"));

        // A query that is not blank switches to the search endpoint and is trimmed to "harb". An
        // offset of 0 is still sent, because it was given explicitly.
        const ConversationPage found = runTask(client.fetchConversations("  harb ", ada, 0));
        QCOMPARE(found.items().size(), 1);
        QCOMPARE(found.items().first().name(), QStringLiteral("Harbour crew"));
        QVERIFY(lastUrl().endsWith("/chat/conversations/search?query=harb&offset=0"));

        // With nullopt the offset parameter is left out, in contrast to the explicit 0 above.
        const ContactPage contacts = runTask(client.fetchContacts(ada, std::nullopt, " chi "));
        QCOMPARE(contacts.items().size(), 1);
        QVERIFY(lastUrl().endsWith("/chat/contacts?query=chi"));

        // The id " 1 " is trimmed and the blank user id dropped, so only conversation_id reaches
        // the URL.
        const auto thread = runTask(client.fetchConversation(" 1 ", ada, ""));
        QVERIFY(thread);
        QCOMPARE(thread->conversationId(), QStringLiteral("1"));
        QCOMPARE(thread->messages().size(), 18);
        QVERIFY(lastUrl().endsWith("/chat/conversation?conversation_id=1"));
        // Bruno has no conversation with user 1003. That is a normal answer and gives an empty
        // optional, not an exception.
        QVERIFY(!runTask(client.fetchConversation("", bruno, "1003")));
        QVERIFY(lastUrl().endsWith("/chat/conversation?user_id=1003"));

        // The message id limits the result to 2 of the thread's 18 messages; like the other ids,
        // it is trimmed first.
        const MessagePage messages = runTask(client.fetchMessages("1", ada, std::nullopt, " 116 "));
        QCOMPARE(messages.messages().size(), 2);
        QVERIFY(messages.userIsOnline());
        QVERIFY(lastUrl().endsWith("/chat/messages?conversation_id=1&last_message_id=116"));

        const auto message = runTask(client.fetchMessage(ada, "1", "103"));
        QVERIFY(message);
        QCOMPARE(message->iReaction(), std::optional<QString>("love"));
        QVERIFY(lastUrl().endsWith("/chat/native/message?conversation_id=1&message_id=103"));
        // An unknown id is an error carrying the server's text, while the successful answer below,
        // whose message is not an object, gives an empty optional. Callers have to handle both.
        QCOMPARE(failureText([&] { runTask(client.fetchMessage(ada, "1", "999999")); }),
            QStringLiteral("Message not found."));
        answerNext("/chat/native/message", success(parse(R"({"message":"gone"})")));
        QVERIFY(!runTask(client.fetchMessage(ada, "1", "103")));
    }

    void readsCatalogsAndHistory()
    {
        ChatApiClient client;
        // The limit precedes the session and the offset comes last. The offset of 0 is sent as
        // given and the category is trimmed.
        const SharedMediaPage shared = runTask(client.fetchSharedMedia("1", 72, ada, " image ", 0));
        QVERIFY(!shared.items().isEmpty());
        QVERIFY(lastUrl().endsWith("/chat/shared?conversation_id=1&category=image&offset=0&limit=72"));
        // A limit of 0 means no limit parameter; category and offset are left out when not passed.
        runTask(client.fetchSharedMedia("1", 0, ada));
        QVERIFY(lastUrl().endsWith("/chat/shared?conversation_id=1"));

        QVERIFY(!runTask(client.fetchStickerPacks(ada)).stickers().isEmpty());
        const QList<ReactionType> types = runTask(client.fetchReactionTypes(ada));
        QVERIFY(!types.isEmpty());
        QCOMPARE(types.first().key(), QStringLiteral("like"));

        const QList<ChatCallHistoryEntry> calls = runTask(client.fetchCallHistory(ada));
        QCOMPARE(calls.size(), 4); // one row of each status
        // These checks rely on the order of the devserver's rows: the first is an answered video
        // call, the second a missed incoming one.
        QVERIFY(calls[0].isVideoCall());
        QVERIFY(calls[0].answered());
        QCOMPARE(calls[0].counterparty().userId(), QStringLiteral("1002"));
        QCOMPARE(calls[0].counterparty().displayName(), QStringLiteral("Bruno Okafor"));
        QVERIFY(calls[1].isMissedCall());
        QVERIFY(calls[1].isIngoing());
        // A row without a relative time text reads as an empty string and is still listed.
        QCOMPARE(calls[1].timeAgo(), QString());
        QCOMPARE(calls[1].counterparty().displayName(), QStringLiteral("chiara"));

        // The GIF library answers the picker's query.
        const QJsonObject gifs = runTask(client.request(
            "/chat/gifs", ada, std::nullopt, ChatApiClient::Query{{"query", "waves"}, {"tab", "trending"}}));
        // The general request call returns the whole envelope, so data has to be unwrapped here,
        // which the typed fetch methods do for their callers.
        QCOMPARE(gifs.value("data").toObject().value("items").toArray().size(), 1);
    }

    void callHistorySkipsAMalformedRow()
    {
        ChatApiClient client;
        // Of the three items only the second survives: the first has text where the counterparty
        // object belongs, and the last is a bare 5. The numeric user_id 7 is read as the text "7".
        answerNext("/chat/calls/history",
            success(parse(
                R"({"items":[{"counterparty":"bruno"},{"is_video_call":"yes","counterparty":{"user_id":7}}, 5]})")));
        const QList<ChatCallHistoryEntry> calls = runTask(client.fetchCallHistory(ada));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].counterparty().userId(), QStringLiteral("7"));
        // One bad row is skipped, but items that is not a list makes the whole answer unusable, so
        // the fetch throws.
        answerNext("/chat/calls/history", success(parse(R"({"items":{}})")));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, runTask(client.fetchCallHistory(ada)));
    }

    // The three kinds of page do not read has_more alike, so the same data is expected to give
    // different results per kind. A nextOffset of -1 stands for no offset.
    void pageHasMore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<qint64>("nextOffset");
        // An offset without has_more is enough to mean that more follows: next_offset 20 gives
        // true and 20.
        const QByteArray offsetOnly = R"({"items":[],"messages":[],"next_offset":20})";
        // The word "yes" counts as true for conversations only; contacts and messages need a JSON
        // true.
        const QByteArray yesNoOffset = R"({"items":[],"messages":[],"has_more":"yes"})";
        // The offset given as text is parsed to 40, and its presence outweighs has_more being
        // false.
        const QByteArray textOffset = R"({"items":[],"messages":[],"next_offset":"40","has_more":false})";
        QTest::newRow("conversations, offset only") << "conversations" << offsetOnly << true << qint64(20);
        QTest::newRow("conversations, has_more yes") << "conversations" << yesNoOffset << true << qint64(-1);
        QTest::newRow("conversations, offset as text") << "conversations" << textOffset << true << qint64(40);
        QTest::newRow("contacts, offset only") << "contacts" << offsetOnly << true << qint64(20);
        QTest::newRow("contacts, has_more yes") << "contacts" << yesNoOffset << false << qint64(-1);
        QTest::newRow("messages, has_more yes") << "messages" << yesNoOffset << false << qint64(-1);
        QTest::newRow("messages, has_more true")
            << "messages" << QByteArray(R"({"messages":[],"has_more":true})") << true << qint64(-1);
    }

    void pageHasMore()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, data);
        QFETCH(bool, hasMore);
        QFETCH(qint64, nextOffset);
        ChatApiClient client;
        // The kind is also the last part of the endpoint, so "contacts" queues the answer for
        // /chat/contacts. Any other name would leave the canned answer unused.
        answerNext("/chat/" + kind, success(QJsonDocument::fromJson(data).object()));
        std::optional<qint64> offset;
        bool more = false;
        // The page types differ, so both values are copied out in each branch and compared once
        // below.
        if (kind == "conversations") {
            const auto page = runTask(client.fetchConversations("", ada));
            offset = page.nextOffset();
            more = page.hasMore();
        } else if (kind == "contacts") {
            const auto page = runTask(client.fetchContacts(ada));
            offset = page.nextOffset();
            more = page.hasMore();
        } else {
            const auto page = runTask(client.fetchMessages("1", ada));
            offset = page.nextOffset();
            more = page.hasMore();
        }
        QCOMPARE(more, hasMore);
        // An absent offset becomes -1 to match the table, which has no way to hold an empty
        // optional.
        QCOMPARE(offset.value_or(-1), nextOffset);
    }

    void pagingAndChangeFeed()
    {
        ChatApiClient client;
        // Five more messages on top of the 18 already there make 23, enough to overflow one page:
        // the first holds 20 and the next the remaining 3.
        for (int i = 0; i < 5; ++i)
            runTask(client.sendMessage("1", "", bruno, OutgoingMessage{.text = QString("n%1").arg(i)}));
        const MessagePage newest = runTask(client.fetchMessages("1", ada));
        QCOMPARE(newest.messages().size(), 20);
        QCOMPARE(newest.nextOffset(), std::optional<qint64>(20));
        // Passing on the offset of the newest page continues towards older messages, and the short
        // page ends the paging.
        const MessagePage older = runTask(client.fetchMessages("1", ada, newest.nextOffset()));
        QCOMPARE(older.messages().size(), 3);
        QVERIFY(!older.hasMore());

        // A cursor of 0 means no starting point and is left out of the URL. The answer supplies
        // the cursor from which later changes are counted.
        const MessageChanges start = runTask(client.fetchMessageChanges(0, "1", ada));
        QVERIFY(lastUrl().endsWith("/chat/messages/changes?conversation_id=1"));
        QVERIFY(start.nextCursor() > 0);
        // The send and the deletion must come after the starting cursor was fetched, or they would
        // not be reported as changes since it.
        const SendMessageResult sent = runTask(client.sendMessage("1", "", bruno, OutgoingMessage{.text = "new"}));
        runTask(client.deleteMessage("102", ada));
        const MessageChanges changes = runTask(client.fetchMessageChanges(start.nextCursor(), "1", ada));
        QVERIFY(lastUrl().endsWith(QString("after_event_id=%1").arg(start.nextCursor())));
        // Just the one message sent after the cursor is reported; the five sent earlier lie before
        // it.
        QCOMPARE(changes.newMessages().size(), 1);
        QCOMPARE(changes.newMessages().first().messageId(), sent.message()->messageId());
        QCOMPARE(changes.deletedMessageIds(), QStringList{"102"});
        QVERIFY(changes.nextCursor() > start.nextCursor());
    }

    void readFailuresCarryTheServerText()
    {
        ChatApiClient client;
        // Bruno is not in conversation 2, so the server refuses, and its wording must reach the
        // caller unchanged.
        QCOMPARE(failureText([&] { runTask(client.fetchMessages("2", bruno)); }),
            QStringLiteral("You are not a member of this conversation."));
        // An error envelope without a message falls back to the client's general text.
        answerNext("/chat/stickers", QJsonObject{{"status", "error"}});
        QCOMPARE(failureText([&] { runTask(client.fetchStickerPacks(ada)); }), QStringLiteral("Chat request failed."));
        // Here the status says success but messages is an object where a list belongs, so the
        // failure is a type error and not a chat error.
        answerNext("/chat/messages", success(parse(R"({"messages":{}})")));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, runTask(client.fetchMessages("1", ada)));
    }

    // ---- send, edit, and the two roads -----------------------------------------

    void sendOverHttpAndNative_data()
    {
        QTest::addColumn<bool>("native");
        QTest::newRow("http") << false;
        QTest::newRow("native") << true;
    }

    void sendOverHttpAndNative()
    {
        QFETCH(bool, native);
        ChatApiClient client;
        FakeRelay relay;
        // The relay needs the client to complete a native send, and the client needs the relay to
        // find that road, so each is given a pointer to the other.
        relay.client = &client;
        relay.ready = native;
        client.setRealtimeRelay(&relay);
        // Drops earlier requests, so that lastBody reports the send itself.
        takeRequests();
        const SendMessageResult result
            = runTask(client.sendMessage("", "1003", bruno, OutgoingMessage{.text = " hi "}));
        QVERIFY(!result.conversationId().isEmpty());
        QVERIFY(result.message());
        QCOMPARE(result.message()->text(), QStringLiteral("hi"));
        // The same body is expected on both roads, since the fake relay posts what it was handed.
        // The text is trimmed and "1003" becomes a number.
        QCOMPARE(lastBody(), parse(R"({"message":"hi","recipients":[1003]})"));
        // Shows which road was taken, which the recorded HTTP body alone cannot tell.
        QCOMPARE(relay.nativeSends.size(), native ? 1 : 0);
        // Only the HTTP road's own POST relays the receipt in its answer.
        QVERIFY(relay.receipts >= 1);
    }

    void editMessage()
    {
        ChatApiClient client;
        // Only the two ids are known locally, so any text in the result comes from the edit.
        const ChatMessage mine = ChatMessage::fromJson(parse(R"({"message_id":"102","conversation_id":"1"})"));
        const ChatMessage edited = runTask(client.editMessage(mine, ada, "  better  "));
        QCOMPARE(edited.text(), QStringLiteral("better"));
        QVERIFY(edited.edited());
        // The body carries the trimmed text alone; the message id travels in the path.
        QCOMPARE(lastBody(), parse(R"({"message":"better"})"));

        // Without a message object in the answer, the local copy is edited.
        answerNext("/chat/message/102/edit", success(QJsonObject()));
        const ChatMessage fallback = runTask(client.editMessage(mine, ada, " plain "));
        QCOMPARE(fallback.text(), QStringLiteral("plain"));
        QVERIFY(fallback.edited());
        // The answer held no conversation, so the id must have been kept from the local message.
        QCOMPARE(fallback.conversationId(), QStringLiteral("1"));

        // The server's decoded text and conversation win when present.
        answerNext("/chat/message/102/edit",
            success(parse(R"({"message":{"message":"raw","message_decoded":"decoded","conversation_id":9}})")));
        // The decoded text is preferred over both "raw" and the text just sent, and conversation 9
        // replaces the local "1".
        const ChatMessage server = runTask(client.editMessage(mine, ada, "sent"));
        QCOMPARE(server.text(), QStringLiteral("decoded"));
        QCOMPARE(server.conversationId(), QStringLiteral("9"));

        // Message 101 is not Ada's. The client sends the edit anyway and passes on the server's
        // refusal.
        const ChatMessage theirs = ChatMessage::fromJson(parse(R"({"message_id":"101"})"));
        QCOMPARE(failureText([&] { runTask(client.editMessage(theirs, ada, "x")); }),
            QStringLiteral("You can only edit your own messages."));
    }

    void identifiersStayOnePathSegment_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("path");
        // Each slash in "5/../x" is encoded as %2F, giving "5%2F..%2Fx". Left as it is, the id
        // would split into segments and the ".." could lead to another endpoint.
        QTest::newRow("edit") << 0 << "/chat/message/5%2F..%2Fx/edit";
        QTest::newRow("delete message") << 1 << "/chat/message/5%2F..%2Fx";
        QTest::newRow("archive") << 2 << "/chat/conversation/5%2F..%2Fx/archive";
        QTest::newRow("delete conversation") << 3 << "/chat/conversation/5%2F..%2Fx";
    }

    void identifiersStayOnePathSegment()
    {
        QFETCH(int, operation);
        QFETCH(QString, path);
        ChatApiClient client;
        takeRequests();
        const QString id = QStringLiteral("5/../x");
        const QString text = failureText([&] {
            switch (operation) {
            case 0:
                runTask(client.editMessage(ChatMessage::fromJson(QJsonObject{{"message_id", id}}), ada, "x"));
                break;
            case 1:
                runTask(client.deleteMessage(id, ada));
                break;
            case 2:
                runTask(client.archiveConversation(id, ada));
                break;
            case 3:
                runTask(client.deleteConversation(id, ada));
                break;
            }
        });
        // A "not found" answer shows that the request arrived at the intended endpoint with an id
        // that no record matches.
        QVERIFY2(text.contains("not found"), qPrintable(text));
        const QString url = lastUrl();
        QVERIFY2(url.endsWith(path), qPrintable(url));
        // A bare ".." has no slash to encode and would still act as a parent segment, so it is
        // refused with an error of its own.
        QCOMPARE(failureText([&] { runTask(client.deleteMessage("..", ada)); }), QStringLiteral("Invalid API path."));
    }

    void actionsTakeTheRoadOfTheReadinessSwitch_data()
    {
        QTest::addColumn<bool>("native");
        QTest::newRow("http") << false;
        QTest::newRow("native") << true;
    }

    void actionsTakeTheRoadOfTheReadinessSwitch()
    {
        QFETCH(bool, native);
        ChatApiClient client;
        FakeRelay relay;
        // The client pointer stays null, because actions are answered by the fake itself and do
        // not go on to HTTP.
        relay.ready = native;
        client.setRealtimeRelay(&relay);
        takeRequests();

        runTask(client.reactToMessage("react", "103", "like", ada));
        // The sequence undoes its own changes where it can: the pin is removed again, and user
        // 1002 is added back after being removed. The checks at the end rely on the unpin coming
        // last.
        runTask(client.sendNativeAction("pin", QJsonObject{{"conversation_id", 1}, {"message_id", 105}}, ada));
        runTask(client.sendNativeAction("unpin", QJsonObject{{"conversation_id", 1}}, ada));
        runTask(client.sendNativeAction("rename", QJsonObject{{"conversation_id", 3}, {"name", "Crew"}}, ada));
        runTask(client.sendNativeAction("remove", QJsonObject{{"conversation_id", 3}, {"user_id", 1002}}, ada));
        runTask(client.sendNativeAction("add", QJsonObject{{"conversation_id", 3}, {"user_id", 1002}}, ada));
        runTask(client.deleteMessage("102", ada));

        const QJsonArray requests = takeRequests();
        if (native) {
            QCOMPARE(requests.size(), 0);
            QCOMPARE(relay.actions.size(), 7);
            // Pin and unpin share one event, told apart by "do":"unpin". The message ids "103" and
            // "102" are passed as text but appear as numbers.
            const QList<QPair<QString, QJsonObject>> expected{
                {"event_client_react_message", parse(R"({"message_id":103,"reaction":"like","do":"react"})")},
                {"event_client_pin_message", parse(R"({"conversation_id":1,"message_id":105})")},
                {"event_client_pin_message", parse(R"({"conversation_id":1,"do":"unpin"})")},
                {"event_client_conversation_rename", parse(R"({"conversation_id":3,"name":"Crew"})")},
                {"event_client_conversation_remove", parse(R"({"conversation_id":3,"user_id":1002})")},
                {"event_client_conversation_add", parse(R"({"conversation_id":3,"user_id":1002})")},
                {"event_client_delete_message", parse(R"({"message_id":102})")},
            };
            QCOMPARE(relay.actions, expected);
            return;
        }
        // Without readiness nothing may reach the relay, so that no action is carried out twice.
        QCOMPARE(relay.actions.size(), 0);
        QStringList seen;
        for (const QJsonValue &r : requests)
            seen.append(r["method"].toString() + " " + r["path"].toString());
        // Over HTTP each action has its own path, and deleting a message is the only one that is
        // not a POST.
        QCOMPARE(seen,
            QStringList({"POST /chat/reactions/react", "POST /chat/native/pin", "POST /chat/native/unpin",
                "POST /chat/native/group/rename", "POST /chat/native/group/remove", "POST /chat/native/group/add",
                "DELETE /chat/message/102"}));
        QCOMPARE(requests[0]["body"].toObject(), parse(R"({"message_id":103,"reaction":"like","do":"react"})"));
        // The path already says unpin, so the body has no "do" key, unlike the native arguments
        // for the same action.
        QCOMPARE(requests[2]["body"].toObject(), parse(R"({"conversation_id":1})"));
        // The server applied them.
        const auto thread = runTask(client.fetchConversation("3", ada, ""));
        QCOMPARE(thread->name(), QStringLiteral("Crew"));
        QVERIFY(!runTask(client.fetchConversation("1", ada, ""))->pinnedMessage());
    }

    void nativeIdsThatAreNotNumbersBecomeNull()
    {
        ChatApiClient client;
        FakeRelay relay;
        relay.ready = true;
        client.setRealtimeRelay(&relay);
        runTask(client.deleteMessage("m1", ada));
        runTask(client.reactToMessage("unreact", "m1", "love", ada));
        // The native arguments accept numeric ids only, so "m1" turns into an explicit null; the
        // key itself is kept.
        QCOMPARE(relay.actions[0].second, parse(R"({"message_id":null})"));
        QCOMPARE(relay.actions[1].second, parse(R"({"message_id":null,"reaction":"love","do":"unreact"})"));

        // Switching the flag on the same client works because readiness is asked for on each call
        // and not remembered.
        relay.ready = false;
        takeRequests();
        // The outcome does not matter here, only the body that was sent, so a refusal by the
        // server is caught and ignored.
        failureText([&] { runTask(client.reactToMessage("react", "m1", "love", ada)); });
        // Over HTTP an id that is not a number is sent as text, so nothing of it is lost.
        QCOMPARE(lastBody(), parse(R"({"message_id":"m1","reaction":"love","do":"react"})"));
    }

    void conversationMarks()
    {
        ChatApiClient client;
        takeRequests();
        runTask(client.archiveConversation("1", ada));
        runTask(client.pinConversation(" 1 ", ada));
        runTask(client.unarchiveConversation("2", ada));
        runTask(client.unpinConversation("2", ada));
        const QJsonArray requests = takeRequests();
        QCOMPARE(requests.size(), 4);
        // The id " 1 " is trimmed before it becomes part of the path; otherwise the spaces would
        // be encoded into it.
        QCOMPARE(requests[1]["path"].toString(), QStringLiteral("/chat/conversation/1/pin"));
        QCOMPARE(requests[0]["body"].toObject(), QJsonObject());
        const ConversationPage page = runTask(client.fetchConversations("", ada));
        // Archived and pinned are separate marks: setting the second must not clear the first, and
        // an archived conversation still appears in this list.
        for (const ConversationSummary &c : page.items()) {
            if (c.conversationId() == "1") {
                QVERIFY(c.isArchived());
                QVERIFY(c.isPinned());
            }
        }
        runTask(client.deleteConversation(" 1 ", ada));
        // One of the six conversations is gone, and the list is fetched again to show that the
        // server removed it.
        QCOMPARE(runTask(client.fetchConversations("", ada)).items().size(), 5);
        QCOMPARE(failureText([&] { runTask(client.archiveConversation("2", bruno)); }),
            QStringLiteral("You are not a member of this conversation."));
    }

    // ---- uploads ------------------------------------------------------------------

    void uploadsAreStoredAndServedBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("note.m4a");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("voice-bytes");
        // Closing flushes the bytes to disk; the upload opens the file by its path and could
        // otherwise find it empty.
        file.close();
        ChatApiClient client;
        using Upload = QCoro::Task<UploadResult> (ChatApiClient::*)(QString, QString, ChatApiClient::UploadProgress);
        // Pointers to members let one loop run the same checks on the four uploads, which share a
        // signature.
        const QList<QPair<Upload, QString>> uploads{{&ChatApiClient::uploadPhoto, "/chat/upload/photo"},
            {&ChatApiClient::uploadVideo, "/chat/upload/video"},
            {&ChatApiClient::uploadFileAttachment, "/chat/upload/file"},
            {&ChatApiClient::uploadVoiceNote, "/chat/upload/voice-note"}};
        for (const auto &[upload, endpoint] : uploads) {
            const UploadResult result = runTask((client.*upload)(path, ada, {}));
            QVERIFY(result.source().startsWith("uploads/"));
            QVERIFY(result.url().startsWith("https://"));
            QVERIFY(result.attachment());
            QCOMPARE(result.attachment()->name(), QStringLiteral("note.m4a"));
            // "voice-bytes" is 11 characters long, so the size is that of the file's content.
            QCOMPARE(result.attachment()->size(), qint64(11));
            QCOMPARE(result.attachment()->extension(), QStringLiteral("m4a"));

            // A plain network manager fetches the URL, without the client or a session token, so
            // the address must work on its own.
            QNetworkAccessManager network;
            QNetworkReply *reply = network.get(QNetworkRequest(QUrl(result.url())));
            // The body is complete only once the reply has finished, so readAll has to wait for
            // this.
            runTask(qCoro(reply).waitForFinished());
            QCOMPARE(reply->readAll(), QByteArray("voice-bytes"));
            reply->deleteLater();
            Q_UNUSED(endpoint);
        }
        // An uploaded voice note goes out by its source.
        const UploadResult note = runTask(client.uploadVoiceNote(path, ada));
        const SendMessageResult sent
            = runTask(client.sendMessage("1", "", ada, OutgoingMessage{.voiceNote = note.source()}));
        // The message is sent with the stored source, but the answer carries the full URL, hence
        // the comparison with url().
        QCOMPARE(sent.message()->voiceNote(), std::optional<QString>(note.url()));
    }

    // ---- local operations -----------------------------------------------------------

    void applyLocally_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("counts");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("own");
        QTest::addColumn<bool>("reacted");
        // All rows start from like 1, love 2, total 3 and an own like. Switching takes the like
        // away and adds a love: love 3, total still 3.
        QTest::newRow("switch to love") << "love" << QVariantMap{{"love", 3}} << qint64(3) << "love" << true;
        // Choosing one's own reaction again removes it: the like falls to 0 and the total to 2.
        QTest::newRow("take back like") << "like" << QVariantMap{{"love", 2}} << qint64(2) << "" << false;
        // The old like is removed before the haha is added, so the total goes from 3 to 2 and back
        // to 3.
        QTest::newRow("add haha") << "haha" << QVariantMap{{"love", 2}, {"haha", 1}} << qint64(3) << "haha" << true;
    }

    void applyLocally()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, counts);
        QFETCH(qint64, total);
        QFETCH(QString, own);
        QFETCH(bool, reacted);
        const ChatMessage message = ChatMessage::fromJson(parse(
            R"({"message_id":"1","reactions":{"like":1,"love":2},"reactions_total_count":3,"i_react":true,"i_reaction":"like"})"));
        const ChatMessage result = ReactionService::applyLocally(message, key);
        // A reaction whose count reaches 0 must vanish from the map; a leftover entry of 0 would
        // fail this comparison.
        QCOMPARE(result.reactionsMap(), counts);
        QCOMPARE(result.reactionsTotalCount(), total);
        // The formatted total must follow the number, or a view would go on showing the old one.
        QCOMPARE(result.reactionsTotalCountFormatted(), QString::number(total));
        QCOMPARE(result.iReaction().value_or(QString()), own);
        QCOMPARE(result.iReact(), reacted);
    }

    void applyLocallyNeverGoesBelowZero()
    {
        // The message claims an own "wow" that no count includes. Taking it back must leave the
        // total at 0, so that adding the like gives 1; going down to -1 first would end at 0.
        const ChatMessage message = ChatMessage::fromJson(parse(
            R"({"message_id":"1","reactions":{},"reactions_total_count":0,"i_react":true,"i_reaction":" wow "})"));
        const ChatMessage result = ReactionService::applyLocally(message, "like");
        QCOMPARE(result.reactionsMap(), (QVariantMap{{"like", 1}}));
        QCOMPARE(result.reactionsTotalCount(), qint64(1));
    }

    void setReactionTakesBackTheOldReactionFirst()
    {
        ChatApiClient client;
        FakeRelay relay;
        relay.ready = true;
        client.setRealtimeRelay(&relay);
        ReactionService reactions(&client);
        const QList<ReactionType> types = runTask(reactions.loadTypes(ada));
        const auto typeOf = [&](const QString &key) {
            for (const ReactionType &t : types)
                if (t.key() == key)
                    return t;
            // An unknown key gives a default reaction type, which would show up as a mismatch in
            // the recorded steps.
            return ReactionType();
        };
        const ChatMessage loving = ChatMessage::fromJson(
            parse(R"({"message_id":"103","i_react":true,"i_reaction":"love","reactions":{"love":1}})"));
        // Both calls start from the same message, which still says "love" the second time because
        // the result of the first is not written back to it.
        runTask(reactions.setReaction(loving, typeOf("like"), ada));
        runTask(reactions.setReaction(loving, typeOf("love"), ada));
        QStringList steps;
        for (const auto &[event, args] : relay.actions)
            steps.append(args["do"].toString() + " " + args["reaction"].toString());
        // Changing love to like takes two actions, the removal first. Choosing love while already
        // loving takes one, the removal alone.
        QCOMPARE(steps, QStringList({"unreact love", "react like", "unreact love"}));
    }

    // ---- the repository -------------------------------------------------------------

    void loadHomeAndOpen()
    {
        ChatApiClient client;
        ConversationRepository repository(&client);
        takeRequests();
        const ConversationListLoad load = runTask(repository.loadHome("2", std::nullopt, false, "", ada));
        QCOMPARE(load.conversations.size(), 6);
        QCOMPARE(load.contacts.items().size(), 3);
        QCOMPARE(load.callHistory.size(), 4); // the fixture rows, one of each status
        // Conversation "2" was passed in, but with the flag false the first listed conversation is
        // selected instead.
        QCOMPARE(load.conversationId, std::optional<QString>(load.conversations.first().conversationId()));
        QStringList order;
        for (const QJsonValue &r : takeRequests())
            order.append(r["path"].toString());
        // The requests go out one after another in this order, and contacts and calls are loaded
        // along with the conversations.
        QCOMPARE(order, QStringList({"/chat/conversations", "/chat/contacts", "/chat/calls/history"}));

        // With the flag true both given ids are kept as they are, and no first conversation is
        // chosen.
        const ConversationListLoad kept = runTask(repository.loadHome("2", "1003", true, "", ada));
        QCOMPARE(kept.conversationId, std::optional<QString>("2"));
        QCOMPARE(kept.userId, std::optional<QString>("1003"));

        // A failure in the last of the three requests fails the whole load, so the caller gets the
        // server's text and not a partly filled result.
        answerNext("/chat/calls/history", QJsonObject{{"status", "error"}, {"message", "No calls today."}});
        QCOMPARE(failureText([&] { runTask(repository.loadHome({}, {}, false, "", ada)); }),
            QStringLiteral("No calls today."));

        const OpenedConversation opened = runTask(repository.open(load.contacts.items(), "1", ada, ""));
        QVERIFY(opened.thread);
        QCOMPARE(opened.conversationId, std::optional<QString>("1"));
        // The next offset equals the number of messages already loaded, 18 for this thread, so
        // paging continues after them.
        QCOMPARE(opened.nextOffset, std::optional<qint64>(18));

        // Bruno has no conversation with Chiara yet, but knows her as a contact.
        const ContactPage brunosContacts = runTask(client.fetchContacts(bruno));
        // The server has no thread to give, so one is built from the matching contact. It has no
        // conversation id yet, and paging starts at 0 because it holds no messages.
        const OpenedConversation fresh = runTask(repository.open(brunosContacts.items(), "", bruno, "1003"));
        QVERIFY(fresh.thread);
        QCOMPARE(fresh.userId, std::optional<QString>("1003"));
        QVERIFY(!fresh.conversationId);
        QCOMPARE(fresh.nextOffset, std::optional<qint64>(0));

        // Without a matching contact there is nothing to build a thread from. The user id is still
        // returned, and the missing offset tells this case from an empty thread.
        const OpenedConversation unknown = runTask(repository.open({}, "", bruno, "1003"));
        QVERIFY(!unknown.thread);
        QCOMPARE(unknown.userId, std::optional<QString>("1003"));
        QVERIFY(!unknown.nextOffset);
    }
};

// The class is declared in a source file and uses Q_OBJECT, so its generated moc code has to be
// included below, after the full declaration.
PARLOHAUS_TEST(ChatApiClientTest)

#include "ChatApiClientTest.moc"
