/*
 * Drives the LocalNotificationService singleton against a FakeNotificationServer on a private bus.
 * One bus serves the whole class, while init() gives each test a fresh server and the service a
 * fresh connection. Tests show messages through the service, read what the server received, and
 * send clicks or closes back; ids of conversations to open land in the opened list. The service
 * object outlives each test, so tests that need the handler set it themselves, and cleanup()
 * detaches the service before the server goes.
 */
#include "FakeNotificationServer.h"

#include "TestDoubles.h"
#include "core/LocalNotificationService.h"
#include "core/SystemAccessActions.h"
#include "support/TestSupport.h"
#include <QDBusMessage>

// The desktop notifications against a scripted notification server on a
// private session bus.
class LocalNotificationServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> bus;
    // Declared after the bus so that it is destroyed first: its destructor still uses a connection
    // to that bus.
    std::unique_ptr<FakeNotificationServer> server;
    QStringList opened;
    // Makes the connection names differ. Qt returns the existing connection when a name is used
    // twice, so a repeated name would carry one test's connection into the next.
    int connections = 0;

    LocalNotificationService &service() { return LocalNotificationService::instance(); }

    void initializeService()
    {
        // Calling this again in a later test puts that test back on the opened list, for instance
        // after lastHandlerWins has set a handler that refers to its own local list.
        service().initialize(QStringLiteral("Parlohaus"), [this](const QString &id) { opened << id; });
    }

    void startServer()
    {
        server = std::make_unique<FakeNotificationServer>(bus->connect(QStringLiteral("fake-server")));
        QVERIFY(server->isRegistered());
    }

