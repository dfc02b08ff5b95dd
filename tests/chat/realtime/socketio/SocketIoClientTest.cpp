/*
 * Runs SocketIoClient against a live SocketIoPeer and checks acknowledgements, emits, handler
 * removal, connect errors, disconnects, heartbeats, malformed frames, disposal and TLS. init()
 * starts a fresh peer before each test; a test that needs another kind calls startPeer() before it
 * builds a client, because the client takes the peer's URL on construction. connectClient()
 * attaches a Recorder first and connects afterwards, so the first log entry is the outcome of the
 * attempt. Tests then emit commands that make the peer answer, leave, drop or fall silent, and
 * read the result from the log, the recorded events or a roundTrip().
 */
#include "SocketIoPeer.h"

#include "chat/realtime/socketio/SocketIoClient.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSslCertificate>
#include <QTcpServer>

namespace {

// Records what one client reports.
struct Recorder
{
    QStringList log; // "connect", "disconnect:<reason>", "connect_error:<message>"
    QList<QPair<QString, QJsonArray>> events; // from the any-event listener

    // The listeners hold a pointer to this recorder, so it must not be moved or destroyed while
    // the client can still report something. The tests count on connect and disconnect going to
    // log alone and not showing up in the any-event listener.
    void attach(SocketIoClient &client)
    {
        client.on(QStringLiteral("connect"), [this](const QJsonArray &) { log << QStringLiteral("connect"); });
        client.on(QStringLiteral("disconnect"),
            [this](const QJsonArray &args) { log << QStringLiteral("disconnect:") + args.at(0).toString(); });
        client.on(QStringLiteral("connect_error"), [this](const QJsonArray &args) {
            log << QStringLiteral("connect_error:") + args.at(0).toObject().value(QStringLiteral("message")).toString();
        });
        client.onAny([this](const QString &event, const QJsonArray &args) { events.append({event, args}); });
    }
    bool has(const QString &entry) const { return log.contains(entry); }
    bool hasPrefix(const QString &prefix) const
    {
        return std::any_of(log.cbegin(), log.cend(), [&](const QString &e) { return e.startsWith(prefix); });
    }
};

// Automatic connecting is off so that a test can attach its listeners before anything is reported.
// The 8 s timeout lies below the 10 s that connectClient() waits, so a stuck attempt ends as a
// logged connect_error and not as a bare wait failure.
SocketIoOptions plainOptions()
{
    SocketIoOptions options;
    options.autoConnect = false;
    options.timeout = 8000;
    return options;
}

// Emits with an acknowledgement and waits for it (or fails after the limit).
std::optional<QJsonArray> roundTrip(
    SocketIoClient &client, const QString &event, const QJsonArray &args, int limitMs = 5000)
{
    std::optional<QJsonArray> answer;
    // An empty optional means that the client refused to send or that the limit passed; an
    // acknowledgement without arguments still gives a value, namely an empty array.
    if (!client.emitWithAck(event, args, [&answer](const QJsonArray &reply) { answer = reply; }))
        return std::nullopt;
    QTest::qWaitFor([&] { return answer.has_value(); }, limitMs);
    return answer;
}

} // namespace

class SocketIoClientTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SocketIoPeer> peer;

    void startPeer(const SocketIoPeer::Options &options = {})
    {
        peer = std::make_unique<SocketIoPeer>(options);
        if (!peer->started())
            QFAIL(qPrintable(peer->error()));
    }

    void connectClient(SocketIoClient &client, Recorder &recorder)
    {
        recorder.attach(client);
        client.connectSocket();
        // Any log entry ends the wait as well, so a refused attempt fails at once with its
        // connect_error in the message, without sitting out the 10 s.
        QVERIFY2(QTest::qWaitFor([&] { return client.connected() || !recorder.log.isEmpty(); }, 10000),
            "no connect within 10 s");
        QVERIFY2(client.connected(), qPrintable(recorder.log.join(QLatin1Char(','))));
    }

