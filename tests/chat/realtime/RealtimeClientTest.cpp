/*
 * Drives a real RealtimeClient against the devserver, from bootstrap and welcome through retries,
 * actions, native messages and calls. Each test first sets the server's behaviour through
 * DevServer::control, then builds a Harness that gives the client its API calls and records calls
 * and events. What reached the server is read back from its log, so both ends of the socket are
 * checked. Settings and log live in the devserver and outlast a test, which is why they are reset
 * before each one. Failures are compared by the text the client reports.
 */
#include "chat/realtime/RealtimeClient.h"
#include "core/ApiConfig.h"
#include "core/ApiTransport.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

namespace {

// Waits short enough for a test run. One retry "second" lasts 50 ms, so a 30 s delay takes 1.5 s;
// tests that must not see a retry fire raise that value.
RealtimeDurations fastDurations()
{
    RealtimeDurations d;
    d.bootstrapLimitMs = 3000;
    d.welcomeWatchdogMs = 1500;
    d.typingStopMs = 200;
    d.ackWaitMs = 500;
    d.recheckIntervalMs = 60000; // shortened where the re-check is under test
    d.retrySecondMs = 50;
    return d;
}

// The devserver's realtime settings, all reset to normal, with overrides.
void realtimeSettings(const QJsonObject &overrides = {})
{
    // Every setting is sent each time, with null for the patches, so nothing from an earlier test
    // stays in force.
    QJsonObject settings{{"disabled", false}, {"refuse_validation", false}, {"withhold_welcome", false},
        {"error_before_welcome", false}, {"version", "5.0.1"}, {"bootstrap_patch", QJsonValue()},
        {"ack", QJsonObject{{"mode", "normal"}}}, {"prepare_data", QJsonValue()}, {"authorize_data", QJsonValue()},
        {"calls_data", QJsonValue()}};
    // Overrides replace whole top-level values and are not merged: an "ack" with only a mode drops
    // any other field of the default "ack".
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        settings.insert(it.key(), it.value());
    DevServer::control(QStringLiteral("realtime"), settings);
}

// What the devserver received from the clients' sockets, oldest first.
QJsonArray received(const QString &event = QString())
{
    // Asks the server each time, so a caller waiting for something to arrive has to poll this
    // function, as the QTRY macros do.
    const QJsonArray all = DevServer::control(QStringLiteral("realtime/log")).value("received").toArray();
    if (event.isEmpty())
        return all;
    QJsonArray matching;
    for (const QJsonValue &entry : all)
        if (entry.toObject().value("event").toString() == event)
            matching.append(entry);
    return matching;
}

// One realtime client over the chat transport, with every API call recorded
// and optionally answered by the test instead of the devserver.
struct Harness
{
    using Intercept = std::function<std::optional<QJsonObject>(const QString &path, const QJsonObject &body)>;

    // Calls that the test does not answer itself go out through this transport, so the devserver
    // sees genuine requests.
    ApiTransport transport{ApiClientProfile::chat()};
    // paths and bodies grow together: bodies.at(i) belongs to paths.at(i). Intercepted calls are
    // recorded as well.
    QStringList paths;
    QList<QJsonObject> bodies;
    // The client's retry delay as it stood when each bootstrap call began, which is the delay that
    // attempt will use if it fails.
    QList<int> retryDelaysAtBootstrap;
    // Returning nothing lets the call go on to the devserver; throwing makes it fail for the
    // client like a failed request.
    Intercept intercept;
    // Runs when the answer is there but the client has not received it yet, the place to change
    // the session in the middle of an operation.
    std::function<void(const QString &path)> afterCall;
    std::unique_ptr<RealtimeClient> client;
    QList<RealtimeEvent> events;
    // One entry per "disconnected" event, empty where no retry was pending.
    QList<std::optional<int>> retryAfterDisconnect;

    Harness()
    {
        // Both callbacks and the event handler use this harness, the latter two through a captured
        // this, so a Harness must stay where it was built and must not be moved.
        client = std::make_unique<RealtimeClient>([] { return QUrl(apiBaseUrl()); },
            [this](QString path, QJsonObject body, QString token) { return call(path, body, token); });
        client->setDurations(fastDurations());
        QObject::connect(client.get(), &RealtimeClient::realtimeEvent, [this](const RealtimeEvent &event) {
            events.append(event);
            // The delay is read one turn of the event loop later, when the code that published the
            // event has had the chance to schedule its retry.
            if (event.name() == QLatin1String("disconnected"))
                // Bound to the client: a disconnection at teardown reads nothing later.
                QTimer::singleShot(0, client.get(), [this] { retryAfterDisconnect.append(client->pendingRetryMs()); });
        });
    }

    // The parameters are taken by value because the coroutine may be suspended at the request,
    // when references to the caller's strings could already be gone.
    QCoro::Task<QJsonObject> call(QString path, QJsonObject body, QString token)
    {
        paths.append(path);
        bodies.append(body);
        // Taken before the call is answered, so the value does not yet include the growth caused
        // by this attempt failing.
        if (path == QLatin1String("/app/realtime/bootstrap"))
            retryDelaysAtBootstrap.append(client->retryDelaySeconds());
        // An exception thrown by the intercept leaves the coroutine here, so afterCall does not
        // run for that call.
        std::optional<QJsonObject> answer = intercept ? intercept(path, body) : std::nullopt;
        if (!answer)
            answer = co_await transport.request(path, token, body);
        if (afterCall)
            afterCall(path);
        co_return *answer;
    }

    int count(const QString &name) const
    {
        return int(
            std::count_if(events.cbegin(), events.cend(), [&](const RealtimeEvent &e) { return e.name() == name; }));
    }
    QStringList names() const
    {
        QStringList list;
        for (const auto &e : events)
            list << e.name();
        return list;
    }
    // Counts from the creation of the harness, not from this call. To wait for a reconnection, ask
    // for the second "connected" with times = 2; with 1 it would return at once.
    bool waitFor(const QString &name, int times = 1, int ms = 8000)
    {
        return QTest::qWaitFor([&] { return count(name) >= times; }, ms);
    }
    // The API calls other than bootstrap re-checks, as "path:text of the body".
    QStringList calls() const
    {
        // A body without a message leaves nothing behind the colon, as in
        // "/chat/native/finalize:".
        QStringList list;
        for (int i = 0; i < paths.size(); ++i)
            if (paths.at(i) != QLatin1String("/app/realtime/bootstrap"))
                list << paths.at(i) + QLatin1Char(':') + bodies.at(i).value("message").toString();
        return list;
    }
    // Meant for the first connection of a harness: once a "connected" has been recorded, the wait
    // succeeds immediately.
    bool connectAndWelcome(const QString &token)
    {
        client->connect(token);
        return waitFor(QStringLiteral("connected"));
    }
};

// Turns an outcome into one string, so that success, an expected failure and an unexpected one can
// be compared alike. Tests that want to see a successful answer throw it as an AppException inside
// the action.
QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const AppException &error) {
        return error.message();
    } catch (const std::exception &error) {
        // The prefix keeps an unexpected exception from matching an expected text by chance.
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no failure");
}

} // namespace