private slots:
    void initTestCase()
    {
        bus = std::make_unique<PrivateSessionBus>();
        // A failure in initTestCase keeps Qt Test from running the test functions, which would all
        // need the bus.
        if (!bus->isRunning())
            QFAIL("dbus-daemon did not start (package dbus)");
    }

    void init()
    {
        opened.clear();
        // The server owns its name before the service gets the connection, so a test begins with a
        // reachable server.
        startServer();
        service().setConnection(bus->connect(QStringLiteral("app-%1").arg(++connections)));
    }

    void cleanup()
    {
        service().setConnection(QDBusConnection(QString()));
        // The server goes before its connection is closed, because its destructor gives back the
        // name and the object over it. Closing by name then lets the next startServer() open a new
        // "fake-server" connection. Tests that take the server down themselves have done both
        // steps already, and repeating them does no harm.
        server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
    }

    void cleanupTestCase() { bus.reset(); }

    void nothingBeforeInitialisation()
    {
        // Qt Test runs the functions in the order declared, so this one stands ahead of the tests
        // that call initialize() on the shared instance.
        runTask(service().showNewMessage("T", "B", "c1", "k"));
        QTest::qWait(50);
        QVERIFY(server->received().isEmpty());
    }

    void showsWithEscapedBody()
    {
        initializeService();
        QVERIFY(service().isInitialized());
        // Both texts are trimmed, but the body alone holds markup characters here: <b> must arrive
        // as &lt;b&gt;, the ampersand as &amp; and the quotes as &quot;, so that a server that
        // reads markup shows them as typed.
        runTask(service().showNewMessage(
            QStringLiteral("  Anna "), QStringLiteral(" <b>hi</b> & \"you\" "), QStringLiteral("c1"), "k1"));
        QCOMPARE(server->received().size(), 1);
        const ReceivedNotification &shown = server->received().first();
        QCOMPARE(shown.summary, QStringLiteral("Anna"));
        QCOMPARE(shown.body, QStringLiteral("&lt;b&gt;hi&lt;/b&gt; &amp; &quot;you&quot;"));
        // Zero asks the server for a new notification instead of a replacement.
        QCOMPARE(shown.replacesId, 0u);
        QVERIFY(shown.actions.contains(QStringLiteral("default")));
        // In the notification protocol -1 leaves the time on screen to the server.
        QCOMPARE(shown.timeout, -1);
        QCOMPARE(shown.appName, QCoreApplication::applicationName());
    }

    void blankTextsGetDefaults()
    {
        initializeService();
        runTask(service().showNewMessage(QStringLiteral(" "), QString(), QStringLiteral("c1"), "k1"));
        QCOMPARE(server->received().size(), 1);
        QCOMPARE(server->received()[0].summary, QStringLiteral("New message"));
        QCOMPARE(server->received()[0].body, QStringLiteral("You have a new message"));
    }

    // The same key replaces the notification the server still shows; another
    // key, or a key whose notification was closed, shows a new one.
    void replacesByKey()
    {
        initializeService();
        // On the fresh server "one" gets id 1, "two" names 1 in replaces_id and keeps it, and
        // "three" has another key, sends 0 and gets 2.
        runTask(service().showNewMessage("A", "one", "c1", "conversation-1"));
        runTask(service().showNewMessage("A", "two", "c1", "conversation-1"));
        runTask(service().showNewMessage("B", "three", "c2", "conversation-2"));
        const auto &received = server->received();
        QCOMPARE(received.size(), 3);
        QCOMPARE(received[1].replacesId, received[0].assignedId);
        QCOMPARE(received[1].assignedId, received[0].assignedId);
        QCOMPARE(received[2].replacesId, 0u);

        server->close(received[0].assignedId);
        // The server answers this call after it sent the close: a barrier.
        runTask(service().areNotificationsEnabled());
        // Id 1 is closed by now, so the known key must have been dropped on the client side and
        // the call sends 0 again.
        runTask(service().showNewMessage("A", "four", "c1", "conversation-1"));
        QCOMPARE(server->received().last().replacesId, 0u);
    }

    void clickOpensConversation()
    {
        initializeService();
        // The blanks around the conversation id are removed before the handler gets it, hence "c7"
        // below.
        runTask(service().showNewMessage("A", "one", QStringLiteral(" c7 "), "k7"));
        runTask(service().showNewMessage("B", "two", QStringLiteral("c8"), "k8"));
        const uint first = server->received()[0].assignedId;
        const uint second = server->received()[1].assignedId;
        // Neither of the first two clicks may open anything: one has a known id but an action
        // other than "default", the other an id the service never got. Both are sent before the
        // good click on the same connection, so a wrong opening would come ahead of "c7".
        server->click(second, QStringLiteral("other-action"));
        server->click(999); // not ours
        server->click(first);
        QTRY_COMPARE(opened, QStringList{QStringLiteral("c7")});
        // Leaves time for a second opening from the same click to show up.
        QTest::qWait(50);
        QCOMPARE(opened, QStringList{QStringLiteral("c7")});
    }

    // Only the service's owner is believed: another client's look-alike
    // signal opens nothing.
    void ignoresSignalsFromOthers()
    {
        initializeService();
        runTask(service().showNewMessage("A", "one", QStringLiteral("c1"), "k1"));
        QDBusConnection other = bus->connect(QStringLiteral("spoofer"));
        // Path, interface, signal name, id and action all match a genuine click; the sending
        // connection is the one difference, so it must be what the service goes by.
        QDBusMessage signal = QDBusMessage::createSignal(LocalNotificationService::objectPath,
            LocalNotificationService::interfaceName, QStringLiteral("ActionInvoked"));
        signal << server->received()[0].assignedId << QStringLiteral("default");
        QVERIFY(other.send(signal));
        QTest::qWait(100);
        QVERIFY(opened.isEmpty());
        QDBusConnection::disconnectFromBus(QStringLiteral("spoofer"));
    }

    // The last handler given is the one clicks reach.
    void lastHandlerWins()
    {
        initializeService();
        QStringList second;
        // The handler from initializeService() is replaced, not joined: the click reaches the
        // second list and opened stays empty.
        service().initialize(QString(), [&second](const QString &id) { second << id; });
        runTask(service().showNewMessage("A", "one", QStringLiteral("c1"), "k1"));
        server->click(server->received()[0].assignedId);
        QTRY_COMPARE(second, QStringList{QStringLiteral("c1")});
        QVERIFY(opened.isEmpty());
    }

    void handleResponse_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QStringList>("expected");
        // The id is what follows "conversation:", trimmed. With nothing left after trimming, or
        // with another prefix, the handler isn't called.
        QTest::newRow("id") << "conversation:42" << QStringList{"42"};
        QTest::newRow("blanks around id") << "conversation:  42 " << QStringList{"42"};
        QTest::newRow("only blanks") << "conversation:   " << QStringList{};
        QTest::newRow("empty id") << "conversation:" << QStringList{};
        QTest::newRow("other form") << "chat:42" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void handleResponse()
    {
        QFETCH(QString, payload);
        QFETCH(QStringList, expected);
        initializeService();
        service().handleResponse(payload);
        QCOMPARE(opened, expected);
    }

    void notificationIds()
    {
        const int id = LocalNotificationService::notificationIdFor(QStringLiteral("key"));
        // The key is trimmed first, so "  key " and "key" give the same id. Ids are never below
        // zero for the keys tried here, among them an empty one, a blank one and one outside Latin
        // script.
        QCOMPARE(LocalNotificationService::notificationIdFor(QStringLiteral("  key ")), id);
        QVERIFY(id >= 0);
        QVERIFY(LocalNotificationService::notificationIdFor(QStringLiteral("other")) != id);
        for (const QString &key : {QString(), QStringLiteral("   "), QStringLiteral("ключ")})
            QVERIFY(LocalNotificationService::notificationIdFor(key) >= 0);
    }

    void permissionFollowsTheService()
    {
        QCOMPARE(runTask(service().areNotificationsEnabled()), std::optional<bool>(true));
        QCOMPARE(runTask(service().requestPermission()), std::optional<bool>(true));
        server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
        // With the name gone from the bus the answer is an empty optional, meaning unknown, and
        // not false.
        QCOMPARE(runTask(service().areNotificationsEnabled()), std::optional<bool>());
        QCOMPARE(runTask(service().requestPermission()), std::optional<bool>());
    }

    // A server that is gone: showing fails quietly.
    void showWithoutServerFailsQuietly()
    {
        initializeService();
        server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
        // There is no server left to ask, so the test passes when the call comes to its end
        // without hanging or throwing.
        runTask(service().showNewMessage("A", "one", "c1", "k1"));
    }

    void enableNotifications_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<bool>("paneOpens");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("panesAsked");
        // The three rows follow the steps taken. With a server the permission reads true and no
        // pane is asked for. Without one it is unknown: a pane that opens takes one request, and
        // one that doesn't leads to a second request before the failure notice.
        QTest::newRow("enabled") << true << true << "[notification_access_enabled]" << 4000 << 0;
        QTest::newRow("unknown, pane opens") << false << true << "[notification_settings_opened]" << 7000 << 1;
        QTest::newRow("unknown, no pane")
            << false << false << "Exception: Unable to open notification settings automatically." << 8000 << 2;
    }
    void enableNotifications()
    {
        QFETCH(bool, serverUp);
        QFETCH(bool, paneOpens);
        QFETCH(QString, notice);
        QFETCH(int, durationMs);
        QFETCH(int, panesAsked);
        if (!serverUp) {
            server.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
        }
        LauncherScope scope;
        // Sets whether the launcher reports the notification pane as opened; its asked list then
        // counts the attempts.
        scope.launcher->opens[SettingsPane::Notifications] = paneOpens;
        QObject owner;
        RecordingNotices notices;
        // The text function puts the key in brackets, so a notice such as
        // "[notification_settings_opened]" shows which key was looked up, while the exception's
        // text comes without them.
        SystemAccessActions::Workspace workspace{
            &owner, &notices, {}, [](const QString &key) { return "[" + key + "]"; }};
        runTask(SystemAccessActions::enableNotifications(workspace));
        QCOMPARE(notices.shown.size(), 1);
        QCOMPARE(notices.shown[0].text, notice);
        QCOMPARE(notices.shown[0].durationMs, durationMs);
        QVERIFY(!notices.shown[0].action);
        QCOMPARE(scope.launcher->asked.size(), panesAsked);
    }
};

PARLOHAUS_TEST(LocalNotificationServiceTest)
#include "LocalNotificationServiceTest.moc"
