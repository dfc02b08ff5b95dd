// The workspace chat state against the devserver: start, realtime dispatch and
// the refresh debounce, polling, opening, the change feed, paging, the session
// reset, stale answers and notifications.
#include "chat/state/HomeShellState.h"
#include "chat/api/ChatApiClient.h"
#include "chat/realtime/RealtimeClient.h"
#include "support/TestSupport.h"
#include "support/WorkspaceDoubles.h"

#include <QSignalSpy>

#include <algorithm>
#include <limits>

#include <QCoroTimer>

namespace {

using TestSession = TestDoubles::FixedSession;

// Takes the place of the system's notifications: it keeps what would be shown, and keeps the
// handler so that a test can act out a click.
class RecordingSink : public ChatNotificationSink
{
public:
    void initialize(const QString &, OpenConversationHandler handler) override
    {
        this->handler = std::move(handler);
        ++initializations;
    }
    void showNewMessage(
        const QString &title, const QString &body, const QString &conversationId, const QString &key) override
    {
        // The values are put in the field order of MessageNotification, which differs from the
        // order of the parameters.
        shown.append({conversationId, key, title, body});
    }
    OpenConversationHandler handler;
    int initializations = 0;
    QList<MessageNotification> shown;
};

// Shorter waits for the socket client, so that reconnecting and the end of typing fit into the
// time limits of the tests.
RealtimeDurations fastRealtime()
{
    RealtimeDurations d;
    d.bootstrapLimitMs = 3000;
    d.welcomeWatchdogMs = 2000;
    d.typingStopMs = 200;
    d.ackWaitMs = 1000;
    d.retrySecondMs = 50;
    return d;
}

// The seconds are in units of the workspace's pollSecondMs: the default 3 with a unit of 50 ms
// gives a tick every 150 ms.
AppSettings pollingSettings(bool enabled, int seconds = 3)
{
    AppSettings settings;
    settings.chatPollingEnabled = enabled;
    settings.chatPollingIntervalSeconds = seconds;
    return settings;
}

// An incoming-call screen: open until the test closes it.
struct CallScreen
{
    // Set by the check's coroutine while it waits, so a test can see that a refresh has reached
    // its call check.
    bool open = false;
    // Set by the test. It stays set, so a later refresh passes the check without waiting.
    bool close = false;
};

// One workspace for a fixture member.
struct Shell
{
    // The session and the sink are declared before the state, which holds pointers to them:
    // members are destroyed in reverse order, so the state goes first.
    TestSession session;
    RecordingSink sink;
    std::unique_ptr<HomeShellState> state;
    // The second of the clock that the polling rule sees. 34 is 4 seconds into its half minute,
    // outside a 3 second interval, so by default a tick with a live socket does not refresh.
    int wallSecond = 34;

    // Everything that shapes the start is set before initialize(), which begins loading at once.
    // Polling is off by default, so the tests that count refreshes are not disturbed by ticks.
    explicit Shell(const QString &userId = QStringLiteral("1001"), AppSettings settings = pollingSettings(false),
        int pollSecondMs = 1000)
    {
        session.userId = userId;
        session.token = DevServer::sessionFor(userId);
        state = std::make_unique<HomeShellState>(&session);
        state->setNotificationSink(&sink);
        HomeShellDurations durations;
        durations.pollSecondMs = pollSecondMs;
        state->setDurations(durations);
        // The field is read at each call, so a test can change the second while the workspace
        // runs. The lambda keeps the address of this Shell, which therefore must not be moved.
        state->setWallClockSecond([this] { return wallSecond; });
        state->setAppSettings(settings);
        state->realtime()->setDurations(fastRealtime());
        state->initialize();
    }

    // Covers the list load, the refresh and its debounce, the opening of a conversation and the
    // shared media. Capabilities, reaction types and loading further pages are not part of it;
    // tests wait for those on their own.
    bool idle() const
    {
        return !state->loadingConversations() && !state->refreshing() && !state->openingConversation()
            && !state->refreshPending() && !state->loadingSharedMedia();
    }
    // The limit holds for each of the two waits, so the whole can take twice as long and 50 ms
    // more.
    bool waitIdle(int ms = 10000)
    {
        // Idle twice in a row: a refresh may start right after a load ends.
        return QTest::qWaitFor([this] { return idle(); }, ms)
            && (QTest::qWait(50), QTest::qWaitFor([this] { return idle(); }, ms));
    }
    bool waitLive(int ms = 8000)
    {
        return QTest::qWaitFor([this] { return state->realtime()->readyToEmit(); }, ms);
    }
    // Waits for the socket first, so that whatever its connecting sets off falls into the idle
    // wait. With the socket disabled this can only time out; such tests call waitIdle() instead.
    bool settle() { return waitLive() && waitIdle(); }
    // The incoming-call check presents the screen; the refresh that checks
    // stays running until the screen closes.
    void presentOnRefresh(CallScreen &screen)
    {
        // The coroutine goes on reading the captured reference after each pause, so both the
        // screen and the stored check have to live until it ends. The tests therefore remove the
        // check only after the refresh is over.
        state->setIncomingCallCheck([&screen]() -> QCoro::Task<void> {
            screen.open = true;
            while (!screen.close)
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            screen.open = false;
        });
    }
    // Sorted as text, so a comparison does not depend on the order of the list. Tests that care
    // about the order read conversations() directly.
    QStringList conversationIds() const
    {
        QStringList ids;
        for (const ConversationSummary &c : state->conversations())
            ids.append(c.conversationId());
        ids.sort();
        return ids;
    }
    // An empty text stands both for a conversation that is not listed and for one without a last
    // message, so it suits a wait for a particular text.
    QString summaryText(const QString &conversationId) const
    {
        for (const ConversationSummary &c : state->conversations())
            if (c.conversationId() == conversationId && c.lastMessage())
                return c.lastMessage()->text();
        return QString();
    }
    QString lastText() const
    {
        const auto &thread = state->openThread();
        return thread && !thread->messages().isEmpty() ? thread->messages().last().text() : QString();
    }
};

// Sends a message as another member over the real endpoint.
QString sendAs(const QString &userId, const QString &conversationId, const QString &text)
{
    // A client of its own, apart from any workspace under test: the workspace has to learn of the
    // message by socket or polling. The call returns once the server has answered.
    ChatApiClient client;
    OutgoingMessage message;
    message.text = text;
    const SendMessageResult result
        = runTask(client.sendMessage(conversationId, QString(), DevServer::sessionFor(userId), message));
    Q_UNUSED(result);
    return text;
}

// One page of the change feed for conversation 1. Without the last two arguments it moves just the
// cursor, which is what the cursor rows need.
QJsonObject changesAnswer(qint64 cursor, bool hasMore, const QJsonArray &fresh = {}, const QJsonArray &deleted = {})
{
    return QJsonObject{{"status", "success"}, {"message", ""},
        {"data",
            QJsonObject{{"conversation_id", "1"}, {"next_cursor", cursor}, {"has_more", hasMore},
                {"new_messages", fresh}, {"updated_messages", QJsonArray()}, {"deleted_message_ids", deleted}}}};
}

// The answer is used for one request. Several calls queue up and are used in the order they were
// scripted.
void scriptChanges(const QJsonObject &answer)
{
    DevServer::control(QStringLiteral("next"),
        QJsonObject{{"match", "/chat/messages/changes"}, {"status", 200}, {"body", answer}, {"count", 1}});
}

// A conversation page answer with the ids first..last (names carry a tag).
QJsonObject conversationPage(int first, int last, bool hasMore, std::optional<int> nextOffset, const QString &tag)
{
    // Id 1 with the tag "first" becomes "first 1" with user 5001 and last message 999, id 20 has
    // last message 980. The lower the id, the newer the message, so sorting by the newest message
    // keeps the order of the ids.
    QJsonArray items;
    for (int id = first; id <= last; ++id) {
        items.append(QJsonObject{{"conversation_id", QString::number(id)},
            {"name", QStringLiteral("%1 %2").arg(tag).arg(id)}, {"user_id", QString::number(5000 + id)}, {"seen", true},
            {"last_message", QJsonObject{{"message_id", QString::number(1000 - id)}}}});
    }
    QJsonObject data{{"items", items}, {"has_more", hasMore}};
    // Without a value the key is left out altogether, which is how an answer says that there is no
    // next page to ask for.
    if (nextOffset)
        data.insert("next_offset", *nextOffset);
    return QJsonObject{{"status", "success"}, {"message", ""}, {"data", data}};
}

// For one request, like scriptChanges(). A test has to script as many pages as the workspace will
// ask for, in that order.
void scriptConversations(const QJsonObject &answer)
{
    DevServer::control(QStringLiteral("next"),
        QJsonObject{{"match", "/chat/conversations"}, {"status", 200}, {"body", answer}, {"count", 1}});
}

// The next workspace starts without a socket (so only the test asks for
// conversations) on a scripted first page of 20 with more to come.
void startWithoutSocketOnTwentyConversations()
{
    // Has to run before the Shell is built, because its constructor starts loading. Both scripted
    // pages are the same, so the refresh after the load changes nothing.
    DevServer::control(QStringLiteral("realtime"), QJsonObject{{"disabled", true}});
    scriptConversations(conversationPage(1, 20, true, 20, "first")); // the load
    scriptConversations(conversationPage(1, 20, true, 20, "first")); // its refresh
}

// The chat requests the devserver answered whose path contains the text.
QList<QJsonObject> chatRequests(const QString &path)
{
    // The text may stand anywhere in the URL: "/chat/conversations" also finds the requests to
    // "/chat/conversations/search".
    QList<QJsonObject> out;
    const QJsonArray all = DevServer::control(QStringLiteral("chat/requests")).value("requests").toArray();
    for (const QJsonValue &entry : all)
        if (entry.toObject().value("url").toString().contains(path))
            out.append(entry.toObject());
    return out;
}

} // namespace

class HomeShellStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
    }

    // Runs before each test function and each data row, so that messages sent, answers scripted
    // and sockets disabled by one do not reach the next.
    void init() { DevServer::control(QStringLiteral("reset")); }

    void startLoadsListsCapabilitiesAndOpensTheFirst()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QCOMPARE(shell.conversationIds(), (QStringList{"1", "2", "3", "4", "5", "6"}));
        QVERIFY(!shell.state->contacts().isEmpty());
        QVERIFY(!shell.state->callHistory().isEmpty());
        // The lists and the models the views read are kept side by side, so their sizes are
        // compared for all three.
        QCOMPARE(shell.state->conversationModel()->count(), 6);
        QCOMPARE(shell.state->contactModel()->count(), shell.state->contacts().size());
        QCOMPARE(shell.state->callHistoryModel()->count(), shell.state->callHistory().size());
        // Capabilities and reaction types are loaded outside of what idle() watches, so settle()
        // does not guarantee them and each gets its own wait.
        QTRY_VERIFY_WITH_TIMEOUT(!shell.state->capabilities().data().isEmpty(), waitLimitMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!shell.state->reactionTypes().isEmpty(), waitLimitMs(5000));
        QVERIFY(!shell.state->statusText());

        // The first conversation is open, announced and marked seen.
        QVERIFY(shell.state->openThread());
        QCOMPARE(shell.state->openConversationIdValue(), shell.state->openThread()->conversationId());
        QCOMPARE(shell.state->messageModel()->count(), shell.state->openThread()->messages().size());
        QVERIFY(shell.state->refreshRuns() >= 1);
        QCOMPARE(shell.sink.initializations, 1);
        QVERIFY(shell.waitLive());
        // The socket client is told which conversation is open. Its id is a number there and a
        // text in the workspace, hence the conversion.
        QTRY_VERIFY_WITH_TIMEOUT(
            shell.state->realtime()->currentConversationId() == shell.state->openConversationIdValue().toLongLong(),
            waitLimitMs(3000));
    }

    void burstOfEventsRefreshesOnce()
    {
        Shell shell;
        QVERIFY(shell.settle());
        const quint64 before = shell.state->refreshRuns();
        for (int i = 0; i < 10; ++i) {
            // The event is put in at the socket client, so no real message exists and the server
            // sends nothing of its own. Conversation 2 is not the open one.
            shell.state->realtime()->publish(QStringLiteral("event_server_new_message"),
                QJsonObject{{"conversation_id", 2}, {"message_id", 900 + i}});
            QTest::qWait(8);
        }
        // Ten events with 8 ms between them take about 80 ms, and the refresh is still waiting:
        // the burst ended before the debounce ran out.
        QVERIFY(shell.state->refreshPending());
        QVERIFY(shell.settle());
        // Leaves time for a second refresh to show up. A debounce that armed one refresh per event
        // would be caught by the exact count below.
        QTest::qWait(300);
        QCOMPARE(shell.state->refreshRuns(), before + 1);
    }

    // An empty typing or seen column means "unchanged", and messageDelta is the change in the
    // number of messages of the open thread.
    void dispatchOfOpenConversationEvents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("armsRefresh");
        QTest::addColumn<QString>("typing");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<int>("messageDelta");

        QTest::newRow("typing of the open one")
            << "event_server_typing" << QJsonObject{{"conversation_id", 1}, {"typing_name_list", "Bruno"}} << false
            << "Bruno"
            << "" << 0;
        // This form names the conversation by scope_id with the type "message" instead of by
        // conversation_id.
        QTest::newRow("typing by message scope")
            << "event_server_typing"
            << QJsonObject{{"type", "message"}, {"scope_id", "1"}, {"typing_name_list", "Bruno"}} << false << "Bruno"
            << "" << 0;
        // The open thread's typing line stays as it was, and the event arms a refresh, unlike
        // typing in the open conversation.
        QTest::newRow("typing of another")
            << "event_server_typing" << QJsonObject{{"conversation_id", 2}, {"typing_name_list", "Chiara"}} << true
            << ""
            << "" << 0;
        QTest::newRow("seen of the open one")
            << "event_server_seen" << QJsonObject{{"conversation_id", "1"}, {"seen_name_list", "Bruno, Chiara"}}
            << false << ""
            << "Bruno, Chiara" << 0;
        // The message is named by entity_id here and by message_id in the next row; either way it
        // leaves the thread at once and a refresh is armed as well.
        QTest::newRow("deleted by entity id")
            << "event_server_message_deleted" << QJsonObject{{"conversation_id", 1}, {"entity_id", "118"}} << true << ""
            << "" << -1;
        QTest::newRow("deleted for everyone")
            << "tessaryn_event"
            << QJsonObject{{"conversation_id", 1}, {"message_id", 117}, {"action", "deleted_for_everyone"}} << true
            << ""
            << "" << -1;
    }

    void dispatchOfOpenConversationEvents()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, payload);
        QFETCH(bool, armsRefresh);
        QFETCH(QString, typing);
        QFETCH(QString, seen);
        QFETCH(int, messageDelta);

        Shell shell;
        QVERIFY(shell.settle());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("1"));
        const int messages = shell.state->openThread()->messages().size();
        const QString typingBefore = shell.state->openThread()->typingNameList();
        const QString seenBefore = shell.state->openThread()->seenNameList();

        // The event is handled within this call. No event loop runs before the checks, so a
        // removed message is gone by local handling and not by the refresh that was armed.
        shell.state->realtime()->publish(name, payload);
        QCOMPARE(shell.state->refreshPending(), armsRefresh);
        // An empty expectation means the list stays as it was.
        QCOMPARE(shell.state->openThread()->typingNameList(), typing.isEmpty() ? typingBefore : typing);
        QCOMPARE(shell.state->openThread()->seenNameList(), seen.isEmpty() ? seenBefore : seen);
        // Thread and model are both compared: a deletion that reached just one of them would leave
        // the view out of step with the state.
        QCOMPARE(shell.state->openThread()->messages().size(), messages + messageDelta);
        QCOMPARE(shell.state->messageModel()->count(), messages + messageDelta);
    }

    // A second member's message arrives over the socket; with the socket
    // down, polling brings the next one.
    void secondMemberMessageArrivesBySocketThenByPolling()
    {
        // A polling second lasts 50 ms here, so the interval of 3 comes to the 150 ms checked
        // below.
        Shell shell(QStringLiteral("1001"), pollingSettings(false), 50);
        QVERIFY(shell.settle());
        QVERIFY(shell.waitLive());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("1"));

        sendAs(QStringLiteral("1002"), QStringLiteral("1"), QStringLiteral("over the socket"));
        QTRY_COMPARE_WITH_TIMEOUT(shell.lastText(), QStringLiteral("over the socket"), waitLimitMs(5000));
        // Polling is still off, so the first message can only have come by way of the socket.
        QVERIFY(!shell.state->pollTimerActive());

        // The socket goes and stays away; polling every 150 ms takes over.
        DevServer::control(QStringLiteral("realtime"), QJsonObject{{"disabled", true}});
        // New connections are refused before the present one is dropped. The other way round the
        // client, which retries quickly here, could be back before the refusal took effect.
        DevServer::control(QStringLiteral("realtime/drop"), QJsonObject{{"user_id", "1001"}});
        QTRY_VERIFY_WITH_TIMEOUT(!shell.state->realtime()->readyToEmit(), waitLimitMs(5000));
        shell.state->setAppSettings(pollingSettings(true, 3));
        QVERIFY(shell.state->pollTimerActive());
        QCOMPARE(shell.state->pollIntervalMs(), 150);

        sendAs(QStringLiteral("1002"), QStringLiteral("1"), QStringLiteral("by polling"));
        QTRY_COMPARE_WITH_TIMEOUT(shell.lastText(), QStringLiteral("by polling"), waitLimitMs(5000));
        // The socket is still down after the second message has arrived, so it was polling that
        // brought it.
        QVERIFY(!shell.state->realtime()->readyToEmit());
        DevServer::control(QStringLiteral("realtime"), QJsonObject{{"disabled", false}});
    }

    // With a polling second of 10 ms, 3 seconds give 30 ms and 5 give 50. Zero and negative
    // settings fall back to 3 seconds.
    void pollingTimerFollowsSettings_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("intervalMs"); // 0: no timer
        QTest::newRow("default") << true << 3 << 30;
        QTest::newRow("zero means three") << true << 0 << 30;
        QTest::newRow("negative means three") << true << -4 << 30;
        QTest::newRow("five") << true << 5 << 50;
        QTest::newRow("off") << false << 3 << 0;
        // Beyond what a timer can count: the longest interval it can.
        QTest::newRow("huge") << true << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
    }

    void pollingTimerFollowsSettings()
    {
        QFETCH(bool, enabled);
        QFETCH(int, seconds);
        QFETCH(int, intervalMs);
        Shell shell(QStringLiteral("1001"), pollingSettings(false), 10);
        QVERIFY(!shell.state->pollTimerActive());
        // New settings start (or keep off) the timer without a new session.
        shell.state->setAppSettings(pollingSettings(enabled, seconds));
        // An expected interval of 0 stands for "no timer", so the row "off" checks the flag alone.
        QCOMPARE(shell.state->pollTimerActive(), intervalMs > 0);
        if (intervalMs > 0)
            QCOMPARE(shell.state->pollIntervalMs(), intervalMs);
    }

    // While the socket is live a tick refreshes only in the first interval
    // seconds of each half minute; without it every tick refreshes.
    void pollingTicksFollowTheSocket_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("refreshes");
        // The rule uses the second within the half minute: 31 gives 1 and 2 stays 2, both below
        // the interval of 3. In the rows below, 34 gives 4 and 3 is just past the end, so neither
        // refreshes.
        QTest::newRow("live, second 31") << true << 31 << true;
        QTest::newRow("live, second 2") << true << 2 << true;
        QTest::newRow("live, second 34") << true << 34 << false;
        QTest::newRow("live, second 3") << true << 3 << false;
        // The same second 34 that is passed over with a live socket refreshes here, since nothing
        // else would bring news.
        QTest::newRow("background, second 34") << false << 34 << true;
    }

    void pollingTicksFollowTheSocket()
    {
        QFETCH(bool, live);
        QFETCH(int, second);
        QFETCH(bool, refreshes);
        Shell shell(QStringLiteral("1001"), pollingSettings(false), 40);
        QVERIFY(shell.settle());
        QVERIFY(shell.waitLive());
        if (!live) {
            // Going to the background ends the live connection within this call, which the next
            // line makes sure of.
            shell.state->onApplicationStateChanged(Qt::ApplicationInactive);
            QVERIFY(!shell.state->realtime()->readyToEmit());
        }
        shell.wallSecond = second;
        // Taken after settle(), when the refreshes of the start are over, so a higher count
        // afterwards comes from polling.
        const quint64 before = shell.state->refreshRuns();
        shell.state->setAppSettings(pollingSettings(true, 3)); // a tick every 120 ms
        // 700 ms hold about five ticks of 120 ms. The test asks just whether any of them
        // refreshed, as the exact number depends on how busy the machine is.
        QTest::qWait(700);
        QCOMPARE(shell.state->refreshRuns() > before, refreshes);
    }

    void openingAThenBEndsOnB()
    {
        Shell shell;
        QVERIFY(shell.settle());
        // A's detail answers late, after B's.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/chat/conversation?conversation_id=2"}, {"delayMs", 700}, {"count", 1}});
        // Neither call waits for its answer, so both openings are under way together and the later
        // one has to win.
        shell.state->startOpenConversation(QStringLiteral("2"), QString());
        shell.state->startOpenConversation(QStringLiteral("3"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(shell.state->openThread() ? shell.state->openThread()->conversationId() : QString(),
            QStringLiteral("3"), waitLimitMs(5000));
        // Longer than the 700 ms delay, so the late answer for conversation 2 has come in and had
        // its chance to replace conversation 3.
        QTest::qWait(1000);
        QVERIFY(shell.settle());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("3"));
        QCOMPARE(shell.state->openThread()->conversationId(), QStringLiteral("3"));
        QVERIFY(!shell.state->openingConversation());
        QCOMPARE(shell.state->realtime()->currentConversationId(), std::optional<qint64>(3));
    }

    // A silent reopen of the open conversation keeps the composer; opening
    // another one clears it.
    void composerBelongsToItsConversation()
    {
        Shell shell;
        QVERIFY(shell.settle());
        const ChatMessage target = shell.state->openThread()->messages().last();
        shell.state->setComposerText(QStringLiteral("draft"));
        shell.state->setReplyTarget(target);
        shell.state->setEditTarget(target);
        // Counts the openings, silent ones included. It is how the test knows below that the event
        // did reopen the conversation; without that, the kept draft would prove nothing.
        const quint64 opens = shell.state->openGeneration();

        shell.state->realtime()->publish(
            QStringLiteral("event_server_pinned"), QJsonObject{{"conversation_id", 1}, {"message_id", 101}});
        QTRY_VERIFY_WITH_TIMEOUT(shell.state->openGeneration() > opens, waitLimitMs(3000));
        QVERIFY(shell.settle());
        QCOMPARE(shell.state->composerText(), QStringLiteral("draft"));
        QVERIFY(shell.state->replyTarget());
        QVERIFY(shell.state->editTarget());

        // Draft, reply target and edit target belong to conversation 1 and have to go together, or
        // a reply could be sent into a conversation that does not hold its message.
        runTask(shell.state->openConversation(QStringLiteral("3"), std::nullopt));
        QCOMPARE(shell.state->composerText(), QString());
        QVERIFY(!shell.state->replyTarget());
        QVERIFY(!shell.state->editTarget());
    }

    void changeFeedFollowsItsCursor_data()
    {
        QTest::addColumn<QList<qint64>>("cursors");
        QTest::addColumn<QList<bool>>("more");
        QTest::addColumn<qint64>("cursor");

        QList<qint64> rising;
        QList<bool> always;
        // Ten pages are offered with the cursors 100010 to 100100, all saying that more follow. A
        // pull takes at most eight, so it ends at 100080.
        for (int i = 1; i <= 10; ++i) {
            rising.append(100000 + i * 10);
            always.append(true);
        }
        QTest::newRow("stops at eight pages") << rising << always << qint64(100080);
        // The third answer brings 100020 again. A cursor that does not move would give the same
        // page forever, so the pull ends and 100030 is not asked for.
        QTest::newRow("repeated cursor stops")
            << QList<qint64>{100010, 100020, 100020, 100030} << QList<bool>{true, true, true, true} << qint64(100020);
        // The second page says that no more follow, so its cursor is the last one taken even
        // though a third answer is waiting.
        QTest::newRow("no more stops") << QList<qint64>{100010, 100020, 100030} << QList<bool>{true, false, true}
                                       << qint64(100020);
        // The zero is stored as the cursor and ends the pull, although the page says that more
        // follow.
        QTest::newRow("zero cursor stops")
            << QList<qint64>{100010, 0, 100030} << QList<bool>{true, true, true} << qint64(0);
        // 100040 lies behind 100050. It is taken over as the new cursor, but the pull stops there
        // and does not go on to 100060.
        QTest::newRow("rewound cursor stops")
            << QList<qint64>{100050, 100040, 100060} << QList<bool>{true, true, true} << qint64(100040);
    }

    void changeFeedFollowsItsCursor()
    {
        QFETCH(QList<qint64>, cursors);
        QFETCH(QList<bool>, more);
        QFETCH(qint64, cursor);
        Shell shell;
        QVERIFY(shell.settle());
        // The answers are queued in order, one for each page the pull may ask for.
        for (int i = 0; i < cursors.size(); ++i)
            scriptChanges(changesAnswer(cursors.at(i), more.at(i)));
        runTask(shell.state->pullMessageChanges(QStringLiteral("1")));
        QCOMPARE(shell.state->changeCursor(), cursor);
        // Drops the answers that the pull left over, two of the ten in the first row.
        DevServer::control(QStringLiteral("reset"));
    }

    // Only messages newer than the last one are added; a deleted edit target
    // ends the edit.
    void changeFeedAppliesNewAndDeleted()
    {
        Shell shell;
        QVERIFY(shell.settle());
        const QList<ChatMessage> before = shell.state->openThread()->messages();
        QCOMPARE(before.last().messageId(), QStringLiteral("118"));
        // The edit target is the very message that the change feed will report as deleted.
        shell.state->setEditTarget(before.last());
        shell.state->setComposerText(QStringLiteral("editing"));

        // 50 is lower than the newest loaded id, 118, so this message counts as old and is left
        // out, although the feed lists it as new.
        const QJsonObject older{{"message_id", "50"}, {"message", "late"}, {"user_id", "1002"}};
        const QJsonObject newer{{"message_id", "90000"}, {"message", "fresh"}, {"user_id", "1002"}};
        scriptChanges(changesAnswer(100010, false, QJsonArray{older, newer}, QJsonArray{"118"}));
        runTask(shell.state->pullMessageChanges(QStringLiteral("1")));

        QStringList ids;
        for (const ChatMessage &m : shell.state->openThread()->messages())
            ids.append(m.messageId());
        QVERIFY(!ids.contains("50"));
        QVERIFY(!ids.contains("118"));
        QCOMPARE(ids.last(), QStringLiteral("90000"));
        // One message came in, 90000, and one went out, 118, while 50 was passed over: the size is
        // what it was before.
        QCOMPARE(ids.size(), before.size());
        QVERIFY(!shell.state->editTarget());
        // The text was that of the edit, so it goes with it. Left in place, it would be sent as a
        // new message.
        QCOMPARE(shell.state->composerText(), QString());
        QCOMPARE(shell.state->openThread()->messagesCount(), qint64(ids.size()));
    }

    // A list load that ends after the member opened another conversation
    // keeps that conversation, its thread and its draft.
    void aListLoadKeepsAConversationOpenedMeanwhile_data()
    {
        QTest::addColumn<bool>("search");
        QTest::newRow("reload keeping the selection") << false;
        QTest::newRow("search") << true;
    }

    void aListLoadKeepsAConversationOpenedMeanwhile()
    {
        QFETCH(bool, search);
        Shell shell;
        QVERIFY(shell.settle());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("1"));
        // Holds the next list answer back for 700 ms, which leaves room to open another
        // conversation while the load is under way.
        DevServer::control(
            QStringLiteral("next"), QJsonObject{{"match", "/chat/conversations"}, {"delayMs", 700}, {"count", 1}});
        if (search)
            shell.state->startSearch(QStringLiteral("Chiara"));
        else
            shell.state->startReloadListsAndStories();
        // Makes sure that the load really is under way before the other conversation is opened;
        // otherwise the test would not meet the case it is about.
        QVERIFY(shell.state->loadingConversations());
        runTask(shell.state->openConversation(QStringLiteral("3"), std::nullopt));
        shell.state->setComposerText(QStringLiteral("Draft for three"));

        QTRY_VERIFY_WITH_TIMEOUT(!shell.state->loadingConversations(), waitLimitMs(5000));
        QVERIFY(shell.settle());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("3"));
        QCOMPARE(shell.state->openThread()->conversationId(), QStringLiteral("3"));
        QCOMPARE(shell.state->composerText(), QStringLiteral("Draft for three"));
        QCOMPARE(shell.state->realtime()->currentConversationId(), std::optional<qint64>(3));
        // The lists themselves are the load's.
        QCOMPARE(shell.conversationIds(), search ? QStringList{"2"} : (QStringList{"1", "2", "3", "4", "5", "6"}));
    }

    // An answer asked for with an earlier search text never lands in the
    // results of a later one.
    void anAnswerForAnEarlierQueryIsDropped_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("load more") << "load more";
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("earlier search") << "earlier search";
    }

    void anAnswerForAnEarlierQueryIsDropped()
    {
        QFETCH(QString, road);
        // Without a socket no event can start a refresh, which would use up a scripted answer
        // meant for the request under test.
        startWithoutSocketOnTwentyConversations();
        Shell shell;
        QVERIFY(shell.waitIdle());
        QCOMPARE(shell.state->conversations().size(), 20);

        // The late answer would be plain to see if it landed: rows 21 to 40 for the load of a
        // further page, rows named "stale" for the refresh.
        const QJsonObject late = road == QLatin1String("load more") ? conversationPage(21, 40, true, 40, "second")
                                                                    : conversationPage(1, 20, true, 20, "stale");
        // Holds the earlier request while the later search runs. A QCoro task starts as soon as it
        // is called, so its request is sent before that search.
        QCoro::Task<void> earlier;
        if (road == QLatin1String("earlier search")) {
            // The delay applies to one search request, the one for "Bruno". The search for
            // "Chiara" is answered at once and so overtakes it.
            DevServer::control(QStringLiteral("next"),
                QJsonObject{{"match", "/chat/conversations/search"}, {"delayMs", 700}, {"count", 1}});
            earlier = shell.state->searchConversations(QStringLiteral("Bruno"));
        } else {
            DevServer::control(QStringLiteral("next"),
                QJsonObject{
                    {"match", "/chat/conversations"}, {"status", 200}, {"body", late}, {"delayMs", 700}, {"count", 1}});
            earlier
                = road == QLatin1String("load more") ? shell.state->loadMoreConversations() : shell.state->refresh();
        }
        // Ends while the earlier answer is still held back; the list now shows the one
        // conversation that matches.
        runTask(shell.state->searchConversations(QStringLiteral("Chiara")));
        QCOMPARE(shell.conversationIds(), QStringList{"2"});

        runTask(std::move(earlier)); // the earlier answer has arrived
        QVERIFY(shell.waitIdle());
        // The dropped answer still has to end its own loading state, or no further page could be
        // loaded afterwards.
        QVERIFY(!shell.state->loadingMoreConversations());
        QCOMPARE(shell.state->searchQuery(), QStringLiteral("Chiara"));
        QCOMPARE(shell.conversationIds(), QStringList{"2"});
        QCOMPARE(shell.state->conversationModel()->count(), 1);
        // The paging belongs to the search as well: the late pages say that more follow, and that
        // must not be taken over.
        QVERIFY(!shell.state->conversationsHasMore());
        QVERIFY(!shell.state->conversationsNextOffset());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("2"));
        // Lets sockets connect again, as startWithoutSocketOnTwentyConversations() had refused
        // them.
        DevServer::control(QStringLiteral("realtime"), QJsonObject{{"disabled", false}});
    }

    // Events that arrive while a refresh runs are not lost: one more refresh
    // follows it.
    void eventsDuringARefreshRefreshAgain()
    {
        Shell shell;
        QVERIFY(shell.settle());
        // A call screen from the refresh's last step holds it open.
        CallScreen screen;
        shell.presentOnRefresh(screen);
        // Taken before the refresh is started, so the refresh held open is number runs + 1 and the
        // one that follows it runs + 2.
        const quint64 runs = shell.state->refreshRuns();
        shell.state->startRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(screen.open, waitLimitMs(5000));

        sendAs(QStringLiteral("1003"), QStringLiteral("2"), QStringLiteral("while the refresh ran"));
        // The event arrived and its debounce ran out: one more is queued, none runs.
        QTRY_VERIFY_WITH_TIMEOUT(shell.state->refreshQueued(), waitLimitMs(5000));
        QCOMPARE(shell.state->refreshRuns(), runs + 1);
        // Ends the refresh that was held open and lets the queued one start. The flag stays set,
        // so the second refresh passes the call check without stopping.
        screen.close = true;

        QTRY_COMPARE_WITH_TIMEOUT(shell.state->refreshRuns(), runs + 2, waitLimitMs(3000));
        QVERIFY(shell.settle());
        QTRY_COMPARE_WITH_TIMEOUT(
            shell.summaryText(QStringLiteral("2")), QStringLiteral("while the refresh ran"), waitLimitMs(3000));
        // Checked once more after everything has settled: the event leads to one further refresh
        // and not to a chain of them.
        QCOMPARE(shell.state->refreshRuns(), runs + 2);
        // The check refers to the local screen, which is destroyed before the shell, so it is
        // taken out while both still exist.
        shell.state->setIncomingCallCheck({});
    }

    // Typing, seen marks and send receipts of a second member, as the
    // devserver sends them, over the HTTP road (no native socket actions).
    void typingSeenAndReceiptsOfASecondMember()
    {
        // With this server version the client does not use the socket's own actions, as checked
        // below, so typing, seen marks and sending all go over HTTP. It is set before either
        // workspace connects.
        DevServer::control(QStringLiteral("realtime"), QJsonObject{{"version", "4.9.0"}});
        Shell ada;
        QVERIFY(ada.settle());
        QVERIFY(!ada.state->realtime()->isReadyForNativeActions());
        QCOMPARE(ada.state->openConversationIdValue(), QStringLiteral("1"));
        Shell bruno(QStringLiteral("1002"));
        QVERIFY(bruno.settle());
        QList<RealtimeEvent> brunoEvents;
        // Keeps the events that reach the second member's client, so that the receipt itself can
        // be found and not just the message it leads to.
        connect(bruno.state->realtime(), &RealtimeClient::realtimeEvent, this,
            [&](const RealtimeEvent &event) { brunoEvents.append(event); });

        // Opening the conversation marks it seen.
        runTask(bruno.state->openConversation(QStringLiteral("1"), std::nullopt));
        QTRY_COMPARE_WITH_TIMEOUT(ada.state->openThread()->seenNameList(), QStringLiteral("Bruno"), waitLimitMs(5000));

        bruno.state->setComposerText(QStringLiteral("h"));
        QTRY_COMPARE_WITH_TIMEOUT(
            ada.state->openThread()->typingNameList(), QStringLiteral("Bruno"), waitLimitMs(5000));
        // Emptying the composer has to end the typing line at the other side.
        bruno.state->setComposerText(QString());
        QTRY_COMPARE_WITH_TIMEOUT(ada.state->openThread()->typingNameList(), QString(), waitLimitMs(5000));

        // Ada's send answer carries a receipt; her socket relays it to Bruno's.
        DevServer::control(QStringLiteral("realtime/log"), QJsonObject{{"clear", true}});
        ada.state->setComposerText(QStringLiteral("Relayed by receipt"));
        runTask(ada.state->submitComposer());
        QVERIFY2(!ada.state->statusText(), qPrintable(ada.state->statusTextValue()));
        QVERIFY(ada.waitIdle());
        // The id comes from the sender's own thread after the send. It ties the event looked for
        // below to this very message.
        const QString sent = ada.state->openThread()->messages().last().messageId();
        QCOMPARE(ada.lastText(), QStringLiteral("Relayed by receipt"));
        // The event may arrive well after the send has ended, so the kept list is searched again
        // and again until the time limit.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(brunoEvents.cbegin(), brunoEvents.cend(),
                                     [&](const RealtimeEvent &event) {
                                         return event.name() == QLatin1String("tessaryn_event")
                                             && HomeShellState::eventMessageId(event.payload()) == sent
                                             && HomeShellState::eventConversationId(event.payload())
                                             == QLatin1String("1");
                                     }),
            waitLimitMs(5000));
        QTRY_COMPARE_WITH_TIMEOUT(bruno.lastText(), QStringLiteral("Relayed by receipt"), waitLimitMs(5000));
        const QJsonArray received = DevServer::control(QStringLiteral("realtime/log")).value("received").toArray();
        // Counts what the server got from the sender's socket since the log was cleared. One send
        // has to give exactly one relay; a second would announce the message twice.
        const auto relays = std::count_if(received.cbegin(), received.cend(), [](const QJsonValue &entry) {
            return entry.toObject().value("event") == QJsonValue("tessaryn_event")
                && entry.toObject().value("user_id") == QJsonValue("1001");
        });
        QCOMPARE(relays, 1);
    }

    void olderPagesMergeInOrder()
    {
        // 25 new messages join the 2 the fixture already has in conversation 4, so there are 27:
        // more than one page of 20, less than two.
        for (int i = 0; i < 25; ++i)
            sendAs(QStringLiteral("1003"), QStringLiteral("4"), QStringLiteral("note %1").arg(i));
        Shell shell;
        QVERIFY(shell.settle());
        runTask(shell.state->openConversation(QStringLiteral("4"), std::nullopt));
        QVERIFY(shell.settle());
        QCOMPARE(shell.state->openThread()->messages().size(), 20);
        QVERIFY(shell.state->olderMessagesHasMore());
        // The next page begins after the 20 messages loaded so far.
        QCOMPARE(shell.state->olderMessagesOffset(), std::optional<qint64>(20));
        // The thread's time goes by its newest message, so loading older ones must leave it as it
        // is.
        const QString lastTime = shell.state->openThread()->time();
        // The spies are set up after the conversation has been opened, so they see the signals of
        // loading older messages and not those of the first fill.
        QSignalSpy inserted(shell.state->messageModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(shell.state->messageModel(), &QAbstractItemModel::dataChanged);

        runTask(shell.state->loadOlderMessages());
        // The older messages went in as rows at the top, the others untouched,
        // and the thread and the list share one copy of the messages.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        // rowsInserted passes the parent, the first row and the last row. Rows 0 to 6 are the 7
        // messages that the first page of 20 left out of 27.
        QCOMPARE(inserted.first().at(2).toInt(), 6);
        QCOMPARE(changed.count(), 0);
        // isSharedWith() is true only while both lists use the same buffer. Equal contents would
        // not do: a change to one of them without the other would have made a second copy.
        QVERIFY(shell.state->openThread()->messages().isSharedWith(shell.state->messageModel()->values()));
        const QList<ChatMessage> all = shell.state->openThread()->messages();
        QCOMPARE(all.size(), 27);
        // The ids are compared as numbers, since text would put "1000" before "401". Strictly
        // rising also rules out a message that is listed twice.
        for (int i = 1; i < all.size(); ++i)
            QVERIFY(all.at(i - 1).messageId().toLongLong() < all.at(i).messageId().toLongLong());
        QCOMPARE(all.first().messageId(), QStringLiteral("401"));
        QCOMPARE(all.last().text(), QStringLiteral("note 24"));
        QVERIFY(!shell.state->olderMessagesHasMore());
        QCOMPARE(shell.state->openThread()->time(), lastTime);
        QCOMPARE(shell.state->messageModel()->count(), 27);
        QCOMPARE(shell.state->messageModel()
                     ->data(shell.state->messageModel()->index(0), MessageListModel::MessageIdRole)
                     .toString(),
            QStringLiteral("401"));
    }

    // Later pages stay when the refresh brings a shorter first page.
    void refreshMergesIntoLaterPages()
    {
        startWithoutSocketOnTwentyConversations();
        Shell shell;
        QVERIFY(shell.waitIdle());
        QCOMPARE(shell.state->conversations().size(), 20);

        scriptConversations(conversationPage(21, 40, true, 40, "second"));
        runTask(shell.state->loadMoreConversations());
        scriptConversations(conversationPage(41, 45, true, 45, "third"));
        runTask(shell.state->loadMoreConversations());
        // 20 rows of the first page, 20 of the second and 5 of the third.
        QCOMPARE(shell.state->conversations().size(), 45);
        QCOMPARE(shell.state->conversationsNextOffset(), std::optional<qint64>(45));

        // A load-more of rows already listed moves only the paging.
        scriptConversations(conversationPage(41, 45, true, 50, "again"));
        runTask(shell.state->loadMoreConversations());
        QCOMPARE(shell.state->conversations().size(), 45);
        // Still "third 45" and not "again 45": a further page adds the rows that are missing and
        // leaves the listed ones alone. The offset does move on, from 45 to 50.
        QCOMPARE(shell.state->conversations().last().name(), QStringLiteral("third 45"));
        QCOMPARE(shell.state->conversationsNextOffset(), std::optional<qint64>(50));

        // A reset would make a view drop its position and selection, so each list change below has
        // to reach the model as changes to single rows.
        QSignalSpy resets(shell.state->conversationModel(), &QAbstractItemModel::modelReset);
        scriptConversations(conversationPage(1, 20, true, 20, "fresh"));
        runTask(shell.state->refresh());
        QCOMPARE(shell.state->conversations().size(), 45);
        // The refreshed page holds rows 1 to 20 and renews those; rows 21 to 45 stay from the
        // pages loaded before.
        QCOMPARE(shell.state->conversations().first().name(), QStringLiteral("fresh 1"));
        QCOMPARE(shell.state->conversations().last().name(), QStringLiteral("third 45"));
        // The offset stays at 50. Taking the 20 of the first page would have the next load ask
        // again for rows that are already listed.
        QCOMPARE(shell.state->conversationsNextOffset(), std::optional<qint64>(50));
        QVERIFY(shell.state->conversationsHasMore());

        // This time the first page says that nothing follows. The paging ends, while the rows
        // already loaded stay.
        scriptConversations(conversationPage(1, 20, false, std::nullopt, "fresh"));
        runTask(shell.state->refresh());
        QCOMPARE(shell.state->conversations().size(), 45);
        QVERIFY(!shell.state->conversationsNextOffset());
        QVERIFY(!shell.state->conversationsHasMore());
        QCOMPARE(shell.state->conversationModel()->count(), 45);
        QCOMPARE(resets.count(), 0);

        // A first page at least as long as the list replaces it.
        scriptConversations(conversationPage(101, 150, true, 50, "long"));
        runTask(shell.state->refresh());
        // The page has 50 rows against the 45 listed, so nothing of the old list is kept and the
        // offset is that of the page.
        QCOMPARE(shell.state->conversations().size(), 50);
        QCOMPARE(shell.state->conversations().first().name(), QStringLiteral("long 101"));
        QCOMPARE(shell.state->conversationsNextOffset(), std::optional<qint64>(50));
        QCOMPARE(resets.count(), 0);
        DevServer::control(QStringLiteral("realtime"), QJsonObject{{"disabled", false}});
    }

    // A conversation is listed once, whatever form its id takes in the
    // answers ("7", 7, " 7") and however pages overlap: a page that repeats
    // a row, a later page shifted by a message that moved a conversation up,
    // and the refresh's first page merged into later pages.
    void aConversationIsListedOnce()
    {
        // Adds rows to a scripted page. QJsonObject hands out copies, so the changed array has to
        // be put back into "data" and that back into the answer.
        const auto withItems = [](QJsonObject answer, const QJsonArray &extra) {
            QJsonObject data = answer.value("data").toObject();
            QJsonArray items = data.value("items").toArray();
            for (const QJsonValue &item : extra)
                items.append(item);
            data.insert("items", items);
            answer.insert("data", data);
            return answer;
        };
        // The id is a QJsonValue so that a row can carry it as a number or as text with blanks.
        // The last message id decides where the row belongs in the list.
        const auto row = [](const QJsonValue &id, const QString &name, int lastMessageId) {
            return QJsonObject{{"conversation_id", id}, {"name", name}, {"user_id", "1001"}, {"seen", true},
                {"last_message", QJsonObject{{"message_id", QString::number(lastMessageId)}}}};
        };
        // The ids are trimmed before doubles are removed, so "20" and " 20 " count as one
        // conversation. A failed QCOMPARE leaves just this lambda: the failure is noted, but the
        // test function goes on.
        const auto expectUnique = [](Shell &shell, int count) {
            QStringList ids;
            for (const ConversationSummary &c : shell.state->conversations())
                ids.append(c.conversationId().trimmed());
            ids.removeDuplicates();
            QCOMPARE(shell.state->conversations().size(), count);
            QCOMPARE(ids.size(), count);
            QCOMPARE(shell.state->conversationModel()->count(), count);
        };

        {
            // A second member's list when ada's message arrives: her
            // conversation moves up and stays one row.
            Shell bruno(QStringLiteral("1002"));
            QVERIFY(bruno.settle());
            // Taken before the message is sent: the conversation moves within the list, so the
            // size has to stay the same.
            const int before = int(bruno.state->conversations().size());
            const QString text = sendAs(QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("Hello again"));
            QTRY_COMPARE_WITH_TIMEOUT(bruno.summaryText(QStringLiteral("1")), text, waitLimitMs(10000));
            QVERIFY(bruno.waitIdle());
            expectUnique(bruno, before);
            QCOMPARE(bruno.state->conversations().first().conversationId(), QStringLiteral("1"));
        }

        // The second member's workspace is gone by the end of the block above, so it cannot use up
        // the answers that are scripted from here on.
        DevServer::control(QStringLiteral("realtime"), QJsonObject{{"disabled", true}});
        // The first page lists conversation 7 a second time, its id a number.
        const QJsonObject first
            = withItems(conversationPage(1, 20, true, 20, "first"), {row(7, QStringLiteral("Ada again"), 1)});
        scriptConversations(first); // the load
        scriptConversations(first); // its refresh
        Shell shell;
        QVERIFY(shell.waitIdle());
        // The page has 21 items, two of them for conversation 7, once as "7" and once as the
        // number 7.
        expectUnique(shell, 20);

        // A message moved a conversation up meanwhile: the next page repeats
        // the last row of the first one, with blanks around its id.
        scriptConversations(
            withItems(conversationPage(21, 40, true, 40, "second"), {row(" 20 ", QStringLiteral("shifted"), 980)}));
        runTask(shell.state->loadMoreConversations());
        // 21 items arrive, and the one for " 20 " is already listed as "20", so 20 rows are added
        // to the 20 that were there.
        expectUnique(shell, 40);

        // The event's refresh: a shorter first page, where a message arrived
        // in conversation 30 (its id with blanks); it moves up, listed once.
        scriptConversations(
            withItems(conversationPage(1, 20, true, 20, "fresh"), {row(" 30", QStringLiteral("Ada with news"), 5000)}));
        runTask(shell.state->refresh());
        // Conversation 30 came with the second page and now also stands in the first one. It has
        // to leave its old place, or the list would grow to 41.
        expectUnique(shell, 40);
        // Its last message, 5000, is higher than the other ids, which run from 960 to 999, so it
        // goes to the top.
        QCOMPARE(shell.state->conversations().first().name(), QStringLiteral("Ada with news"));
        DevServer::control(QStringLiteral("realtime"), QJsonObject{{"disabled", false}});
    }

    void searchSendsTheTrimmedQuery()
    {
        Shell shell;
        QVERIFY(shell.settle());
        // Empties the request log, so the requests of the start are not taken for those of the
        // search.
        DevServer::control(QStringLiteral("chat/requests"), QJsonObject{{"clear", true}});
        runTask(shell.state->searchConversations(QStringLiteral("  Chiara ")));
        QCOMPARE(shell.state->searchQuery(), QStringLiteral("Chiara"));
        const QList<QJsonObject> searches = chatRequests(QStringLiteral("/chat/conversations/search"));
        QVERIFY(!searches.isEmpty());
        QCOMPARE(searches.first().value("query").toObject().value("query").toString(), QStringLiteral("Chiara"));
        QCOMPARE(shell.conversationIds(), (QStringList{"2"}));
        // Conversation 1 was open and is not among the results, so the search opens the first one
        // it found.
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("2"));

        DevServer::control(QStringLiteral("chat/requests"), QJsonObject{{"clear", true}});
        runTask(shell.state->searchConversations(QStringLiteral("   ")));
        // A query of blanks is an empty one: it asks for the whole list instead of searching. This
        // check has to come with the next one, whose text would also match a search request.
        QVERIFY(chatRequests(QStringLiteral("/chat/conversations/search")).isEmpty());
        QVERIFY(!chatRequests(QStringLiteral("/chat/conversations")).isEmpty());
        QCOMPARE(shell.conversationIds().size(), 6);
    }

    void sharedMediaRequests()
    {
        Shell shell;
        QVERIFY(shell.settle());
        // Shared media are loaded along with the open conversation, so the log is cleared after
        // that to leave just the two requests below.
        QVERIFY(shell.state->sharedMedia());
        DevServer::control(QStringLiteral("chat/requests"), QJsonObject{{"clear", true}});
        // The category is given with blanks and has to be sent as "photos".
        const std::optional<SharedMediaPage> page
            = runTask(shell.state->loadSharedMediaPage(QStringLiteral(" photos "), 0));
        QVERIFY(page);
        runTask(shell.state->loadSharedMedia());
        const QList<QJsonObject> requests = chatRequests(QStringLiteral("/chat/shared"));
        QCOMPARE(requests.size(), 2);
        const QJsonObject category = requests.at(0).value("query").toObject();
        QCOMPARE(category.value("offset").toString(), QStringLiteral("0"));
        QCOMPARE(category.value("limit").toString(), QStringLiteral("72"));
        QCOMPARE(category.value("category").toString(), QStringLiteral("photos"));
        const QJsonObject overview = requests.at(1).value("query").toObject();
        QCOMPARE(overview.value("limit").toString(), QStringLiteral("120"));
        // The overview has no page and no category, so both keys have to be absent rather than
        // sent empty.
        QVERIFY(!overview.contains("offset"));
        QVERIFY(!overview.contains("category"));
    }

    void failedRefreshShowsNothingAndTheNextOneRuns()
    {
        Shell shell;
        QVERIFY(shell.settle());
        // Fails one request, so the first refresh below meets the error and the second gets a
        // normal answer.
        DevServer::control(
            QStringLiteral("next"), QJsonObject{{"match", "/chat/conversations"}, {"status", 500}, {"count", 1}});
        const quint64 runs = shell.state->refreshRuns();
        runTask(shell.state->refresh());
        // A refresh is counted when it runs, whether or not it succeeds.
        QCOMPARE(shell.state->refreshRuns(), runs + 1);
        QCOMPARE(shell.conversationIds().size(), 6);
        // A refresh runs in the background, so its failure leaves the list as it was and shows no
        // message to the member.
        QVERIFY(!shell.state->statusText());
        // The flag has to be cleared on failure too. Left set, it would keep the next refresh from
        // running.
        QVERIFY(!shell.state->refreshing());
        runTask(shell.state->refresh());
        QCOMPARE(shell.state->refreshRuns(), runs + 2);
    }

    void disposalStopsTheConnectionAndTimers()
    {
        // Polling is switched on here, so that there is a timer for the disposal to stop.
        Shell shell(QStringLiteral("1001"), pollingSettings(true));
        QVERIFY(shell.settle());
        QVERIFY(shell.state->pollTimerActive());
        shell.state->dispose();
        QVERIFY(shell.state->realtime()->disposed());
        QVERIFY(!shell.state->pollTimerActive());
        // The handler is called directly, because the disposed client no longer delivers events.
        // An event still on its way must not arm a refresh.
        shell.state->onRealtimeEvent(
            RealtimeEvent(QStringLiteral("event_server_new_message"), QJsonObject{{"conversation_id", 2}}));
        QVERIFY(!shell.state->refreshPending());
        const quint64 runs = shell.state->refreshRuns();
        // The task still ends normally after the disposal. It just does no work, so the count
        // stays.
        runTask(shell.state->refresh());
        QCOMPARE(shell.state->refreshRuns(), runs);
    }

    void accountSwitchResetsAllButDoNotDisturb()
    {
        Shell shell;
        QVERIFY(shell.settle());
        // Each value is moved away from its default first, so that the checks after the switch can
        // tell a reset value from one that was not touched.
        shell.state->setDoNotDisturb(true);
        shell.state->setSection(int(HomeShellState::WorkspaceSection::contacts));
        shell.state->setConversationFilter(2);
        shell.state->setComposerText(QStringLiteral("draft"));
        runTask(shell.state->searchConversations(QStringLiteral(" Bruno ")));
        QCOMPARE(shell.state->searchQuery(), QStringLiteral("Bruno"));
        QVERIFY(shell.settle());
        QVERIFY(!shell.state->lastMessageIds().isEmpty());

        // Token and member are both replaced before sessionChanged(), which loads for whatever the
        // session holds at that moment.
        shell.session.token = DevServer::sessionFor(QStringLiteral("1002"));
        shell.session.userId = QStringLiteral("1002");
        shell.state->sessionChanged();

        // From here to the wait below no event loop runs, so these checks see the reset itself and
        // not the lists of the new member.
        QCOMPARE(shell.state->tokenSnapshot(), shell.session.token);
        QVERIFY(shell.state->conversations().isEmpty());
        QCOMPARE(shell.state->conversationModel()->count(), 0);
        QVERIFY(shell.state->contacts().isEmpty());
        QVERIFY(!shell.state->openThread());
        QVERIFY(!shell.state->openConversationId());
        QCOMPARE(shell.state->composerText(), QString());
        QCOMPARE(shell.state->searchQuery(), QString());
        QCOMPARE(shell.state->section(), 0);
        QCOMPARE(shell.state->conversationFilter(), 0);
        QVERIFY(shell.state->capabilities().data().isEmpty());
        QVERIFY(shell.state->lastMessageIds().isEmpty());
        // The load for the new member has already begun within sessionChanged(), while the lists
        // are still empty.
        QVERIFY(shell.state->loadingConversations());
        QVERIFY(shell.state->doNotDisturb());

        QVERIFY(shell.settle());
        QCOMPARE(shell.conversationIds(), (QStringList{"1", "3"}));
        QVERIFY(shell.state->openThread());
        // The socket has to move to the new token as well, or it would go on receiving the events
        // of the earlier member.
        QCOMPARE(shell.state->realtime()->token(), shell.session.token);
        QTRY_VERIFY_WITH_TIMEOUT(!shell.state->capabilities().data().isEmpty(), waitLimitMs(5000));
        QVERIFY(shell.state->doNotDisturb());
    }

    // The first list load answers after the account switch: it is dropped and
    // the new member's lists stay.
    void lateAnswersOfAnEarlierSessionAreDropped()
    {
        // Scripted before the Shell is built, because the constructor sends the list request that
        // is to be delayed.
        DevServer::control(
            QStringLiteral("next"), QJsonObject{{"match", "/chat/conversations"}, {"delayMs", 800}, {"count", 1}});
        Shell shell;
        // The first load is still waiting for its answer when the session changes.
        QVERIFY(shell.state->loadingConversations());
        shell.session.token = DevServer::sessionFor(QStringLiteral("1002"));
        shell.session.userId = QStringLiteral("1002");
        shell.state->sessionChanged();
        QVERIFY(shell.settle());
        // Longer than the 800 ms delay, so the earlier member's answer has arrived by now. The
        // lists are checked after that.
        QTest::qWait(1000);
        QVERIFY(shell.settle());
        QCOMPARE(shell.conversationIds(), (QStringList{"1", "3"}));
        QVERIFY(!shell.state->statusText());
    }

    // A refresh of the earlier session that answers after the new member's
    // list has loaded answers with the list as it stands and leaves it there.
    void aLateRefreshKeepsTheNewSessionsList()
    {
        Shell shell;
        QVERIFY(shell.settle());
        DevServer::control(
            QStringLiteral("next"), QJsonObject{{"match", "/chat/conversations"}, {"delayMs", 800}, {"count", 1}});
        // The task is kept so that the test can wait for exactly this refresh after the session
        // has changed.
        QCoro::Task<void> late = shell.state->refresh();
        QVERIFY(shell.state->refreshing());
        shell.session.token = DevServer::sessionFor(QStringLiteral("1002"));
        shell.session.userId = QStringLiteral("1002");
        shell.state->sessionChanged();
        QVERIFY(shell.settle());
        QCOMPARE(shell.conversationIds(), (QStringList{"1", "3"}));

        // Runs the earlier refresh to its end. It has to finish without an error and without
        // putting the six conversations of the first member back.
        runTask(std::move(late));
        QCOMPARE(shell.conversationIds(), (QStringList{"1", "3"}));
        QCOMPARE(shell.state->conversationModel()->count(), 2);
    }

    void listLoadWithoutSession()
    {
        // A session without a member or token set, so the state is built here directly and not
        // through Shell, which asks the server for a token.
        TestSession session;
        HomeShellState state(&session);
        RecordingSink sink;
        state.setNotificationSink(&sink);
        state.setAppSettings(pollingSettings(false));
        state.initialize();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loadingConversations(), waitLimitMs(3000));
        // A missing session is told in the status text, and the loading state ends instead of
        // waiting for an answer that will not come.
        QCOMPARE(state.statusTextValue(), HomeShellState::missingSessionText);
        QVERIFY(state.conversations().isEmpty());
    }

    // Just the first row expects a notification: the workspace has to be in the background and do
    // not disturb has to be off.
    void backgroundMessageNotifiesOnce_data()
    {
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("doNotDisturb");
        QTest::addColumn<int>("notifications");
        QTest::newRow("background") << true << false << 1;
        QTest::newRow("foreground") << false << false << 0;
        QTest::newRow("do not disturb") << true << true << 0;
    }

    void backgroundMessageNotifiesOnce()
    {
        QFETCH(bool, background);
        QFETCH(bool, doNotDisturb);
        QFETCH(int, notifications);
        Shell shell(QStringLiteral("1001"), pollingSettings(false), 40);
        QVERIFY(shell.settle());
        QVERIFY(shell.waitLive());
        shell.state->setDoNotDisturb(doNotDisturb);
        if (background)
            shell.state->onApplicationStateChanged(Qt::ApplicationInactive);
        // In the background the socket is not live, so polling every 120 ms has to bring the
        // message in these rows.
        shell.state->setAppSettings(pollingSettings(true, 3));

        sendAs(QStringLiteral("1002"), QStringLiteral("1"), QStringLiteral("<b>ping</b>"));
        QTRY_VERIFY_WITH_TIMEOUT(shell.lastText().contains(QStringLiteral("ping")), waitLimitMs(5000));
        // 500 ms hold about four more ticks, each of which finds the same message again. Still one
        // notification is expected.
        QTest::qWait(500); // several more polling refreshes
        QCOMPARE(shell.sink.shown.size(), notifications);
        if (notifications == 0) {
            // Not announced later either.
            shell.state->setDoNotDisturb(false);
            // Do not disturb is now off and the workspace is in the background, so a message that
            // was merely put off would be announced here.
            shell.state->onApplicationStateChanged(Qt::ApplicationInactive);
            QTest::qWait(400);
            QCOMPARE(shell.sink.shown.size(), 0);
            return;
        }
        const MessageNotification note = shell.sink.shown.first();
        QCOMPARE(note.conversationId, QStringLiteral("1"));
        QCOMPARE(note.title, QStringLiteral("Bruno Okafor"));
        // The message was sent as "<b>ping</b>"; the notification shows its text without the tags.
        QCOMPARE(note.body, QStringLiteral("ping"));

        // A click opens its conversation in the chats section.
        shell.state->setSection(int(HomeShellState::WorkspaceSection::calls));
        // Section, filter and panel are set to something other than what a click leads to, so that
        // the checks below show a change.
        shell.state->setConversationFilter(3);
        shell.state->setInfoPanelOpen(false);
        QVERIFY(shell.sink.handler);
        // The blanks around the id have to be trimmed before the conversation is opened.
        shell.sink.handler(QStringLiteral(" 3 "));
        // The section, the filter and the panel change within the click itself. The conversation
        // has to be loaded first, so that check waits.
        QCOMPARE(shell.state->section(), 0);
        QCOMPARE(shell.state->conversationFilter(), 0);
        QVERIFY(shell.state->infoPanelOpen());
        QTRY_COMPARE_WITH_TIMEOUT(shell.state->openThread() ? shell.state->openThread()->conversationId() : QString(),
            QStringLiteral("3"), waitLimitMs(5000));
    }

    // A call screen presented by the refresh keeps it running until it closes.
    void incomingCallScreenHoldsTheRefresh()
    {
        Shell shell;
        QVERIFY(shell.settle());
        CallScreen screen;
        shell.presentOnRefresh(screen);
        shell.state->startRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(screen.open, waitLimitMs(5000));
        // Taken while the first refresh is held open, so it already counts that one.
        const quint64 runs = shell.state->refreshRuns();
        shell.state->startRefresh();
        // A second start while one is running does not run beside it: the count stays and the
        // first goes on.
        QCOMPARE(shell.state->refreshRuns(), runs);
        QVERIFY(shell.state->refreshing());
        screen.close = true;
        QTRY_VERIFY_WITH_TIMEOUT(!shell.state->refreshing(), waitLimitMs(3000));
        // The check refers to the local screen, which is destroyed before the shell, and the
        // refresh that used it has ended by now.
        shell.state->setIncomingCallCheck({});
    }
};

PARLOHAUS_TEST(HomeShellStateTest)

#include "HomeShellStateTest.moc"