class RealtimeClientTest : public QObject
{
    Q_OBJECT

    QString ada;
    // Session tokens of members 1001 and 1002, fetched once in initTestCase and shared by the
    // tests. The devserver answers for both, so events from one can be observed at the other.
    QString bruno;

private slots:
    void initTestCase()
    {
        // Without a devserver there is nothing to connect to, so the whole class is skipped
        // instead of failing.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        ada = DevServer::sessionFor(QStringLiteral("1001"));
        bruno = DevServer::sessionFor(QStringLiteral("1002"));
        QVERIFY(!ada.isEmpty() && !bruno.isEmpty());
    }
    // Qt Test calls this before each test function and each data row. Sockets left over are
    // dropped before the log is cleared, so received() starts with what the coming test causes.
    void init()
    {
        DevServer::installConfig(); // other test classes install their own
        realtimeSettings();
        DevServer::control(QStringLiteral("realtime/drop"));
        DevServer::control(QStringLiteral("realtime/log"), {{"clear", true}});
    }

    void connectsWithTheSessionToken()
    {
        Harness h;
        QVERIFY(h.connectAndWelcome(ada));
        QVERIFY(h.client->connected());
        QVERIFY(h.client->socketConnected());
        QVERIFY(!h.client->connecting());
        QVERIFY(h.client->nativeActionsEnabled());
        QVERIFY(h.client->isReadyForNativeActions());
        // The periodic bootstrap check starts with the connection, so it is expected to be running
        // as soon as the welcome is in.
        QVERIFY(h.client->recheckRunning());
        QCOMPARE(h.client->endpoint()->uri, QUrl(siteOrigin()));
        QCOMPARE(h.paths, QStringList{QStringLiteral("/app/realtime/bootstrap")});
        // The welcome passes the filter like every server event, then "connected".
        QCOMPARE(h.names(), (QStringList{"event_server_welcome", "connected"}));
        QVERIFY(h.events.last().payload().isEmpty());
        // The socket carries the options the server relies on.
        const SocketIoOptions &options = h.client->socket()->options();
        QCOMPARE(options.transports, QStringList{QStringLiteral("websocket")});
        QCOMPARE(options.path, QStringLiteral("/socket.io"));
        // The session token travels as the first query item of the socket's address.
        QCOMPARE(options.query.value(0).second, ada);
        // The socket's own reconnection is off because RealtimeClient schedules retries itself;
        // with both active, two parties would reconnect independently.
        QVERIFY(options.forceNew && !options.autoConnect && !options.reconnection);
        QCOMPARE(options.timeout, 8000);
        // The same token again while connected starts nothing new.
        h.client->connect(ada);
        QTest::qWait(100);
        // Still the one bootstrap call from the first connect.
        QCOMPARE(h.paths.size(), 1);
    }

    // The version in the bootstrap decides whether native actions are available: 5.0.1 and the
    // number 6 enable them, 4.9 does not. A missing or unreadable version counts as not supported,
    // and the connection succeeds either way.
    void readsThePlatformVersion_data()
    {
        QTest::addColumn<QJsonValue>("version");
        QTest::addColumn<bool>("native");
        QTest::newRow("5.0.1") << QJsonValue("5.0.1") << true;
        QTest::newRow("4.9") << QJsonValue("4.9") << false;
        QTest::newRow("number 6") << QJsonValue(6) << true;
        // The JSON null overrides the default "5.0.1", so the client really sees no version.
        QTest::newRow("missing") << QJsonValue() << false;
        QTest::newRow("not a number") << QJsonValue("v5") << false;
    }
    void readsThePlatformVersion()
    {
        QFETCH(QJsonValue, version);
        QFETCH(bool, native);
        realtimeSettings({{"version", version}});
        Harness h;
        QVERIFY(h.connectAndWelcome(ada));
        QCOMPARE(h.client->nativeActionsEnabled(), native);
        // Without native actions a call is refused by the client with its own text.
        if (!native)
            QCOMPARE(failureOf([&] { runTask(h.client->call("event_client_end_call", {}, ada)); }),
                RealtimeClient::callsUnavailableText);
    }

    void deliversServerEventsFromAnotherMember()
    {
        // Two clients on the same server: a listens as one member while b acts as the other, so
        // each assertion covers the whole way through the server.
        Harness a;
        Harness b;
        QVERIFY(a.connectAndWelcome(ada));
        QVERIFY(b.connectAndWelcome(bruno));
        // Typing is reported for the open conversation, so b has to open one before its text
        // change can send anything.
        b.client->openThread(1);
        b.client->onComposerTextChanged(QStringLiteral("h"));
        QVERIFY(a.waitFor(QStringLiteral("event_server_typing")));
        const RealtimeEvent typing = a.events.last();
        QCOMPARE(typing.payload().value("user_id").toString(), QStringLiteral("1002"));
        QCOMPARE(typing.payload().value("is_typing").toBool(), true);
        QCOMPARE(typing.payload().value("conversation_id").toInt(), 1);
        b.client->sendSeen(1);
        QVERIFY(a.waitFor(QStringLiteral("event_server_seen")));
        QCOMPARE(a.events.last().payload().value("user_id").toString(), QStringLiteral("1002"));

        // An acknowledged action of one member reaches the other as an event.
        const QJsonObject ack = runTask(b.client->sendChatAction(QStringLiteral("event_client_react_message"),
            QJsonObject{{"conversation_id", 1}, {"message_id", 101}, {"reaction", "like"}, {"do", "react"}}, bruno));
        QCOMPARE(ack.value("status").toString(), QStringLiteral("success"));
        QVERIFY(a.waitFor(QStringLiteral("event_server_message_reacted")));
        QCOMPARE(a.events.last().payload().value("message_id").toInt(), 101);

        // The filter: server names and the relay pass, anything else does not;
        // a payload that is not an object arrives empty. (Bruno's typing stop
        // may arrive meanwhile on a slow machine: only the empty one counts.)
        DevServer::control(QStringLiteral("realtime/emit"),
            {{"user_id", "1001"}, {"event", "other_event"}, {"payload", QJsonObject{{"x", 1}}}});
        DevServer::control(QStringLiteral("realtime/emit"),
            {{"user_id", "1001"}, {"event", "event_server_typing"}, {"payload", QJsonArray{1, 2}}});
        DevServer::control(QStringLiteral("realtime/emit"),
            {{"user_id", "1001"}, {"event", "tessaryn_event"}, {"payload", QJsonObject{{"k", "v"}}}});
        // This event was emitted last and serves as a barrier: when it has arrived, the two before
        // it have had their turn, and the zero for other_event below means filtered, not late.
        QVERIFY(a.waitFor(QStringLiteral("tessaryn_event")));
        QCOMPARE(a.count(QStringLiteral("other_event")), 0);
        // The array payload [1, 2] must not get through as data; the event arrives with an empty
        // object, exactly once.
        QCOMPARE(std::count_if(a.events.cbegin(), a.events.cend(),
                     [](const RealtimeEvent &e) {
                         return e.name() == QLatin1String("event_server_typing") && e.payload().isEmpty();
                     }),
            1);
        QCOMPARE(a.events.last().payload(), (QJsonObject{{"k", "v"}}));
    }