private slots:
    void init() { startPeer(); }
    void cleanup() { peer.reset(); }

    void acknowledgesInBothDirections()
    {
        SocketIoClient client(peer->url(), plainOptions());
        Recorder recorder;
        connectClient(client, recorder);
        QCOMPARE(recorder.log, QStringList{QStringLiteral("connect")});
        QVERIFY(!client.id().isEmpty());

        // Our emit, the peer's acknowledgement.
        const QJsonArray args{QStringLiteral("x"), 42, QJsonObject{{QStringLiteral("k"), true}}};
        const auto echoed = roundTrip(client, QStringLiteral("echo"), args);
        QVERIFY(echoed);
        QCOMPARE(*echoed, args);
        QCOMPARE(client.pendingAcks(), 0);

        // The peer's emit with an acknowledgement, our answer.
        QJsonArray question;
        client.on(QStringLiteral("question"), [&](const QJsonArray &a, const SocketIoAck &ack) {
            question = a;
            QVERIFY(ack.wanted());
            ack(QJsonArray{QStringLiteral("answer"), a.at(0)});
            ack(QJsonArray{QStringLiteral("twice")}); // a second answer is not sent
        });
        QVERIFY(client.emitEvent(QStringLiteral("ask"), QJsonArray{7}));
        // Two events are due: question, which the peer sends because of ask, and answered, in
        // which it returns what our acknowledgement held, so 7 goes out and comes back beside the
        // text.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size() >= 2, true, waitLimitMs(5000));
        QCOMPARE(question, QJsonArray{7});
        QCOMPARE(recorder.events.at(0).first, QStringLiteral("question"));
        const auto answered = recorder.events.at(1);
        QCOMPARE(answered.first, QStringLiteral("answered"));
        QCOMPARE(answered.second, (QJsonArray{QStringLiteral("answer"), 7}));
        QTest::qWait(100);
        QCOMPARE(recorder.events.size(), 2);
    }

    void sendsQueryAndPlainEmits()
    {
        SocketIoOptions options = plainOptions();
        // The token holds characters that have a meaning in a query string. Sent as it stands, the
        // & would end the value after a+b and start a parameter c, and the + could be read as a
        // space, so the comparison below depends on proper escaping.
        const QString token = QStringLiteral("a+b&c=d é/");
        options.query = {{QStringLiteral("jwt"), token}};
        SocketIoClient client(peer->url(), options);
        Recorder recorder;
        connectClient(client, recorder);
        QVERIFY(client.emitEvent(QStringLiteral("note"), QJsonArray{1, QStringLiteral("two")}));
        QVERIFY(client.emitEvent(QStringLiteral("note"))); // no arguments at all
        QVERIFY(!client.emitEvent(QStringLiteral("disconnect"))); // reserved names are never sent
        const auto history = roundTrip(client, QStringLiteral("history"), {});
        QVERIFY(history);
        const QJsonObject h = history->at(0).toObject();
        QCOMPARE(h.value(QStringLiteral("query")).toObject().value(QStringLiteral("jwt")).toString(), token);
        QCOMPARE(
            h.value(QStringLiteral("query")).toObject().value(QStringLiteral("EIO")).toString(), QStringLiteral("4"));
        const QJsonArray received = h.value(QStringLiteral("received")).toArray();
        QCOMPARE(received.at(0).toObject().value(QStringLiteral("event")).toString(), QStringLiteral("note"));
        QCOMPARE(
            received.at(0).toObject().value(QStringLiteral("args")).toArray(), (QJsonArray{1, QStringLiteral("two")}));
        QCOMPARE(received.at(0).toObject().value(QStringLiteral("ack")).toBool(), false);
        QCOMPARE(received.at(1).toObject().value(QStringLiteral("args")).toArray(), QJsonArray());
    }

    void removesHandlers()
    {
        SocketIoClient client(peer->url(), plainOptions());
        Recorder recorder;
        connectClient(client, recorder);
        int first = 0, second = 0, any = 0;
        const auto a = client.on(QStringLiteral("ping_me"), [&](const QJsonArray &) { ++first; });
        client.on(QStringLiteral("ping_me"), [&](const QJsonArray &) { ++second; });
        const auto anyId = client.onAny([&](const QString &, const QJsonArray &) { ++any; });
        client.emitEvent(QStringLiteral("notify"), QJsonArray{QStringLiteral("ping_me")});
        QTRY_COMPARE(second, 1);
        QCOMPARE(first, 1);
        QCOMPARE(any, 1);
        client.off(QStringLiteral("ping_me"), a);
        client.offAny(anyId);
        client.emitEvent(QStringLiteral("notify"), QJsonArray{QStringLiteral("ping_me")});
        // Waiting for second to reach 2 proves that the event arrived, so the unchanged first and
        // any are due to the removal and not to a late delivery.
        QTRY_COMPARE(second, 2);
        QCOMPARE(first, 1);
        QCOMPARE(any, 1);
        client.off(QStringLiteral("ping_me"));
        client.emitEvent(QStringLiteral("notify"), QJsonArray{QStringLiteral("ping_me")});
        // No ping_me listener is left to wait for, so the recorder's own any-event listener, which
        // offAny(anyId) did not touch, shows that the third event came in.
        QTRY_COMPARE(recorder.events.size(), 3);
        QCOMPARE(second, 2);
    }

    void reportsConnectErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused by the server") << "refuse"
                                               << "connect_error:not authorized";
        QTest::newRow("no websocket transport") << "polling"
                                                << "connect_error:websocket transport not enabled";
        QTest::newRow("nothing listening") << "closed port"
                                           << "connect_error:";
        QTest::newRow("silent server") << "silent"
                                       << "connect_error:timeout";
        QTest::newRow("namespace") << "namespace"
                                   << "connect_error:only the default namespace is supported";
    }
    void reportsConnectErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        SocketIoOptions options = plainOptions();
        QUrl url = peer->url();
        QTcpServer silent;
        if (kind == QLatin1String("refuse"))
            options.query = {{QStringLiteral("jwt"), QStringLiteral("refuse")}};
        if (kind == QLatin1String("polling"))
            options.transports = {QStringLiteral("polling")};
        if (kind == QLatin1String("namespace"))
            url.setPath(QStringLiteral("/admin"));
        if (kind == QLatin1String("closed port")) {
            // Listening for a moment makes the system pick a free port. The probe closes at the
            // end of this block, which leaves a port number that nothing listens on.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            url.setPort(probe.serverPort());
        }
        // The system completes the TCP connection for a listening socket, but nothing here replies
        // to the handshake, so the attempt stays open until the 300 ms timeout ends it. The server
        // is declared outside the block so that it keeps listening meanwhile.
        if (kind == QLatin1String("silent")) {
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            url.setPort(silent.serverPort());
            options.timeout = 300;
        }
        SocketIoClient client(url, options);
        Recorder recorder;
        recorder.attach(client);
        client.connectSocket();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.log.isEmpty(), waitLimitMs(10000));
        QVERIFY2(recorder.log.at(0).startsWith(expected), qPrintable(recorder.log.join(QLatin1Char(','))));
        QVERIFY(!client.connected());
        // 400 ms is longer than the 300 ms timeout of the silent row, so a timer left running
        // after the first report would add a second entry here.
        QTest::qWait(400);
        QCOMPARE(recorder.log.size(), 1); // reported once, and no retry of its own
    }

    void endsOnDisconnects_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reason");
        QTest::newRow("server leaves") << "kick"
                                       << "disconnect:io server disconnect";
        QTest::newRow("connection dropped") << "drop"
                                            << "disconnect:transport";
    }
    void endsOnDisconnects()
    {
        QFETCH(QString, command);
        QFETCH(QString, reason);
        SocketIoClient client(peer->url(), plainOptions());
        Recorder recorder;
        connectClient(client, recorder);
        bool acked = false;
        // The peer leaves this event unacknowledged, so one entry is still pending when the
        // connection ends. The disconnect must drop it, bringing the count from 1 to 0, without
        // calling the callback.
        QVERIFY(client.emitWithAck(QStringLiteral("no_ack"), {}, [&](const QJsonArray &) { acked = true; }));
        QCOMPARE(client.pendingAcks(), 1);
        client.emitEvent(command);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.log.size() == 2, waitLimitMs(5000));
        QVERIFY2(recorder.log.at(1).startsWith(reason), qPrintable(recorder.log.at(1)));
        QVERIFY(!client.connected());
        QCOMPARE(client.pendingAcks(), 0);
        QVERIFY(!client.emitEvent(QStringLiteral("echo")));
        QVERIFY(!client.emitWithAck(QStringLiteral("echo"), {}, [](const QJsonArray &) {}));
        QTest::qWait(300);
        QVERIFY(!acked);
        QCOMPARE(recorder.log.size(), 2); // never reconnects by itself

        // An explicit connect works again.
        client.connectSocket();
        QTRY_VERIFY_WITH_TIMEOUT(client.connected(), waitLimitMs(5000));
    }

    void leavesCleanlyOnClientDisconnect()
    {
        SocketIoClient client(peer->url(), plainOptions());
        Recorder recorder;
        connectClient(client, recorder);
        client.disconnectSocket();
        // There is no wait here: disconnectSocket() has to report the disconnect before it
        // returns.
        QCOMPARE(recorder.log.last(), QStringLiteral("disconnect:io client disconnect"));
        // A second client asks the peer how the first one left. The expected reason shows that the
        // client sent a Socket.IO disconnect packet and did not simply close the connection.
        SocketIoClient observer(peer->url(), plainOptions());
        Recorder other;
        connectClient(observer, other);
        std::optional<QJsonArray> reason;
        // The peer may still be busy with the first client's departure when the observer asks, so
        // the question is repeated until the reason fits or the limit passes.
        QTRY_VERIFY_WITH_TIMEOUT((reason = roundTrip(observer, QStringLiteral("last_disconnect_reason"), {}))
                && reason->at(0).toString() == QLatin1String("client namespace disconnect"),
            waitLimitMs(5000));
    }

    void answersPingsAndNoticesSilence()
    {
        // Pings every 100 ms; a pong may take up to three seconds on a loaded
        // machine before the peer itself gives up on the client.
        startPeer({false, 100, 3000});
        SocketIoClient client(peer->url(), plainOptions());
        Recorder recorder;
        connectClient(client, recorder);
        QTest::qWait(600); // several heartbeats
        QVERIFY(client.connected());
        QCOMPARE(recorder.log.size(), 1);
        // From here on the peer stays silent without closing. The client allows interval plus
        // timeout, 100 + 3000 = 3100 ms, after the last ping, which fits into the 10 s limit.
        client.emitEvent(QStringLiteral("freeze"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.log.size(), 2, waitLimitMs(10000));
        QCOMPARE(recorder.log.at(1), QStringLiteral("disconnect:ping timeout"));
    }

    void survivesBadFrames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("closes");
        // In message frames the first digit is the Engine.IO type and the second the Socket.IO
        // type: 42 is a message holding an event, 40 a connect, 43 an acknowledgement, and 451- a
        // binary event with one attachment.
        QTest::newRow("unknown engine type") << "9hello" << true;
        QTest::newRow("empty frame") << "" << true;
        QTest::newRow("garbage message") << "4garbage" << true;
        QTest::newRow("broken event JSON") << R"(42["a",)" << true;
        QTest::newRow("event object") << R"(42{"a":1})" << true;
        QTest::newRow("reserved event") << R"(42["connect"])" << true;
        QTest::newRow("second open") << R"(0{"sid":"x","pingInterval":1,"pingTimeout":1})" << true;
        // The rows from here on ask nothing of this client: no acknowledgement 999 is pending,
        // /admin is not its namespace, and a noop carries no work. Such frames are ignored and the
        // connection stays up.
        QTest::newRow("unknown ack id") << "43999[1]" << false;
        QTest::newRow("other namespace") << R"(42/admin,["x"])" << false;
        QTest::newRow("binary event") << R"(451-["x",{"_placeholder":true,"num":0}])" << false;
        QTest::newRow("noop") << "6" << false;
        QTest::newRow("late connect") << R"(40{"sid":"again"})" << false;
    }
    void survivesBadFrames()
    {
        QFETCH(QString, frame);
        QFETCH(bool, closes);
        SocketIoClient client(peer->url(), plainOptions());
        Recorder recorder;
        connectClient(client, recorder);
        client.emitEvent(QStringLiteral("raw"), QJsonArray{frame});
        if (closes) {
            QTRY_COMPARE_WITH_TIMEOUT(recorder.log.size(), 2, waitLimitMs(5000));
            QCOMPARE(recorder.log.at(1), QStringLiteral("disconnect:parse error"));
        } else {
            // The echo goes out after the raw frame was requested, so its answer shows that the
            // connection outlived the odd frame. The events list stays empty because an ignored
            // frame must not reach a listener.
            const auto echoed = roundTrip(client, QStringLiteral("echo"), QJsonArray{1});
            QVERIFY(echoed);
            QVERIFY(client.connected());
            QCOMPARE(recorder.log.size(), 1);
            QVERIFY(recorder.events.isEmpty());
        }
    }

    void toleratesDisposalInsideHandlers()
    {
        // The client lives on the heap because a handler deletes it while it is still calling its
        // handlers. After that it may not touch its own members or go on to the next handler,
        // which later staying 0 confirms.
        auto *client = new SocketIoClient(peer->url(), plainOptions());
        Recorder recorder;
        connectClient(*client, recorder);
        int later = 0;
        client->on(QStringLiteral("boom"), [client](const QJsonArray &) { delete client; });
        client->on(QStringLiteral("boom"), [&later](const QJsonArray &) { ++later; });
        client->emitEvent(QStringLiteral("notify"), QJsonArray{QStringLiteral("boom")});
        // The client is gone after boom, so this entry depends on the any-event listener being
        // called before the handlers of the named event.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 1, waitLimitMs(5000));
        QTest::qWait(100);
        QCOMPARE(later, 0);

        SocketIoClient second(peer->url(), plainOptions());
        Recorder secondRecorder;
        connectClient(second, secondRecorder);
        second.on(QStringLiteral("boom"), [&second](const QJsonArray &) { second.dispose(); });
        second.emitEvent(QStringLiteral("notify"), QJsonArray{QStringLiteral("boom")});
        QTRY_VERIFY_WITH_TIMEOUT(second.disposed() && !second.connected(), waitLimitMs(5000));
        second.connectSocket(); // final: nothing happens
        QTest::qWait(200);
        QVERIFY(!second.connected());
        QCOMPARE(secondRecorder.log, QStringList{QStringLiteral("connect")}); // disposal reports nothing
    }

    void autoConnects()
    {
        SocketIoOptions options = plainOptions();
        options.autoConnect = true;
        SocketIoClient client(peer->url(), options);
        QTRY_VERIFY_WITH_TIMEOUT(client.connected(), waitLimitMs(5000));
    }

    void verifiesTls()
    {
        startPeer({true, 25000, 20000});
        {
            // Unknown CA: refused, never ignored.
            SocketIoClient client(peer->url(), plainOptions());
            Recorder recorder;
            recorder.attach(client);
            client.connectSocket();
            QTRY_VERIFY_WITH_TIMEOUT(!recorder.log.isEmpty(), waitLimitMs(10000));
            QVERIFY2(recorder.log.at(0).startsWith(QLatin1String("connect_error:")), qPrintable(recorder.log.at(0)));
            QVERIFY(!client.connected());
        }
        {
            SocketIoOptions options = plainOptions();
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            // fromPath() returns an empty list when the file can't be read; the check below keeps
            // that from looking like a failed handshake.
            const auto ca = QSslCertificate::fromPath(peer->caFile());
            QVERIFY(!ca.isEmpty());
            ssl.addCaCertificates(ca);
            options.sslConfiguration = ssl;
            SocketIoClient client(peer->url(), options);
            Recorder recorder;
            connectClient(client, recorder);
            const auto echoed = roundTrip(client, QStringLiteral("echo"), QJsonArray{QStringLiteral("tls")});
            QVERIFY(echoed);
            QCOMPARE(echoed->at(0).toString(), QStringLiteral("tls"));
        }
    }
};

PARLOHAUS_TEST(SocketIoClientTest)
#include "SocketIoClientTest.moc"
