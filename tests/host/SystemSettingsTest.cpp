/*
 * Runs the settings openers and the access actions against three scripted parts: a launcher that
 * decides which panes open, a host handler that answers permission calls, and a recorder for
 * notices. An action asks the host first, then opens a pane if access is not granted, and reports
 * the outcome as a notice. Notices and the reload count are members shared by the tests, so init
 * resets them, while LauncherScope and cleanup undo the global launcher and handler.
 */
#include "core/SystemSettings.h"
#include "TestDoubles.h"
#include "core/DesktopChannels.h"
#include "core/MethodChannel.h"
#include "core/SystemAccessActions.h"
#include "support/TestSupport.h"

namespace {

// Runs the task to its end and turns a thrown exception into its text. An empty result means
// success, so one comparison covers both outcomes.
QString failureText(QCoro::Task<void> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The host answers every permission method with one fixed word (an empty
// word: no handler at all).
void hostAnswers(const QString &word)
{
    // Removing the handler makes later calls end as MissingHandler, which is how the tests stand
    // for a host without permission support.
    if (word.isEmpty()) {
        MethodChannel(DesktopChannels::permissions).setMethodCallHandler({});
        return;
    }
    MethodChannel(DesktopChannels::permissions)
        .setMethodCallHandler(
            [word](const MethodCall &, MethodChannel::Reply reply) { reply(MethodResult::success(word)); });
}

} // namespace

Q_DECLARE_METATYPE(SettingsPane)

// The settings pane openers and the workspace's camera, microphone and sound
// actions with their notices.
class SystemSettingsTest : public QObject
{
    Q_OBJECT

    QObject owner;
    RecordingNotices notices;
    int reloads = 0;

    // Builds a workspace whose parts report back to this object. The translator puts the key in
    // brackets, so an expected text such as [camera_access_granted] shows which key was looked up,
    // while a plain text shows that no translation took place.
    SystemAccessActions::Workspace workspace()
    {
        return {&owner, &notices,
            [this]() -> QCoro::Task<void> {
                // Counts the reload and finishes at once. The co_return is what makes this lambda
                // a coroutine, as its return type requires.
                ++reloads;
                co_return;
            },
            [](const QString &key) { return "[" + key + "]"; }};
    }

private slots:
    void init()
    {
        notices.shown.clear();
        reloads = 0;
    }
    // An empty word removes the host handler, so the next test or data row starts without one.
    void cleanup() { hostAnswers({}); }

    void soundPane()
    {
        LauncherScope scope;
        scope.launcher->opens[SettingsPane::Sound] = true;
        QCOMPARE(failureText(SystemSettings::openSoundSettings()), QString());
        // Success is silent here: the pane opens and no notice is shown, unlike the camera and
        // microphone actions, which report an opened pane.
        runTask(SystemAccessActions::openSoundSettings(workspace()));
        QVERIFY(notices.shown.isEmpty());

        scope.launcher->opens[SettingsPane::Sound] = false;
        // The same failure that the plain opener throws is caught by the action and shown as text
        // for 4000 ms, with no button to try again.
        runTask(SystemAccessActions::openSoundSettings(workspace()));
        QCOMPARE(notices.shown.size(), 1);
        QCOMPARE(notices.shown[0].text,
            QStringLiteral("Exception: Unable to open sound settings automatically on this platform."));
        QCOMPARE(notices.shown[0].durationMs, 4000);
        QVERIFY(!notices.shown[0].action);
    }

    void notificationPanes_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("failure");
        // The asked column proves the order. If the first pane opens, the fallback is never tried
        // and the count is 1; otherwise both are asked and it is 2.
        QTest::newRow("first opens") << true << false << 1 << QString();
        QTest::newRow("second opens") << false << true << 2 << QString();
        QTest::newRow("neither") << false << false << 2
                                 << "Exception: Unable to open notification settings automatically.";
    }
    void notificationPanes()
    {
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(int, asked);
        QFETCH(QString, failure);
        LauncherScope scope;
        scope.launcher->opens[SettingsPane::Notifications] = first;
        scope.launcher->opens[SettingsPane::NotificationsFallback] = second;
        QCOMPARE(failureText(SystemSettings::openNotificationSettings()), failure);
        QCOMPARE(scope.launcher->asked.size(), asked);
    }

    void grantAccess_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QString>("hostWord"); // empty: no host handler
        QTest::addColumn<bool>("paneOpens");
        QTest::addColumn<bool>("paneAsked");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("reloads");
        // Runs the same five cases for both devices, which gives ten rows with names such as
        // "camera granted".
        for (const bool camera : {true, false}) {
            const QString device = camera ? "camera" : "microphone";
            const QString failure = "Exception: Unable to open " + device + " settings automatically on this platform.";
            const auto row
                = [&](const char *name) -> QTestData & { return QTest::addRow("%s %s", qPrintable(device), name); };
            // Granted access needs no pane: the launcher is not asked, the workspace reloads once
            // and the notice stays for 4000 ms.
            row("granted") << camera << "granted" << false << false << "[" + device + "_access_granted]" << 4000 << 1;
            row("denied") << camera << "denied" << true << true << "[" + device + "_settings_opened]" << 7000 << 0;
            row("restricted") << camera << "restricted" << true << true << "[" + device + "_settings_opened]" << 7000
                              << 0;
            // Without a host handler the outcome matches denied: the privacy pane opens and
            // nothing is reloaded.
            row("no host") << camera << "" << true << true << "[" + device + "_settings_opened]" << 7000 << 0;
            // A pane that fails to open puts the untranslated exception text in the notice and
            // keeps it for 8000 ms.
            row("pane fails") << camera << "denied" << false << true << failure << 8000 << 0;
        }
    }
    void grantAccess()
    {
        QFETCH(bool, camera);
        QFETCH(QString, hostWord);
        QFETCH(bool, paneOpens);
        QFETCH(bool, paneAsked);
        QFETCH(QString, notice);
        QFETCH(int, durationMs);
        QFETCH(int, reloads);
        LauncherScope scope;
        const SettingsPane pane = camera ? SettingsPane::CameraPrivacy : SettingsPane::MicrophonePrivacy;
        scope.launcher->opens[pane] = paneOpens;
        hostAnswers(hostWord);
        runTask(camera ? SystemAccessActions::grantCameraAccess(workspace())
                       : SystemAccessActions::grantMicrophoneAccess(workspace()));
        // Comparing the whole list also catches a wrong pane, such as the camera's for the
        // microphone, and a pane asked for twice.
        QCOMPARE(scope.launcher->asked, paneAsked ? QList<SettingsPane>{pane} : QList<SettingsPane>{});
        QCOMPARE(notices.shown.size(), 1);
        QCOMPARE(notices.shown[0].text, notice);
        QCOMPARE(notices.shown[0].durationMs, durationMs);
        // The fetched local hides the member of the same name, so the actual count needs this->.
        QCOMPARE(this->reloads, reloads);
        // In the table 8000 ms occurs only in the rows where the pane fails, so the duration also
        // tells whether a retry action is expected.
        QCOMPARE(notices.shown[0].action.has_value(), durationMs == 8000);
        if (notices.shown[0].action)
            QCOMPARE(notices.shown[0].action->label, QStringLiteral("[open_settings]"));
    }