    void emitsOpenThreadTypingSeenAndReceipts()
    {
        Harness h;
        // Before the welcome nothing is sent, but the conversation is remembered.
        h.client->openThread(4);
        h.client->onComposerTextChanged(QStringLiteral("a"));
        // Text typed before the welcome does not start a typing burst either, so no "stop" is owed
        // later.
        QVERIFY(!h.client->typingActive());
        QVERIFY(h.connectAndWelcome(ada));
        // The conversation opened before connecting is announced once the welcome has come.
        QTRY_COMPARE_WITH_TIMEOUT(received("event_client_open_thread").size(), 1, waitLimitMs(3000));
        QCOMPARE(received("event_client_open_thread").at(0)["args"][0].toObject(),
            (QJsonObject{{"conversation_id", 4}, {"as_page", false}}));

        // One typing true per burst, typing false after the pause.
        h.client->onComposerTextChanged(QStringLiteral("a"));
        h.client->onComposerTextChanged(QStringLiteral("ab"));
        h.client->onComposerTextChanged(QStringLiteral("abc"));
        QVERIFY(h.client->typingActive());
        // The burst ends by itself after typingStopMs, 200 ms here, without another text change.
        QTRY_VERIFY_WITH_TIMEOUT(!h.client->typingActive(), waitLimitMs(3000));
        // Three text changes make two messages: one true at the start and one false at the pause.
        QTRY_COMPARE_WITH_TIMEOUT(received("event_client_typing").size(), 2, waitLimitMs(3000));
        auto typing = received("event_client_typing");
        QCOMPARE(typing.at(0)["args"][0]["is_typing"].toBool(), true);
        QCOMPARE(typing.at(1)["args"][0].toObject(),
            (QJsonObject{{"conversation_id", 4}, {"is_typing", false}, {"as_page", false}}));

        // Clearing sends false at once and no second one later.
        h.client->onComposerTextChanged(QStringLiteral(" "));
        h.client->onComposerTextChanged(QString());
        QTRY_COMPARE_WITH_TIMEOUT(received("event_client_typing").size(), 4, waitLimitMs(3000));
        // Twice the 200 ms typing pause, so a stop timer left running would have sent its extra
        // false by now.
        QTest::qWait(400);
        QCOMPARE(received("event_client_typing").size(), 4);

        // Opening another conversation while typing ends the typing there first.
        h.client->onComposerTextChanged(QStringLiteral("x"));
        // The switch makes the client send typing false for 4 before it announces 5. The second
        // argument shows up as as_page in the log below.
        h.client->openThread(5, true);
        h.client->openThread(0); // remembered, never announced
        h.client->sendSeen(5, true);
        // Like openThread(0), this must send nothing: the expected tail holds a single seen
        // message, the one for 5.
        h.client->sendSeen(0);
        const QJsonObject withReceipt{
            {"status", "success"}, {"data", QJsonObject{{"realtime", QJsonObject{{"receipt", "r-1"}}}}}};
        h.client->relayReceipt(withReceipt, bruno); // another session's request
        h.client->relayReceipt(QJsonObject{{"data", QJsonObject{{"realtime", QJsonObject{{"receipt", ""}}}}}}, ada);
        h.client->relayReceipt(withReceipt, ada);
        // Of the three relayed receipts one goes out: the first came with another session's token
        // and the second is empty. Being sent last, its arrival also means that the earlier
        // messages are in the log.
        QTRY_COMPARE_WITH_TIMEOUT(received("tessaryn_event").size(), 1, waitLimitMs(3000));
        QStringList order;
        // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared as
        // a string whatever order the client filled it in.
        for (const QJsonValue &entry : received()) {
            const QJsonObject e = entry.toObject();
            order << e["event"].toString() + QLatin1Char(' ')
                    + QString::fromUtf8(QJsonDocument(e["args"][0].toObject()).toJson(QJsonDocument::Compact));
        }
        // The log still holds the earlier bursts of this test, so the last five entries are the
        // ones caused by the steps since the "x".
        const QStringList tail = order.mid(order.size() - 5);
        QCOMPARE(tail,
            (QStringList{R"(event_client_typing {"as_page":false,"conversation_id":4,"is_typing":true})",
                R"(event_client_typing {"as_page":false,"conversation_id":4,"is_typing":false})",
                R"(event_client_open_thread {"as_page":true,"conversation_id":5})",
                R"(event_client_seen {"as_page":true,"ids":[5]})", R"(tessaryn_event {"receipt":"r-1"})"}));
        QCOMPARE(h.client->currentConversationId(), std::optional<qint64>(0));
    }

