/*
 * Drives real main windows against a settings file in a temporary directory and talks to them
 * through the method channels, as the UI side would. Each test builds a window on that file and
 * calls setUp with installHere and a scripted backend before it checks anything. The file and the
 * channel handlers outlive a single window, so init deletes the file and cleanup removes the
 * handlers.
 */
#include "MainWindow.h"
#include "ScriptedPermissionBackend.h"
#include "core/DesktopChannels.h"
#include "core/DesktopPermissions.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Passed to setUp so that the window's handlers land in this process. The MethodChannel object is
// a temporary, since a handler is found by channel name and not through the object that installed
// it.
void installHere(const QString &channel, MethodChannel::Handler handler)
{
    MethodChannel(channel).setMethodCallHandler(std::move(handler));
}

// The arguments come by value because the coroutine may suspend, and a reference to the caller's
// temporary map could dangle by then.
QCoro::Task<MethodResult> setTitle(QVariant arguments)
{
    co_return co_await MethodChannel(DesktopChannels::window).invokeMethod(QStringLiteral("setTitle"), arguments);
}

} // namespace

// The host's main window: its frame between runs and its two channels.
class MainWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString settingsFile() const { return dir.filePath(QStringLiteral("host.ini")); }

private slots:
    void init() { QFile::remove(settingsFile()); }
    void cleanup()
    {
        MethodChannel(DesktopChannels::permissions).setMethodCallHandler({});
        MethodChannel(DesktopChannels::window).setMethodCallHandler({});
    }

    void firstRunUsesInitialSize()
    {
        MainWindow window(settingsFile());
        window.setUp(installHere, std::make_shared<ScriptedPermissionBackend>());
        QCOMPARE(window.size(), MainWindow::initialSize);
        QVERIFY(!window.savedFrame());
    }

    void keepsItsFrameBetweenRuns()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // An offset of (20, 30) keeps the top left corner inside the available area, so the second
        // run has no reason to reject the frame.
        const QRect frame(available.topLeft() + QPoint(20, 30), QSize(1000, 700));
        {
            MainWindow window(settingsFile());
            window.setUp(installHere, std::make_shared<ScriptedPermissionBackend>());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(frame.size());
            window.setFramePosition(frame.topLeft());
            // A resize may take effect only after the window system answers, so the check retries
            // instead of comparing once.
            QTRY_COMPARE(window.size(), frame.size());
            window.close();
        }
        // The first window is closed and destroyed by now, so the size and position can only come
        // from the file. This one is never shown: the frame is in place once setUp returns.
        MainWindow again(settingsFile());
        again.setUp(installHere, std::make_shared<ScriptedPermissionBackend>());
        QCOMPARE(again.size(), frame.size());
        QCOMPARE(again.framePosition(), frame.topLeft());
    }

    // A frame on a screen that is no longer there is not restored.
    void ignoresFrameOffScreen()
    {
        {
            // The inner scope matters: destroying QSettings writes pending values to disk before
            // the window reads the file.
            QSettings settings(settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("host/windowFrame"), QRect(-50000, -50000, 1000, 700));
        }
        MainWindow window(settingsFile());
        window.setUp(installHere, std::make_shared<ScriptedPermissionBackend>());
        QCOMPARE(window.size(), MainWindow::initialSize);
        QVERIFY(QGuiApplication::primaryScreen()->availableVirtualGeometry().intersects(window.frameGeometry()));
    }

    // The set-up installs both channels: the UI side's calls reach this window.
    void setUpInstallsBothChannels()
    {
        auto window = std::make_unique<MainWindow>(settingsFile());
        auto backend = std::make_shared<ScriptedPermissionBackend>();
        backend->microphoneStatus = AuthorizationStatus::Denied;
        window->setUp(installHere, backend);

        // The padded title shows that the handler trims it: the spaces at both ends are gone in
        // the check below, the inner one stays.
        const MethodResult result
            = runTask(setTitle(QVariantMap{{QStringLiteral("title"), QStringLiteral(" Kovrat Parlohaus ")}}));
        QVERIFY(result.isSuccess());
        QCOMPARE(window->title(), QStringLiteral("Kovrat Parlohaus"));
        QCOMPARE(runTask(DesktopPermissions::microphoneStatus()), DesktopMicrophonePermissionStatus::Denied);

        window.reset(); // the window handler holds it weakly
        // The handler is still installed after the window is gone, so the call succeeds without a
        // window instead of ending as MissingHandler.
        QVERIFY(runTask(setTitle(QVariantMap{{QStringLiteral("title"), QStringLiteral("T")}})).isSuccess());
    }
};

PARLOHAUS_TEST(MainWindowTest)
#include "MainWindowTest.moc"
