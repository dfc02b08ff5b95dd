// The pages inbox state against the devserver, signed in as Ada (who
// manages pages 501 and 502 and writes to page 503 as a customer), with
// Bruno's socket as the customer of page 501: managed sends on both roads
// (text, GIF, two photos), the first directory message to a page, the
// reaction rule, pins, the two debounces, stale loads and stale cursors, a
// send outliving the dialog, and the site's refusals.
#include "workspace/PagesInboxState.h"
#include "chat/state/HomeShellSendFixture.h"
#include "chat/state/MessageListModel.h"

#include "core/AppException.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace SendTest;

namespace {

// Reads the devserver's record of HTTP requests and keeps the entries whose "path" equals the
// given one exactly, in recorded order. The tests take size() as a count and last() as the newest;
// each entry holds the "body" or "query" that was sent. No match gives an empty array.
QJsonArray requests(const QString &path)
{
    QJsonArray out;
    const QJsonArray all = DevServer::control(QStringLiteral("chat/requests")).value("requests").toArray();
    for (const QJsonValue &request : all) {
        if (request.toObject().value("path").toString() == path)
            out.append(request);
    }
    return out;
}

// Empties the record that requests() reads. A test that counts loads calls it after its setup has
// settled, otherwise the setup's own loads would be counted too.
void clearRequests()
{
    DevServer::control(QStringLiteral("chat/requests"), QJsonObject{{"clear", true}});
}

// The payloads of one socket event the members sent since the last clear.
QList<QJsonObject> socketEvents(const QString &event)
{
    // Only the first argument of each event is kept. An entry without arguments yields an empty
    // object, because reading past the end of a QJsonArray gives an undefined value.
    QList<QJsonObject> out;
    const QJsonArray received = DevServer::control(QStringLiteral("realtime/log")).value("received").toArray();
    for (const QJsonValue &entry : received) {
        const QJsonObject e = entry.toObject();
        if (e.value("event").toString() == event)
            out.append(e.value("args").toArray().at(0).toObject());
    }
    return out;
}

void clearSocketLog()
{
    DevServer::control(QStringLiteral("realtime/log"), QJsonObject{{"clear", true}});
}

// The order of the rows is kept, so comparing the result with a list checks the sorting as well as
// the content. A row without "id" shows up as an empty string.
QStringList ids(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value("id").toString());
    return out;
}

QStringList texts(const PagesInboxState &inbox)
{
    QStringList out;
    for (const ChatMessage &message : inbox.messages())
        out.append(message.text());
    return out;
}

// Returns a copy of the message as it is in the loaded thread now. After a reload it must be
// called again to see new flags, which is why the waits below repeat the call. An id outside the
// loaded part gives nullopt, so callers that dereference at once rely on the id being there.
std::optional<ChatMessage> messageOf(const PagesInboxState &inbox, const QString &id)
{
    for (const ChatMessage &message : inbox.messages()) {
        if (message.messageId() == id)
            return message;
    }
    return std::nullopt;
}

// Ada's workspace and the dialog's state over it. Over HTTP the chat client
// has no realtime relay, so every send and action is posted.
struct Inbox
{
    // Declared before the state because members are destroyed in reverse order: the state holds
    // pointers into the shell (its client, its dialogs) and has to go first.
    Shell shell;
    std::unique_ptr<PagesInboxState> state;

    // Stays false when any step of the constructor gives up, and then the state may still be null.
    // Each test therefore checks it before touching the state.
    bool ready = false;