    void retriesAfterFailures_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QStringList>("events"); // published before the retry
        QTest::addColumn<int>("retrySeconds");
        // Refused before any socket connection was established, so there is no "disconnected" to
        // publish.
        QTest::newRow("validation refused") << QJsonObject{{"refuse_validation", true}} << QStringList() << 2;
        // Being told that realtime is off leads to a fixed long wait of 30 s instead of the
        // growing delay.
        QTest::newRow("realtime disabled") << QJsonObject{{"disabled", true}} << QStringList() << 30;
        // Here the socket did connect and the welcome watchdog gives up on it, so listeners hear
        // of a disconnection although "connected" was never published.
        QTest::newRow("no welcome") << QJsonObject{{"withhold_welcome", true}} << QStringList{"disconnected"} << 2;
        QTest::newRow("server error before the welcome")
            << QJsonObject{{"error_before_welcome", true}} << QStringList{"event_server_error", "disconnected"} << 2;
    }
    // Each row makes the first attempt fail in another way, then looks at the client while its
    // retry is still waiting.
    void retriesAfterFailures()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(QStringList, events);
        QFETCH(int, retrySeconds);
        realtimeSettings(settings);
        Harness h;
        RealtimeDurations slow = fastDurations();
        slow.retrySecondMs = 1000; // look at the first retry without it firing
        h.client->setDurations(slow);
        h.client->connect(ada);
        QTRY_VERIFY_WITH_TIMEOUT(h.client->pendingRetryMs().has_value(), waitLimitMs(5000));
        // Compares the full scheduled delay: 2 retry seconds of 1000 ms give 2000, and the
        // disabled case gives 30000.
        QCOMPARE(*h.client->pendingRetryMs(), retrySeconds * 1000);
        QCOMPARE(h.names(), events);
        QVERIFY(!h.client->connected());
        QVERIFY(!h.client->connecting());
        QVERIFY(!h.client->socket()); // a failed attempt leaves no socket behind
        // An ordinary failure doubles the next delay from 2 to 4. The 30 s wait of a disabled
        // server leaves the growth untouched, so it is still 2.
        QCOMPARE(h.client->retryDelaySeconds(), retrySeconds == 30 ? 2 : 4);
        if (retrySeconds == 30)
            QCOMPARE(h.client->enabled(), std::optional<bool>(false));
    }

    void growsTheRetryDelayAndResetsItOnWelcome()
    {
        realtimeSettings({{"refuse_validation", true}});
        Harness h;
        // Validation keeps being refused, so the client retries on its own. The first four waits
        // add up to 2 + 4 + 8 + 16 = 30 retry seconds, or 1.5 s at 50 ms each, well within the
        // limit below.
        h.client->connect(ada);
        QTRY_VERIFY_WITH_TIMEOUT(h.retryDelaysAtBootstrap.size() >= 5, waitLimitMs(10000));
        // The delay each failing attempt schedules: 2, 4, 8, 16, then at most 30.
        QCOMPARE(h.retryDelaysAtBootstrap.mid(0, 5), (QList<int>{2, 4, 8, 16, 30}));
        // Calling connect with the same token while a retry is pending starts nothing.
        const int before = h.paths.size();
        h.client->connect(ada);
        QCOMPARE(h.paths.size(), before);

        // The server accepts again, but the pending retry is not cut short: after the fifth
        // failure it waits 30 x 50 ms, which the 10 s limit allows for.
        realtimeSettings();
        QVERIFY(h.waitFor(QStringLiteral("connected"), 1, 10000));
        // The welcome resets the delay, so the next failure starts at 2 again and not at the cap.
        QCOMPARE(h.client->retryDelaySeconds(), 2);
        // A dropped socket after the welcome: "disconnected", a 2 s retry, connected again.
        DevServer::control(QStringLiteral("realtime/drop"), {{"user_id", "1001"}});
        QVERIFY(h.waitFor(QStringLiteral("disconnected")));
        QVERIFY(h.waitFor(QStringLiteral("connected"), 2));
        // 2 retry seconds of 50 ms make 100. The -1 makes the comparison fail if no retry was
        // pending after the disconnection.
        QCOMPARE(h.retryAfterDisconnect.value(0).value_or(-1), 2 * fastDurations().retrySecondMs);
    }

    // The counterpart of the "server error before the welcome" row: the same event ends an attempt
    // that is still connecting but only informs once the connection stands.
    void keepsTheConnectionOnAServerErrorAfterTheWelcome()
    {
        Harness h;
        QVERIFY(h.connectAndWelcome(ada));
        DevServer::control(QStringLiteral("realtime/emit"),
            {{"user_id", "1001"}, {"event", "event_server_error"}, {"payload", QJsonObject{{"message", "m"}}}});
        QVERIFY(h.waitFor(QStringLiteral("event_server_error")));
        // Gives a disconnection time to show itself before its absence is asserted.
        QTest::qWait(200);
        QVERIFY(h.client->connected());
        QCOMPARE(h.count(QStringLiteral("disconnected")), 0);
    }

    void followsTheLifecycle()
    {
        Harness h;
        QVERIFY(h.connectAndWelcome(ada));
        // The generation rises when the connection is stopped, which marks work started earlier as
        // out of date.
        const quint64 generation = h.client->generation();
        h.client->setForeground(false);
        QVERIFY(!h.client->connected());
        QVERIFY(!h.client->socket());
        QVERIFY(h.client->generation() > generation);
        // In the background no retry may be waiting, or the client would reconnect by itself while
        // it is meant to rest.
        QVERIFY(!h.client->pendingRetryMs());
        QTest::qWait(200);
        QCOMPARE(h.count(QStringLiteral("disconnected")), 0); // stopping publishes nothing
        // The token survived the stop, so returning to the foreground connects again without
        // another connect() call.
        h.client->setForeground(true);
        QVERIFY(h.waitFor(QStringLiteral("connected"), 2));

        // Background while the bootstrap is under way: its answer is dropped.
        DevServer::control(
            QStringLiteral("next"), {{"match", "/app/realtime/bootstrap"}, {"delayMs", 300}, {"status", 0}});
        // stop() clears the standing connection so that connect() starts a new bootstrap, the one
        // whose answer is held back for 300 ms.
        h.client->stop();
        h.client->connect(ada);
        QVERIFY(h.client->connecting());
        h.client->setForeground(false);
        // Twice the 300 ms delay, so the held-back answer has had time to arrive and be ignored.
        // If it were used, a socket would exist below.
        QTest::qWait(600);
        QVERIFY(!h.client->socket());
        QVERIFY(!h.client->connecting());
        // Still the two connections from before: the interrupted attempt did not complete.
        QCOMPARE(h.count(QStringLiteral("connected")), 2);

        // A new token forgets the announced conversation.
        h.client->setForeground(true);
        // Opened while the connection is still being set up, so there is a conversation to forget
        // when the token changes.
        h.client->openThread(3);
        QVERIFY(h.waitFor(QStringLiteral("connected"), 3));
        h.client->connect(bruno);
        // Checked right after connect(), before the new session is welcomed: the old conversation
        // must not be announced under the new token.
        QCOMPARE(h.client->currentConversationId(), std::nullopt);
        QVERIFY(h.waitFor(QStringLiteral("connected"), 4));
        QCOMPARE(h.client->token(), bruno);

        // Disposal is final. Connecting, changing the foreground state and even a direct publish()
        // must have no effect afterwards, so the event count stays where it was.
        h.client->dispose();
        QVERIFY(h.client->disposed());
        QVERIFY(h.client->token().isEmpty());
        const int seen = h.events.size();
        h.client->connect(ada);
        h.client->setForeground(false);
        h.client->setForeground(true);
        h.client->publish(QStringLiteral("connected"), QJsonObject());
        QTest::qWait(300);
        QCOMPARE(h.events.size(), seen);
        QVERIFY(!h.client->socket());
    }

    void rechecksTheBootstrap()
    {
        Harness h;
        RealtimeDurations d = fastDurations();
        // Shortened from 60 s so that several re-checks fall within the test.
        d.recheckIntervalMs = 300;
        h.client->setDurations(d);
        QVERIFY(h.connectAndWelcome(ada));
        // The same answer: the connection stays.
        QTRY_VERIFY_WITH_TIMEOUT(h.paths.count("/app/realtime/bootstrap") >= 3, waitLimitMs(5000));
        // The bootstrap was read at least three times by now, and none of the repeats caused a
        // reconnection.
        QCOMPARE(h.count(QStringLiteral("connected")), 1);
        // A failed re-check keeps it too.
        DevServer::control(
            QStringLiteral("next"), {{"match", "/app/realtime/bootstrap"}, {"status", 500}, {"count", 2}});
        const int before = h.paths.count("/app/realtime/bootstrap");
        // Waits for both failing answers to be requested, counted from before, since ordinary
        // re-checks have already added to the list.
        QTRY_VERIFY_WITH_TIMEOUT(h.paths.count("/app/realtime/bootstrap") >= before + 2, waitLimitMs(5000));
        QCOMPARE(h.count(QStringLiteral("connected")), 1);
        // Another address: move to it.
        const QString moved = siteOrigin() + QStringLiteral("/");
        // The added slash makes a different address that still leads to the same devserver, so the
        // client sees a change and can connect again.
        realtimeSettings({{"bootstrap_patch", QJsonObject{{"url", moved}}}});
        QVERIFY(h.waitFor(QStringLiteral("connected"), 2));
        QCOMPARE(h.client->endpoint()->uri, QUrl(moved));
        // A planned move is not a lost connection: listeners see a second "connected" without a
        // "disconnected" in between.
        QCOMPARE(h.count(QStringLiteral("disconnected")), 0);
    }

    // Each row breaks one stage of an acknowledged action, in the order session, event name,
    // authorisation, acknowledgement, and names the text the caller must get.
    void failsChatActionsWithTheirTexts_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("token"); // "ada", "bruno" or "none"
        QTest::addColumn<QString>("expected");
        const QString react = QStringLiteral("event_client_react_message");
        const QJsonObject noAck{{"ack", QJsonObject{{"mode", "none"}}}};
        // Makes the server acknowledge with exactly this value instead of its normal answer.
        auto ack = [](const QJsonValue &value) {
            return QJsonObject{{"ack", QJsonObject{{"mode", "value"}, {"value", value}}}};
        };
        QTest::newRow("other session") << react << QJsonObject() << "bruno" << RealtimeClient::sessionChangedText;
        QTest::newRow("unsupported") << "event_client_end_call" << QJsonObject() << "none"
                                     << RealtimeClient::unsupportedActionText;
        // The server's answer lacks the arguments to send, so nothing can go out and the client
        // reports a changed session.
        QTest::newRow("authorisation without args")
            << react << QJsonObject{{"authorize_data", QJsonObject{{"ok", true}}}} << "ada"
            << RealtimeClient::sessionChangedText;
        QTest::newRow("authorisation refused by the server")
            << react << QJsonObject() << "none" << QStringLiteral("You are not a member of this conversation.");
        // The action was sent but never confirmed, so the text speaks of unconfirmed delivery, not
        // of a failure to send; the wait is the 500 ms of ackWaitMs.
        QTest::newRow("no acknowledgement") << react << noAck << "ada" << RealtimeClient::deliveryUnconfirmedText;
        QTest::newRow("acknowledgement not an object")
            << react << ack(5) << "ada" << RealtimeClient::deliveryUnconfirmedText;
        QTest::newRow("acknowledgement text that is not JSON")
            << react << ack("done!") << "ada" << RealtimeClient::deliveryUnconfirmedText;
        // Valid JSON is not enough: the text has to hold an object.
        QTest::newRow("acknowledgement JSON text of a list")
            << react << ack("[1]") << "ada" << RealtimeClient::deliveryUnconfirmedText;
        // The one row that succeeds: an object sent as JSON text is unpacked and accepted. "ok
        // text" is made up by the test below, not by the client.
        QTest::newRow("acknowledgement JSON text of an object")
            << react << ack(R"({"status":"success","via":"text"})") << "ada" << QStringLiteral("ok text");
    }
    void failsChatActionsWithTheirTexts()
    {
        QFETCH(QString, event);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        realtimeSettings(settings);
        Harness h;
        // Conversation 2 (Ada and Chiara) is not bruno's: used where the server must refuse.
        const bool asBruno = expected.startsWith(QLatin1String("You are"));
        QVERIFY(h.connectAndWelcome(asBruno ? bruno : ada));
        const QJsonObject args{{"conversation_id", asBruno ? 2 : 1}, {"message_id", 101}};
        // Left empty for "none", which leaves the client to work without a token named by the
        // caller.
        std::optional<QString> given;
        if (token == QLatin1String("ada"))
            given = ada;
        if (token == QLatin1String("bruno"))
            given = bruno;
        QString outcome = failureOf([&] {
            const QJsonObject ackObject = runTask(h.client->sendChatAction(event, args, given));
            // A success has to be visible to failureOf, so the marker "via" from the
            // acknowledgement is turned into an exception with a known text.
            if (ackObject.value("via") == QJsonValue("text"))
                throw AppException(QStringLiteral("ok text"));
        });
        QCOMPARE(outcome, expected);
        // Nothing stays registered on the socket.
        QCOMPARE(h.client->socket() ? h.client->socket()->pendingAcks() : 0, 0);
    }

    void failsAtOnceWhenTheSocketGoesAway_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("dropped") << "drop";
        QTest::newRow("server error") << "error";
    }
    void failsAtOnceWhenTheSocketGoesAway()
    {
        QFETCH(QString, how);
        realtimeSettings({{"ack", QJsonObject{{"mode", "none"}}}});
        Harness h;
        RealtimeDurations d = fastDurations();
        // Far longer than the test may take, so the failure can only come from the socket event
        // and not from the acknowledgement running out of time.
        d.ackWaitMs = 60000;
        d.retrySecondMs = 100000; // no reconnect during the test
        h.client->setDurations(d);
        QVERIFY(h.connectAndWelcome(ada));
        // The delay lets the action get past its authorisation and start waiting before the
        // connection is disturbed.
        QTimer::singleShot(300, [how] {
            if (how == QLatin1String("drop"))
                DevServer::control(QStringLiteral("realtime/drop"), {{"user_id", "1001"}});
            else
                DevServer::control(QStringLiteral("realtime/emit"),
                    {{"user_id", "1001"}, {"event", "event_server_error"}, {"payload", QJsonObject()}});
        });
        QCOMPARE(failureOf([&] {
            // No token is passed, so the action runs under the client's current session.
            runTask(
                h.client->sendChatAction("event_client_delete_message", {{"conversation_id", 1}, {"message_id", 3}}),
                5000);
        }),
            RealtimeClient::deliveryUnconfirmedText);
        // Not ready any more after a drop.
        if (how == QLatin1String("drop")) {
            // With the socket gone and the retry far away, a new action is refused as
            // disconnected. That is a different text from the action above, which may have reached
            // the server.
            QCOMPARE(failureOf([&] { runTask(h.client->sendChatAction("event_client_delete_message", {})); }),
                RealtimeClient::disconnectedText);
        }
    }

    // The normal way of a native send: prepare over the API, send over the socket, then finalize
    // over the API with the acknowledged result.
    void sendsNativeMessages()
    {
        Harness h;
        QVERIFY(h.connectAndWelcome(ada));
        const QJsonObject body{{"conversation_id", 1}, {"message", "hello"}};
        const QJsonObject answer = runTask(h.client->sendNativeMessage(body, ada)).answer;
        QCOMPARE(answer.value("data")["message"]["message"].toString(), QStringLiteral("hello"));
        QCOMPARE(h.calls(), (QStringList{"/chat/native/prepare:hello", "/chat/native/finalize:"}));
        // The body recorded for prepare is what the client really sent, so it includes the request
        // id that the client added to the caller's fields.
        const QString requestId
            = h.bodies.at(h.paths.indexOf("/chat/native/prepare")).value("client_request_id").toString();
        // 32 lower-case hex digits, with no dashes or braces.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(requestId).hasMatch());
        QVERIFY(h.waitFor(QStringLiteral("message_sent")));
        QVERIFY(h.events.last().payload().value("last_message_id").toInt() > 0);
        QVERIFY(!h.client->nativeSendInFlight());
        // Each send has its own request id.
        runTask(h.client->sendNativeMessage(body, ada));
        QVERIFY(h.bodies.at(h.paths.lastIndexOf("/chat/native/prepare")).value("client_request_id").toString()
            != requestId);
    }

    // Once the socket confirmed delivery a failed finalize leaves a delivered
    // send whose confirmation is missing, never a failed one.
    void aConfirmedSendSurvivesAFailedFinalize()
    {
        Harness h;
        // Only finalize fails. Prepare and the socket message still go to the devserver, so
        // delivery is confirmed by a genuine acknowledgement.
        h.intercept = [](const QString &path, const QJsonObject &) -> std::optional<QJsonObject> {
            if (path == QLatin1String("/chat/native/finalize"))
                throw AppException(QStringLiteral("Finalize refused."));
            return std::nullopt;
        };
        QVERIFY(h.connectAndWelcome(ada));
        const NativeSendAnswer sent
            = runTask(h.client->sendNativeMessage({{"conversation_id", 1}, {"message", "kept"}}, ada));
        // The finalize failure comes back as a field of the answer instead of an exception, so a
        // caller does not offer to send the message again.
        QCOMPARE(sent.finalizeError, std::optional<QString>(QStringLiteral("Finalize refused.")));
        // With no finalize answer to use, the message is found under last_message, not under
        // message as after a normal send.
        QCOMPARE(sent.answer["data"]["last_message"]["message"].toString(), QStringLiteral("kept"));
        QCOMPARE(h.count(QStringLiteral("message_sent")), 1);
        QVERIFY(!h.client->nativeSendInFlight());
    }

    void keepsNativeSendsInOrder()
    {
        // The slow acknowledgement keeps the first send open while the other two are requested,
        // otherwise they might run one after another by luck.
        realtimeSettings({{"ack", QJsonObject{{"mode", "normal"}, {"delay_ms", 150}}}});
        Harness h;
        QVERIFY(h.connectAndWelcome(ada));
        QStringList finished;
        // The lambda captures by reference and is itself a coroutine, so send, finished and h must
        // outlive the three tasks. The text is taken by value for the same reason.
        auto send = [&](QString text) -> QCoro::Task<void> {
            QJsonObject body;
            body.insert("conversation_id", 1);
            body.insert("message", text);
            const QJsonObject answer = (co_await h.client->sendNativeMessage(body, ada)).answer;
            finished << answer.value("data")["message"]["message"].toString();
        };
        // The three sends are started without waiting for each other, so the order has to come
        // from the client's own queue.
        auto first = send(QStringLiteral("one"));
        auto second = send(QStringLiteral("two"));
        auto third = send(QStringLiteral("three"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, waitLimitMs(10000));
        QCOMPARE(finished, (QStringList{"one", "two", "three"}));
        // A prepare appears only after the finalize of the send before it, so the sends do not
        // overlap at any stage.
        QCOMPARE(h.calls(),
            (QStringList{"/chat/native/prepare:one", "/chat/native/finalize:", "/chat/native/prepare:two",
                "/chat/native/finalize:", "/chat/native/prepare:three", "/chat/native/finalize:"}));
    }

    void failsNativeSendsWithTheirTexts_data()
    {
        QTest::addColumn<QJsonObject>("prepareData");
        QTest::addColumn<QJsonValue>("ack");
        QTest::addColumn<QString>("expected");
        // A complete prepare answer for sending over the socket. The variants below each spoil one
        // field, so a row fails for that reason alone.
        const QJsonObject socketMode{{"mode", "kovrat"}, {"event", "event_client_send_message"},
            {"args", QJsonObject{{"text", "x"}}}, {"finalize_token", "ft-1"}};
        QJsonObject numberToken = socketMode;
        numberToken.insert("finalize_token", 5);
        QJsonObject otherEvent = socketMode;
        otherEvent.insert("event", "event_client_react_message");
        QJsonObject noArgs = socketMode;
        noArgs.remove("args");
        QTest::newRow("finalize token a number")
            << numberToken << QJsonValue() << RealtimeClient::invalidAuthorizationText;
        QTest::newRow("other event") << otherEvent << QJsonValue() << RealtimeClient::invalidAuthorizationText;
        QTest::newRow("no args") << noArgs << QJsonValue() << RealtimeClient::invalidAuthorizationText;
        QTest::newRow("unknown mode") << QJsonObject{{"mode", "smoke"}} << QJsonValue()
                                      << RealtimeClient::invalidAuthorizationText;
        // Once last_message is present its own id is required; the 9 beside it does not fill in
        // for it.
        QTest::newRow("last message without id")
            << socketMode << QJsonValue(QJsonObject{{"last_message", QJsonObject()}, {"last_message_id", 9}})
            << RealtimeClient::deliveryUnconfirmedText;
        // Ids have to be positive, so 0 confirms nothing.
        QTest::newRow("id zero") << socketMode << QJsonValue(QJsonObject{{"last_message_id", 0}})
                                 << RealtimeClient::deliveryUnconfirmedText;
        // An id sent as text is accepted, and finalize receives it in numeric form, as the
        // toInteger() in the test requires.
        QTest::newRow("id as text") << socketMode << QJsonValue(QJsonObject{{"last_message_id", "42"}})
                                    << "finalized 42";
        QTest::newRow("id inside last message")
            << socketMode << QJsonValue(QJsonObject{{"last_message", QJsonObject{{"message_id", 43}}}})
            << "finalized 43";
        QTest::newRow("acknowledged as JSON text")
            << socketMode << QJsonValue(R"({"last_message_id":44})") << "finalized 44";
        QTest::newRow("not JSON") << socketMode << QJsonValue("sent") << RealtimeClient::deliveryUnconfirmedText;
    }
    void failsNativeSendsWithTheirTexts()
    {
        QFETCH(QJsonObject, prepareData);
        QFETCH(QJsonValue, ack);
        QFETCH(QString, expected);
        // A null in the ack column selects the server's normal acknowledgement; any other value is
        // returned as it is.
        realtimeSettings({{"prepare_data", prepareData},
            {"ack", ack.isNull() ? QJsonObject{{"mode", "normal"}} : QJsonObject{{"mode", "value"}, {"value", ack}}}});
        Harness h;
        QJsonObject finalizeBody;
        // Answers finalize in the server's place and echoes the message id, which shows what the
        // client read out of the acknowledgement. Prepare still goes to the devserver with its
        // patched data.
        h.intercept = [&](const QString &path, const QJsonObject &body) -> std::optional<QJsonObject> {
            if (path != QLatin1String("/chat/native/finalize"))
                return std::nullopt;
            finalizeBody = body;
            return QJsonObject{{"status", "success"}, {"data", QJsonObject{{"finalized", body.value("message_id")}}}};
        };
        QVERIFY(h.connectAndWelcome(ada));
        const QString outcome = failureOf([&] {
            const QJsonObject answer = runTask(h.client->sendNativeMessage(QJsonObject{{"text", "x"}}, ada)).answer;
            throw AppException(QStringLiteral("finalized ") + QString::number(answer["data"]["finalized"].toInteger()));
        });
        QCOMPARE(outcome, expected);
        if (outcome.startsWith(QLatin1String("finalized")))
            QCOMPARE(finalizeBody.value("finalize_token").toString(), QStringLiteral("ft-1"));
        // Also after a failure: a send left marked as in flight would hold up the ones queued
        // behind it.
        QVERIFY(!h.client->nativeSendInFlight());
        // message_sent belongs to confirmed sends; a failed one must not announce a message.
        QCOMPARE(h.count(QStringLiteral("message_sent")), outcome.startsWith(QLatin1String("finalized")) ? 1 : 0);
    }

    void sendsOverHttpWhenPrepareSaysSo()
    {
        // Prepare may tell the client not to use the socket. The message then goes to the ordinary
        // endpoint and there is no finalize step.
        realtimeSettings({{"prepare_data", QJsonObject{{"mode", "http"}}}});
        Harness h;
        h.intercept = [](const QString &path, const QJsonObject &body) -> std::optional<QJsonObject> {
            if (path != QLatin1String("/chat/message"))
                return std::nullopt;
            return QJsonObject{{"status", "success"}, {"data", QJsonObject{{"echo", body}}}};
        };
        QVERIFY(h.connectAndWelcome(ada));
        const QJsonObject body{{"conversation_id", 1}, {"text", "via http"}};
        const QJsonObject answer = runTask(h.client->sendNativeMessage(body, ada)).answer;
        QCOMPARE(answer["data"]["echo"].toObject(), body); // unchanged: no request id
        QCOMPARE(h.paths.last(), QStringLiteral("/chat/message"));
        QCOMPARE(h.count(QStringLiteral("message_sent")), 0);
        // The server's log confirms that the message did not go out a second time over the socket.
        QCOMPARE(received("event_client_send_message").size(), 0);
    }

    void dropsNativeSendsOfAnotherSession()
    {
        Harness h;
        QVERIFY(h.connectAndWelcome(ada));
        QCOMPARE(failureOf([&] {
            // The token differs from the connected session, so the send is refused under that
            // session's text before it gets going.
            runTask(h.client->sendNativeMessage({{"message", "x"}}, bruno));
        }),
            RealtimeClient::sessionChangedText);
        // The session changes while the prepare request runs.
        h.afterCall = [&](const QString &path) {
            // The answer to prepare has arrived but the client has not seen it yet, so it finds a
            // different session when it resumes. Nothing was put on the socket, hence "no message
            // sent" and not "unconfirmed".
            if (path == QLatin1String("/chat/native/prepare"))
                h.client->connect(bruno);
        };
        QCOMPARE(failureOf([&] {
            runTask(h.client->sendNativeMessage({{"conversation_id", 1}, {"message", "x"}}, ada));
        }),
            RealtimeClient::noMessageSentText);
        // A failed send does not block the next one.
        h.afterCall = nullptr;
        // connect(bruno) inside the hook began a second connection, which must be welcomed before
        // a send for that session can work.
        QVERIFY(h.waitFor(QStringLiteral("connected"), 2));
        const QJsonObject answer
            = runTask(h.client->sendNativeMessage({{"conversation_id", 1}, {"message", "y"}}, bruno)).answer;
        QCOMPARE(answer["data"]["message"]["message"].toString(), QStringLiteral("y"));
    }

    // Rows cover what a call action may answer: sent at once, skipped, acknowledged, or a known
    // refusal given as plain text, JSON text or object. Anything else is an unconfirmed call.
    void signalsCalls_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("expected"); // a failure text, or the compact JSON of the answer
        const QString create = QStringLiteral("event_client_create_call");
        auto ack = [](const QJsonValue &value) {
            return QJsonObject{{"ack", QJsonObject{{"mode", "value"}, {"value", value}}}};
        };
        // Ending a call does not wait for an acknowledgement, so it succeeds even with a server
        // that sends none.
        QTest::newRow("end: sent without waiting")
            << "event_client_end_call" << QJsonObject{{"ack", QJsonObject{{"mode", "none"}}}} << R"({"status":"sent"})";
        // With skip set, nothing goes over the socket and the state from the authorisation becomes
        // the answer.
        QTest::newRow("skip") << create
                              << QJsonObject{{"calls_data",
                                     QJsonObject{{"skip", true}, {"args", QJsonObject()},
                                         {"state", QJsonObject{{"status", "ended"}}}}}}
                              << R"({"status":"ended"})";
        // With the callee's socket connected (the site answers "recipient_offline" otherwise).
        QTest::newRow("create acknowledged") << create << QJsonObject() << R"({"call_id":701,"status":"ringing"})";
        QTest::newRow("busy as plain text") << create << ack("recipient_busy") << R"({"status":"recipient_busy"})";
        // The raw string includes the quotes, so this is a JSON string inside a text. It has to
        // lead to the same status as the bare word.
        QTest::newRow("offline as JSON text")
            << create << ack(R"("recipient_offline")") << R"({"status":"recipient_offline"})";
        QTest::newRow("offline object") << create << ack(QJsonObject{{"status", "recipient_offline"}})
                                        << R"({"status":"recipient_offline"})";
        QTest::newRow("caller busy") << create << ack("caller_busy") << R"({"status":"caller_busy"})";
        // The busy and offline words answer the starting of a call. For answering one they make no
        // sense and count as unconfirmed.
        QTest::newRow("busy for an answer")
            << "event_client_answer_call" << ack("recipient_busy") << RealtimeClient::callUnconfirmedText;
        QTest::newRow("other text") << create << ack("maybe") << RealtimeClient::callUnconfirmedText;
        QTest::newRow("number") << create << ack(3) << RealtimeClient::callUnconfirmedText;
        QTest::newRow("no acknowledgement")
            << create << QJsonObject{{"ack", QJsonObject{{"mode", "none"}}}} << RealtimeClient::callUnconfirmedText;
        QTest::newRow("authorisation without args")
            << create << QJsonObject{{"calls_data", QJsonObject{{"state", QJsonObject()}}}}
            << RealtimeClient::noCallSentText;
        QTest::newRow("not a call event")
            << "event_client_react_message" << QJsonObject() << RealtimeClient::callsUnavailableText;
    }
    void signalsCalls()
    {
        QFETCH(QString, event);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, expected);
        realtimeSettings(settings);
        // Calls outlast a row on the server; without this a member could still be taken by a call
        // from the row before.
        DevServer::control(QStringLiteral("calls"), {{"clear", true}});
        Harness h;
        QVERIFY(h.connectAndWelcome(ada));
        Harness callee;
        if (QTest::currentDataTag() == QLatin1String("create acknowledged"))
            QVERIFY(callee.connectAndWelcome(bruno));
        // The site authorises only what a member may do: a start names a member
        // to call; the other events a call the member is a party of (Ada calls
        // Bruno; Bruno calls Ada for her to answer).
        QJsonObject args{{"id", 1002}, {"type", "audio"}};
        if (event != QLatin1String("event_client_create_call")) {
            const bool answering = event == QLatin1String("event_client_answer_call");
            // Sets up a real call directly through the transport, so it appears neither in h.paths
            // nor in the client's state. For the answer row bruno places it, since ada is the one
            // who must answer.
            const QJsonObject placed = runTask(h.transport.postJson(QUrl(endpointUrl(QStringLiteral("chatCallStart"))),
                QJsonObject{{"to_user_id", answering ? 1001 : 1002}, {"type", "audio"}}, answering ? bruno : ada));
            args = QJsonObject{{"id", placed["data"]["call_id"]}};
        }
        QString outcome = failureOf([&] {
            QJsonObject answer = runTask(h.client->call(event, args, ada));
            // The real id depends on how many calls came before, so it is replaced by a fixed
            // number to make the text comparable.
            if (answer.contains("call_id"))
                answer.insert("call_id", 701); // the id counts up over the run
            // Throwing the compact answer lets failureOf return successes and failures through the
            // same column.
            throw AppException(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        });
        QCOMPARE(outcome, expected);
        // The client answered before the server had the event, so its arrival has to be waited
        // for.
        if (expected == QLatin1String(R"({"status":"sent"})"))
            QTRY_COMPARE_WITH_TIMEOUT(received(event).size(), 1, waitLimitMs(3000));
        if (expected == QLatin1String(R"({"status":"ended"})")) {
            QTest::qWait(100);
            QCOMPARE(received(event).size(), 0);
        }
        // Holds for every row, including the event that is not a call: the session is checked
        // before the kind of event, otherwise that row would report calls as unavailable here.
        QCOMPARE(failureOf([&] { runTask(h.client->call(event, {}, bruno)); }), RealtimeClient::sessionChangedText);
    }
};

PARLOHAUS_TEST(RealtimeClientTest)
#include "RealtimeClientTest.moc"