    // The failure notice's action runs the same grant again.
    void openSettingsActionRunsAgain()
    {
        LauncherScope scope;
        hostAnswers(QStringLiteral("denied"));
        // No pane is listed as opening yet, so this first run fails and its notice carries the
        // action.
        runTask(SystemAccessActions::grantMicrophoneAccess(workspace()));
        QCOMPARE(notices.shown.size(), 1);
        QVERIFY(notices.shown[0].action);
        scope.launcher->opens[SettingsPane::MicrophonePrivacy] = true;
        notices.shown[0].action->run();
        // The action may finish after run() returns, so the second notice is awaited. The launcher
        // has then been asked twice: once in the failed run and once in the repeated one.
        QTRY_COMPARE(notices.shown.size(), 2);
        QCOMPARE(notices.shown[1].text, QStringLiteral("[microphone_settings_opened]"));
        QCOMPARE(scope.launcher->asked.size(), 2);
    }

    // A workspace that goes away while the host's prompt is open gets no notice.
    void workspaceGoneDuringPrompt()
    {
        LauncherScope scope;
        MethodChannel::Reply held;
        MethodChannel(DesktopChannels::permissions)
            .setMethodCallHandler([&held](const MethodCall &call, MethodChannel::Reply reply) {
                // Only the camera request is held open. Other methods are answered at once, so the
                // action can reach the request without waiting elsewhere.
                if (call.method == DesktopChannels::requestCameraPermission)
                    held = std::move(reply);
                else
                    reply(MethodResult::success(QStringLiteral("granted")));
            });
        auto gone = std::make_unique<QObject>();
        SystemAccessActions::Workspace target = workspace();
        // Replaces the member owner with one the test can destroy early, while the notices and the
        // reload callback stay valid for the checks.
        target.owner = gone.get();
        bool done = false;
        const auto body = [&]() -> QCoro::Task<void> {
            co_await SystemAccessActions::grantCameraAccess(target);
            done = true;
        };
        // Started without runTask, which would block until the action ends, and it cannot end
        // before the held reply is given. The task starts running at once, and body must outlive
        // it because the coroutine reads its captures from there.
        auto running = body();
        QTRY_VERIFY(held != nullptr);
        // The owner has to go before the answer. Granted would otherwise show a notice and reload,
        // so the empty checks below would mean nothing with a denied answer.
        gone.reset();
        held(MethodResult::success(QStringLiteral("granted")));
        // Waits for the action to finish; checking sooner could pass just because it had not yet
        // got that far.
        QTRY_VERIFY(done);
        QVERIFY(notices.shown.isEmpty());
        QCOMPARE(reloads, 0);
    }
};

PARLOHAUS_TEST(SystemSettingsTest)
#include "SystemSettingsTest.moc"