    explicit Inbox(bool socketRoad = true, const QString &userId = QStringLiteral("1001")) : shell(userId)
    {
        if (!shell.settle())
            return;
        // The relay is removed before the state is built, so no request of the state can still
        // take the socket.
        if (!socketRoad)
            shell.state->chatApi()->setRealtimeRelay(nullptr);
        // Makes sure the requested road is really the one in use. With socketRoad true and no open
        // socket, the test stops here instead of passing over HTTP.
        if (shell.state->chatApi()->nativeRoadOpen() != socketRoad)
            return;
        state = std::make_unique<PagesInboxState>(shell.state->chatApi(), shell.session.token,
            shell.state->capabilities(), shell.state->realtime(), &shell.dialogs);
        // The waits are shortened before start(), so they apply from the first load on. The 600 ms
        // quiet periods in debounces() are chosen against these values.
        PagesInboxDurations durations;
        durations.searchDebounceMs = 150;
        durations.realtimeDebounceMs = 100;
        state->setDurations(durations);
        state->start();
        ready = settle();
    }
    bool idle() const { return !state->loading() && !state->threadLoading() && !state->busy(); }
    // Waits until no load and no action is running, and returns false on a timeout. It returns at
    // once when the state is already idle, so it does not prove that a load has happened; tests
    // that need a result also wait for the data itself.
    bool settle()
    {
        return QTest::qWaitFor([this] { return idle(); }, waitLimitMs(8000));
    }
    // Being idle says nothing about rows, so in managed mode this also waits for at least one
    // conversation and then settles again. A managed page with an empty inbox would run into the
    // timeout and return false. In customer mode the middle step passes at once.
    bool choose(const QString &pageId)
    {
        state->choosePage(pageId);
        return settle()
            && QTest::qWaitFor(
                [this] { return !state->conversationObjects().isEmpty() || !state->managedMode(); }, waitLimitMs(8000))
            && settle();
    }
    // Waits for messages and not just for idleness, so it suits only conversations that have at
    // least one message and that load without a refusal.
    bool open(const QString &conversationId)
    {
        state->openInboxConversation(conversationId);
        return QTest::qWaitFor([this] { return !state->messages().isEmpty(); }, waitLimitMs(8000)) && settle();
    }
};

// Writes a small file whose content ends with its own name, so two files differ. The QFile closes
// on return, which flushes the bytes before anyone reads the path. An empty string means the file
// could not be opened.
QString writeFile(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QByteArray("\xff\xd8\xff\xe0 photo ") + name.toUtf8());
    return path;
}

} // namespace

class PagesInboxStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so a missing server does not count as a
        // failure.
        if (!DevServer::installConfig())
            QSKIP("the devserver (CTest fixture) is not running");
        // The notices are compared as English texts below, so the language must not depend on the
        // machine.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void init()
    {
        // Runs before each test function and each data row. The server goes back to its start
        // data, so messages, pins and reactions from one row cannot change the counts of the next;
        // the two logs are emptied after that.
        resetServer();
        clearRequests();
        clearSocketLog();
    }

    void managedSends_data()
    {
        QTest::addColumn<bool>("socketRoad");
        QTest::newRow("socket") << true;
        QTest::newRow("http") << false;
    }

    // Text, a GIF and two photos as the page: integer ids, "as_page" true,
    // no "page_id"; the thread and the inbox reload; the customer hears it.
    void managedSends()
    {
        QFETCH(bool, socketRoad);
        // Bruno connects before the first send, so that his socket is there to receive the event.
        Peer bruno;
        QVERIFY(bruno.live());
        Inbox inbox(socketRoad);
        QVERIFY(inbox.ready);
        QCOMPARE(ids(inbox.state->pages()), QStringList({"501", "502"}));
        QVERIFY(inbox.choose("501"));
        QCOMPARE(ids(inbox.state->conversations()), QStringList({"8601", "8602", "8603"}));
        QVERIFY(inbox.open("8601"));
        // The thread opens with its newest 20 messages; staleLoadsAndCursors() loads the other 5
        // of this conversation.
        QCOMPARE(inbox.state->messages().size(), 20);
        QVERIFY(inbox.state->messagesHasMore());

        // What each send left on the server, in the form of its road.
        const auto lastSend = [&]() -> QJsonObject {
            // An empty object stands for "nothing sent", so the field comparisons that follow fail
            // plainly instead of reading a missing element.
            if (socketRoad) {
                const QList<QJsonObject> sent = socketEvents("event_client_send_message");
                return sent.isEmpty() ? QJsonObject() : sent.last();
            }
            const QJsonArray sent = requests("/chat/native/send");
            return sent.isEmpty() ? QJsonObject() : sent.last().toObject().value("body").toObject();
        };

        // Counted before the send and compared with ">" later, so it does not matter how many
        // loads the setup made.
        const int inboxLoads = requests("/chat/native/inbox").size();
        // The blanks at both ends must be gone in the sent text, while those between the words
        // stay.
        inbox.state->setComposerText(QStringLiteral("  Two loaves are ready  "));
        runTask(inbox.state->send());
        QJsonObject body = lastSend();
        // A JSON number is expected: the string "8601" would not compare equal to it.
        QCOMPARE(body.value("conversation_id"), QJsonValue(8601));
        QCOMPARE(body.value("as_page"), QJsonValue(true));
        QCOMPARE(body.value("message"), QJsonValue("Two loaves are ready"));
        QVERIFY(!body.contains("page_id"));
        QVERIFY(!body.contains("grant"));
        const auto heard = bruno.await("event_server_new_message", [](const QJsonObject &p) {
            return p.value("message").toObject().value("message").toString() == "Two loaves are ready";
        });
        QVERIFY(heard);
        QCOMPARE(heard->payload().value("message").toObject().value("page_id").toString(), QStringLiteral("501"));
        // The reload may end after the send's task does, so the text and the request count are
        // polled.
        QTRY_VERIFY(texts(*inbox.state).contains("Two loaves are ready"));
        QTRY_VERIFY(requests("/chat/native/inbox").size() > inboxLoads);
        QVERIFY(inbox.state->composerText().isEmpty());

        inbox.shell.dialogs.libraryChoice = QJsonObject{{"url", "https://media.parlohaus.test/gifs/bread.gif"}};
        // The reload after the previous send may still be running; the next send starts from an
        // idle state.
        QVERIFY(inbox.settle());
        runTask(inbox.state->pickGif());
        QCOMPARE(inbox.shell.dialogs.libraryRequests.last().path, QStringLiteral("/chat/gifs"));
        body = lastSend();
        // A GIF goes out with an empty text. A missing "message" field would be undefined and
        // would not equal "".
        QCOMPARE(body.value("message"), QJsonValue(""));
        QCOMPARE(body.value("gif"), QJsonValue("https://media.parlohaus.test/gifs/bread.gif"));

        // The directory is deleted with its files at the end of the scope, so it has to outlive
        // the upload.
        QTemporaryDir dir;
        inbox.shell.dialogs.files = {writeFile(dir, "a.jpg"), writeFile(dir, "b.jpg")};
        QVERIFY(inbox.settle());
        runTask(inbox.state->attachMany(QStringLiteral("photos")));
        QVERIFY(inbox.shell.dialogs.pickedTypes.last() == ChatFileType::image);
        QVERIFY(!inbox.state->notice());
        body = lastSend();
        const QJsonValue photos = body.value("photos");
        // Over the socket the list travels as one JSON text.
        QCOMPARE(photos.isString(), socketRoad);
        // Brings both forms to one array, so the checks on the entries are the same for both
        // roads.
        const QJsonArray list
            = socketRoad ? QJsonDocument::fromJson(photos.toString().toUtf8()).array() : photos.toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).toObject().value("name"), QJsonValue("a.jpg"));
        // The "uploads/" prefix shows that the send refers to a file already stored on the server.
        QVERIFY(list.at(1).toObject().value("source").toString().startsWith("uploads/"));
        QVERIFY(list.at(1).toObject().value("size").toInteger() > 0);
        QVERIFY(bruno.await("event_server_new_message",
            [](const QJsonObject &p) { return p.value("message").toObject().value("photos").toArray().size() == 2; }));
    }

    // Conversation "0" until the first message; that send carries the page,
    // and the page's new conversation becomes the open one.
    void directoryFirstMessage()
    {
        // HTTP is used so that requests() can show the body of the send.
        Inbox inbox(false);
        QVERIFY(inbox.ready);
        inbox.state->switchMode(false);
        QVERIFY(inbox.settle());
        QCOMPARE(inbox.state->pages().size(), 10);
        QVERIFY(inbox.state->pagesHasMore());
        inbox.state->choosePage(QStringLiteral("504"));
        QTRY_COMPARE(inbox.state->conversationId(), std::optional<QString>("0"));
        QVERIFY(inbox.settle());
        QVERIFY(inbox.state->messages().isEmpty());
        // The id "0" has no thread on the server, so choosing such a page must not ask for
        // messages.
        QCOMPARE(requests("/chat/native/messages").size(), 0);

        inbox.state->setComposerText(QStringLiteral("Is the tour on tonight?"));
        runTask(inbox.state->send());
        const QJsonObject body = requests("/chat/native/send").last().toObject().value("body").toObject();
        // With conversation id 0 the page id 504 is what tells the server whom the message is for;
        // "as_page" is false because Ada writes as a customer.
        QCOMPARE(body.value("conversation_id"), QJsonValue(0));
        QCOMPARE(body.value("as_page"), QJsonValue(false));
        QCOMPARE(body.value("page_id"), QJsonValue(504));
        // A missing id counts as "0" here, so a moment without any conversation does not pass for
        // the new one.
        QTRY_VERIFY(inbox.state->conversationId().value_or("0") != QLatin1String("0"));
        QTRY_COMPARE(texts(*inbox.state), QStringList({"Is the tour on tonight?"}));
        // The member may delete their own message in this mode; the page's
        // managed view would not offer it.
        QVERIFY(inbox.state->canDelete(inbox.state->messages().first()));
    }

    void reactionRule_data()
    {
        QTest::addColumn<bool>("iReact");
        QTest::addColumn<QString>("iReaction");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("action");
        QTest::newRow("first reaction") << false << ""
                                        << "love"
                                        << "react";
        // Ada's reaction is "love" and she picks "love", which takes it back. In the next row she
        // picks "like" over "love": that is a plain "react", with no "unreact" before it.
        QTest::newRow("same key again") << true << "love"
                                        << "love"
                                        << "unreact";
        QTest::newRow("another key") << true << "love"
                                     << "like"
                                     << "react";
    }

    void reactionRule()
    {
        QFETCH(bool, iReact);
        QFETCH(QString, iReaction);
        QFETCH(QString, key);
        QFETCH(QString, action);
        // An empty reaction is given as JSON null. The rule is a static function of the message
        // and the key, so no inbox is needed.
        const ChatMessage message = ChatMessage::fromJson(QJsonObject{{"message_id", "1"}, {"i_react", iReact},
            {"i_reaction", iReaction.isEmpty() ? QJsonValue() : QJsonValue(iReaction)}});
        QCOMPARE(PagesInboxState::reactionActionFor(message, key), action);
    }

    // React, react with the same key (unreact with "do"), pin and unpin, as
    // the page over HTTP; each reloads the thread.
    void reactionsAndPins()
    {
        Inbox inbox(false);
        QVERIFY(inbox.ready);
        QVERIFY(inbox.choose("501"));
        QVERIFY(inbox.open("8601"));
        clearRequests();
        inbox.state->react(*messageOf(*inbox.state, "7003"), QStringLiteral("love"));
        QTRY_VERIFY(messageOf(*inbox.state, "7003")->iReact());
        QJsonObject body = requests("/chat/native/react").last().toObject().value("body").toObject();
        // The whole body is compared, so an additional field would fail the test too.
        QCOMPARE(body,
            QJsonObject({{"conversation_id", 8601}, {"message_id", 7003}, {"as_page", true}, {"reaction", "love"}}));
        QVERIFY(inbox.settle());
        // The message is fetched anew: the copy now carries the "love" reaction, and that makes
        // the same call turn into "unreact".
        inbox.state->react(*messageOf(*inbox.state, "7003"), QStringLiteral("love"));
        QTRY_VERIFY(!messageOf(*inbox.state, "7003")->iReact());
        body = requests("/chat/native/unreact").last().toObject().value("body").toObject();
        QCOMPARE(body.value("reaction"), QJsonValue("love"));
        QCOMPARE(body.value("do"), QJsonValue("unreact"));

        QVERIFY(inbox.settle());
        inbox.state->startAction(QStringLiteral("pin"), *messageOf(*inbox.state, "7002"));
        QTRY_VERIFY(inbox.state->hasPinned());
        QCOMPARE(inbox.state->pinnedText(), QStringLiteral("We do, from eight in the morning."));
        // No message is passed, so the id 7002 checked below comes from the state's own pinned
        // message.
        inbox.state->unpinPinned();
        QTRY_VERIFY(!inbox.state->hasPinned());
        body = requests("/chat/native/unpin").last().toObject().value("body").toObject();
        QCOMPARE(body.value("do"), QJsonValue("unpin"));
        QCOMPARE(body.value("message_id"), QJsonValue(7002));
    }

    // Three keystrokes inside the wait give one directory load; a burst of
    // realtime events gives one thread reload, none without a conversation.
    void debounces()
    {
        Inbox inbox;
        QVERIFY(inbox.ready);
        inbox.state->switchMode(false);
        QVERIFY(inbox.settle());
        // Drops the directory loads made by the start and the mode switch, leaving only those
        // caused by typing.
        clearRequests();
        for (const QString &text : {"c", "cy", "cyc"})
            inbox.state->onSearchChanged(text);
        // The three calls follow one another without a pause, well inside the 150 ms wait. A load
        // per keystroke would put "c" first in the record, which the query check would reveal.
        QTRY_COMPARE(requests("/chat/native/directory").size(), 1);
        QVERIFY(inbox.settle());
        QCOMPARE(requests("/chat/native/directory").at(0).toObject().value("query").toObject().value("query"),
            QJsonValue("cyc"));
        QCOMPARE(ids(inbox.state->pages()), QStringList({"503"}));

        // Five events of the realtime stream back to back.
        RealtimeClient *realtime = inbox.shell.state->realtime();
        const auto burst = [realtime] {
            // Published on the client itself, so the five events arrive together without a trip to
            // the server.
            for (int i = 0; i < 5; ++i)
                realtime->publish(QStringLiteral("event_server_typing"), QJsonObject{{"conversation_id", 8606}});
        };
        burst();
        // Passes only if no request appears in 600 ms, six times the 100 ms wait, so a merely late
        // reload would still be caught.
        QVERIFY(!QTest::qWaitFor([] { return requests("/chat/native/messages").size() > 0; }, 600));

        inbox.state->choosePage(QStringLiteral("503"));
        QTRY_COMPARE(inbox.state->conversationId(), std::optional<QString>("8606"));
        QVERIFY(QTest::qWaitFor([&] { return inbox.state->messages().size() == 2; }, waitLimitMs(8000)));
        QVERIFY(inbox.settle());
        // Removes the load that opened the thread; what is counted next comes from the burst
        // alone.
        clearRequests();
        burst();
        QTRY_COMPARE(requests("/chat/native/messages").size(), 1);
        // Reaching one is not enough, since further reloads could follow; the count must stay
        // there for another 600 ms.
        QVERIFY(!QTest::qWaitFor([] { return requests("/chat/native/messages").size() > 1; }, 600));
    }

    // Choosing another page while the first page's inbox loads drops that
    // answer and still ends the loading; the cursor and "more" of the first
    // page are gone at once, so "Load more" cannot send them with the new id.
    void staleLoadsAndCursors()
    {
        Inbox inbox;
        QVERIFY(inbox.ready);
        delayNext(QStringLiteral("/chat/native/inbox"), 700);
        inbox.state->choosePage(QStringLiteral("501"));
        // The load for 501 has to be under way before the page changes, so that there is an older
        // answer to drop and the delay falls on that one.
        QTRY_VERIFY(inbox.state->inboxLoading());
        inbox.state->choosePage(QStringLiteral("502"));
        // Both loads have ended (the older one dropped).
        QVERIFY(inbox.settle());
        // Conversation 8605 belongs to page 502. If the late answer were applied, the rows 8601 to
        // 8603 would stand here.
        QCOMPARE(ids(inbox.state->conversations()), QStringList({"8605"}));

        QVERIFY(inbox.choose("501"));
        QCOMPARE(inbox.state->inboxCursor(), std::optional<QString>("3"));
        QVERIFY(inbox.state->inboxHasMore());
        inbox.state->choosePage(QStringLiteral("502"));
        // Checked straight after the call, without running the event loop, so the reset has to
        // happen inside choosePage() and not when the answer arrives.
        QVERIFY(!inbox.state->inboxCursor());
        QVERIFY(!inbox.state->inboxHasMore());
        QVERIFY(inbox.settle());
        clearRequests();
        // Asks for more although there is no cursor. The query must hold the page id alone; a
        // leftover "3" from page 501 would show as an additional key.
        runTask(inbox.state->loadInbox(true));
        const QJsonObject query = requests("/chat/native/inbox").at(0).toObject().value("query").toObject();
        QCOMPARE(query, QJsonObject({{"page_id", "502"}}));

        QVERIFY(inbox.choose("501"));
        QVERIFY(inbox.open("8601"));
        QVERIFY(inbox.state->messagesCursor().has_value());
        runTask(inbox.state->loadThread(true));
        // The 20 loaded messages plus 5 older ones make 25. The older ones go in front, so the
        // first is now 6040, and nothing more is left.
        QCOMPARE(inbox.state->messages().size(), 25);
        QCOMPARE(inbox.state->messages().first().messageId(), QStringLiteral("6040"));
        QVERIFY(!inbox.state->messagesHasMore());
        inbox.state->openInboxConversation(QStringLiteral("8602"));
        // As with the pages, the old thread's cursor must be gone before the new thread has
        // loaded.
        QVERIFY(!inbox.state->messagesCursor());
        QVERIFY(!inbox.state->messagesHasMore());
        QVERIFY(inbox.settle());
    }

    // A send still running when the dialog closes completes on the server
    // and changes nothing afterwards.
    void sendOutlivesTheDialog()
    {
        Inbox inbox(false);
        QVERIFY(inbox.ready);
        QVERIFY(inbox.choose("501"));
        QVERIFY(inbox.open("8601"));
        const QList<ChatMessage> before = inbox.state->messages();
        clearRequests();
        // Holds the answer back for 500 ms, so the dialog can close while the send is running.
        delayNext(QStringLiteral("/chat/native/send"), 500);
        inbox.state->setComposerText(QStringLiteral("Closing soon"));
        // startSend() returns at once, whereas running send() to its end would leave nothing in
        // flight to test.
        inbox.state->startSend();
        QVERIFY(inbox.state->busy());
        inbox.state->close();
        QTRY_COMPARE(requests("/chat/native/send").size(), 1);
        // The 800 ms outlast the delayed answer, so a reload started by it would be seen.
        QVERIFY(!QTest::qWaitFor([] { return requests("/chat/native/messages").size() > 0; }, 800));
        QCOMPARE(inbox.state->messages().size(), before.size());
        // A finished send clears the composer, as managedSends() shows. The text still being there
        // means the completion did not touch the closed state.
        QCOMPARE(inbox.state->composerText(), QStringLiteral("Closing soon"));
        QVERIFY(!inbox.state->notice());
    }

    // The site refuses "as_page" on a page Ada does not manage and the delete
    // of another member's message; a cancelled confirmation sends nothing;
    // answers and ids that cannot be read fail with their texts.
    void refusalsAndBadInput()
    {
        Inbox inbox(false);
        QVERIFY(inbox.ready);
        // Conversation 8606 belongs to page 503, which Ada only writes to. Managed mode asks for
        // it as the page, and the refusal comes back as a notice.
        inbox.state->openInboxConversation(QJsonObject{{"conversation_id", "8606"}});
        QTRY_COMPARE(inbox.state->notice(), std::optional<QString>("You do not manage this page."));
        QVERIFY(inbox.state->messages().isEmpty());

        inbox.state->switchMode(false);
        QVERIFY(inbox.settle());
        inbox.state->choosePage(QStringLiteral("503"));
        QTRY_COMPARE(inbox.state->messages().size(), 2);
        QVERIFY(inbox.settle());
        const ChatMessage pageMessage = *messageOf(*inbox.state, "7052");
        // The state would not offer this delete. The action is called directly all the same, to
        // reach the server's own refusal.
        QVERIFY(!inbox.state->canDelete(pageMessage));
        clearRequests();
        inbox.shell.dialogs.confirmAnswer = false;
        runTask(inbox.state->messageAction(QStringLiteral("delete"), pageMessage));
        QCOMPARE(inbox.shell.dialogs.confirmations.size(), 1);
        QVERIFY(inbox.shell.dialogs.confirmations.last().destructive);
        // The task has run to its end, so a count of zero is final and needs no waiting.
        QCOMPARE(requests("/chat/native/delete").size(), 0);
        inbox.shell.dialogs.confirmAnswer = true;
        runTask(inbox.state->messageAction(QStringLiteral("delete"), pageMessage));
        QCOMPARE(inbox.state->notice(), std::optional<QString>("You can only delete your own messages."));
        // A refused delete must leave both messages in the thread.
        QCOMPARE(inbox.state->messages().size(), 2);

        // The next matching answer reports success with status 200, but its "data" is an array
        // where an object is expected, so the failure has to come from reading the answer.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/chat/native/page"}, {"status", 200},
                {"body", QJsonObject{{"status", "success"}, {"message", ""}, {"data", QJsonArray{1}}}}});
        bool failed = false;
        try {
            runTask(inbox.state->fetchNative(QStringLiteral("page"), {{"page_id", "503"}}));
        } catch (const AppException &error) {
            // Only the exact text counts: another message, or no exception, leaves the flag false
            // and fails the check below.
            failed = error.message() == QLatin1String("Unexpected answer from the server.");
        }
        QVERIFY(failed);

        // Back to managed mode, which the choice of page 501 further down also needs.
        inbox.state->switchMode(true);
        QVERIFY(inbox.settle());
        inbox.state->openInboxConversation(QJsonObject{{"conversation_id", "86x"}});
        QTRY_COMPARE(inbox.state->notice(), std::optional<QString>("Invalid conversation id."));

        QVERIFY(inbox.choose("501"));
        QVERIFY(inbox.open("8601"));
        QTemporaryDir dir;
        inbox.shell.dialogs.files.clear();
        // Eleven files are one more than the limit of 10. The whole choice is refused: no send
        // goes out, not even with the first ten.
        for (int i = 0; i < 11; ++i)
            inbox.shell.dialogs.files.append(writeFile(dir, QStringLiteral("%1.jpg").arg(i)));
        clearRequests();
        runTask(inbox.state->attachMany(QStringLiteral("photos")));
        QCOMPARE(inbox.state->noticeText(), QStringLiteral("Select up to 10 attachments."));
        QCOMPARE(requests("/chat/native/send").size(), 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
PARLOHAUS_TEST(PagesInboxStateTest)
#include "PagesInboxStateTest.moc"
