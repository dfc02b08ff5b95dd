/*
 * Runs an AppRootState from start() until its finished signal, against a temporary preferences
 * file, a recording session controller and a handler on the window channel, and checks what each
 * stage leaves behind. Stored values have to be written before start(), because the root reads
 * them there, ahead of its first wait. The channel handler samples the root through m_state while
 * a title arrives, so the tests can check order as well as results. The logger switch, the current
 * language and the API configuration are shared by the whole process, so cleanup() puts them back.
 * Tests that depend on particular server answers are skipped when no devserver configuration is
 * installed.
 */
#include "core/AppRootState.h"
#include "core/ApiConfig.h"
#include "core/ApiLogger.h"
#include "core/AppSettingsCache.h"
#include "core/MethodChannel.h"
#include "core/WindowTitle.h"
#include "support/TestSupport.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoroSignal>

namespace {

// What the window channel received, and what the root showed at that time.
struct TitleCall
{
    QString title;
    // Sampled when the title arrives, not when the test compares. A title sent before the root was
    // ready stays recorded as false, even if the root becomes ready a moment later.
    bool ready = false;
    QString languageCode;
};

// A session controller that records the root's state when asked to restore.
class RecordingController : public SessionController
{
public:
    using SessionController::SessionController;

    AuthStatus status() const override { return m_status; }
    // The hook runs first, so it sees the root as it was before the session check had any result.
    // Nothing is awaited here, so the whole body runs inside the call.
    QCoro::Task<void> restoreSession() override
    {
        restoreCalls += 1;
        if (onRestore)
            onRestore();
        // Set before changed() goes out, so a slot that reads status() sees signedOut and not the
        // old checking value.
        m_status = AuthStatus::signedOut;
        emit changed();
        co_return;
    }

    std::function<void()> onRestore;
    int restoreCalls = 0;

private:
    // With checking, screenFor() gives Splash even for a ready root, so the splash screen stays
    // until restoreSession() has run.
    AuthStatus m_status = AuthStatus::checking;
};

// Looks at the flag before waiting, because a signal that was emitted earlier is not delivered
// again and the wait would run into the time limit. The constant true gives the QVERIFY around
// runTask() a value to test.
QCoro::Task<bool> finishedOf(AppRootState *state)
{
    if (!state->isFinished())
        co_await qCoro(state, &AppRootState::finished);
    co_return true;
}

} // namespace

// Qt Test uses one object for all test functions and data rows, so the members and the temporary
// directory outlive a single test. init() and cleanup() give each row a fresh start.
class AppRootStateTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<TitleCall> m_titles;
    AppRootState *m_state = nullptr;
    // Filled by the factory lambda when the root asks for its controller, so it is null until
    // then. The parent passed to the factory owns the object; cleanup() only clears the pointer.
    RecordingController *m_controller = nullptr;
    bool m_devserver = false;

    QString storePath() const { return m_dir.filePath(QStringLiteral("prefs.conf")); }

    // The local QSettings writes its changes to the file when it is destroyed at the end of the
    // call, so the value is on disk before the root opens its own store.
    void store(const QString &key, const QVariant &value)
    {
        QSettings settings(storePath(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    // Writes through AppSettingsCache, so the entry has the form that the same class reads back.
    // Fields other than the name keep their default values.
    void storeCachedName(const QString &name)
    {
        QSettings settings(storePath(), QSettings::IniFormat);
        AppSettings cached;
        cached.appName = name;
        AppSettingsCache(&settings).write(cached);
    }

    // Only prepares the root; nothing runs until start(). The store opener and the controller
    // factory must be in place by then, since start() uses both before it returns. The root is
    // kept in m_state so that the channel handler can look at it and cleanup() can delete it.
    AppRootState *makeState(int settingsTimeoutMs = AppRootState::defaultSettingsTimeoutMs)
    {
        m_state = new AppRootState(this);
        const QString path = storePath();
        // The path is captured by value, so the opener does not depend on the local variable. The
        // INI format matches store() and storeCachedName(); another format would read a different
        // store.
        m_state->setStoreOpener([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
        m_state->setSessionControllerFactory([this](AppPreferences *, QObject *parent) {
            m_controller = new RecordingController(parent);
            return m_controller;
        });
        m_state->setSettingsTimeoutMs(settingsTimeoutMs);
        return m_state;
    }

    void runToEnd(AppRootState *state, int timeoutMs = 15000)
    {
        state->start();
        QVERIFY(runTask(finishedOf(state), timeoutMs));
    }

private slots:
    void initTestCase() { m_devserver = DevServer::installConfig(); }

    // Runs before each data row. Removing the file keeps a theme or language stored by one row
    // from reaching the next.
    void init()
    {
        QFile::remove(storePath());
        m_titles.clear();
        // The handler is registered under the channel name and not tied to this temporary object,
        // which is why cleanup() can remove it through another MethodChannel of the same name.
        MethodChannel(QStringLiteral("kovrat.desktop/window"))
            .setMethodCallHandler([this](const MethodCall &call, auto reply) {
                TitleCall record;
                record.title = call.arguments.toMap().value(QStringLiteral("title")).toString();
                // m_state is read at call time because the handler is installed before
                // makeState(). It stays null in windowTitleRules(), where the record then holds
                // false and an empty language.
                record.ready = m_state && m_state->ready();
                record.languageCode = m_state ? m_state->languageCode() : QString();
                m_titles.append(record);
                reply(MethodResult::success());
            });
        if (m_devserver)
            DevServer::control(QStringLiteral("reset"));
    }

    void cleanup()
    {
        delete m_state;
        m_state = nullptr;
        m_controller = nullptr;
        MethodChannel(QStringLiteral("kovrat.desktop/window")).setMethodCallHandler({});
        ApiLogger::setEnabled(false);
        CurrentLanguage::set(QStringLiteral("en"));
        // Some tests clear the runtime configuration and the "server down" row replaces it, so it
        // is installed again for the next test.
        if (m_devserver)
            DevServer::installConfig();
    }

    void firstStartRunsInOrder()
    {
        if (!m_devserver)
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        LogCapture capture;
        AppRootState *state = makeState();
        QCOMPARE(state->screen(), AppRootState::Screen::Splash);

        // The hook only copies values into these locals. A QCOMPARE inside the lambda would return
        // from the lambda alone, so the comparisons wait until the run has ended.
        QList<TitleCall> titlesAtRestore;
        QString nameAtRestore;
        state->start();
        // Everything before the first wait happened at once: ready, still checking.
        QVERIFY(state->ready());
        QCOMPARE(state->screen(), AppRootState::Screen::Splash);
        // Setting the hook after start() is still in time: start() has created the controller, but
        // restoreSession() comes only after the settings fetch, which needs the event loop.
        m_controller->onRestore = [&] {
            titlesAtRestore = m_titles;
            nameAtRestore = state->appName();
        };
        QVERIFY(runTask(finishedOf(state)));

        // The cached (built-in) name first, then the server's, both before the session check.
        QCOMPARE(titlesAtRestore.size(), 2);
        QCOMPARE(titlesAtRestore[0].title, QStringLiteral("Kovrat Chat"));
        QVERIFY(titlesAtRestore[0].ready);
        QCOMPARE(titlesAtRestore[1].title, QStringLiteral("Parlohaus Dev"));
        QCOMPARE(nameAtRestore, QStringLiteral("Parlohaus Dev"));
        QCOMPARE(m_controller->restoreCalls, 1);
        QCOMPARE(state->screen(), AppRootState::Screen::SignIn);
        QVERIFY(state->debugLogsEnabled());
        QVERIFY(ApiLogger::enabled());
        QCOMPARE(state->appSettings().colors.primary, QColor(0x4F, 0x46, 0xE5));

        // Only the records after the server switched the logger on print.
        const QString log = capture.all();
        QVERIFY(!log.contains(QStringLiteral("bootstrap:start")));
        QVERIFY(!log.contains(QStringLiteral("bootstrap:preferences_loaded")));
        const qsizetype loaded = log.indexOf(QStringLiteral("app_settings:loaded"));
        const qsizetype finished = log.indexOf(QStringLiteral("bootstrap:finished"));
        // indexOf() gives -1 for a missing record, and any found position is greater than -1.
        // Without this check the order test below would also pass when the first record is absent.
        QVERIFY(loaded >= 0);
        QVERIFY(finished > loaded);

        // The server's settings are cached for the next start.
        QSettings settings(storePath(), QSettings::IniFormat);
        const auto cached = AppSettingsCache(&settings).read();
        QVERIFY(cached);
        QCOMPARE(cached->appName, QStringLiteral("Parlohaus Dev"));
    }

    // An invalid QVariant means that the key is not written at all. Theme names must match
    // exactly, so "DARK" falls back to "system", while language codes ignore case and accept a
    // hyphen or an underscore: "pt-BR" and "PT_br" both become "pt_BR".
    void storedChoicesApplyAtReady_data()
    {
        QTest::addColumn<QVariant>("theme");
        QTest::addColumn<QVariant>("language");
        QTest::addColumn<QString>("expectedTheme");
        QTest::addColumn<QString>("expectedLanguage");
        QTest::newRow("dark and German") << QVariant("dark") << QVariant("de") << "dark"
                                         << "de";
        QTest::newRow("light") << QVariant("light") << QVariant() << "light"
                               << "en";
        QTest::newRow("hyphenated Brazilian") << QVariant() << QVariant("pt-BR") << "system"
                                              << "pt_BR";
        QTest::newRow("capitals Brazilian") << QVariant() << QVariant("PT_br") << "system"
                                            << "pt_BR";
        QTest::newRow("unknown language") << QVariant("DARK") << QVariant("xx") << "system"
                                          << "en";
        // Two elements are needed here: a list with a single element comes back from an INI file
        // as plain text and would count as a normal value.
        QTest::newRow("wrong kinds") << QVariant(QStringList{"dark", "light"}) << QVariant(QStringList{"de", "fr"})
                                     << "system"
                                     << "en";
    }
    void storedChoicesApplyAtReady()
    {
        QFETCH(QVariant, theme);
        QFETCH(QVariant, language);
        QFETCH(QString, expectedTheme);
        QFETCH(QString, expectedLanguage);
        if (theme.isValid())
            store(QStringLiteral("theme_mode"), theme);
        if (language.isValid())
            store(QStringLiteral("language_code"), language);
        storeCachedName(QStringLiteral("Cached Name"));
        // No server configured: the fetch fails and start-up goes on.
        ApiRuntimeConfig::clear();

        AppRootState *state = makeState();
        // The checks up to the app name follow without running the event loop, so they prove that
        // the stored choices are applied inside start() itself.
        state->start();
        QVERIFY(state->ready());
        QCOMPARE(state->themeModeName(), expectedTheme);
        QCOMPARE(state->dark(), expectedTheme == QLatin1String("dark"));
        QCOMPARE(state->languageCode(), expectedLanguage);
        QCOMPARE(CurrentLanguage::code(), expectedLanguage);
        QCOMPARE(state->appName(), QStringLiteral("Cached Name"));
        QVERIFY(runTask(finishedOf(state)));
        QCOMPARE(m_titles.size(), 1);
        QCOMPARE(m_titles[0].title, QStringLiteral("Cached Name"));
        // The language was recorded together with the title, so this shows that the stored
        // language was in force before the title went out.
        QCOMPARE(m_titles[0].languageCode, expectedLanguage);
    }

    // The first four rows give a fault for the settings request, one for each way an answer can be
    // unusable. The last row has an empty fault object, which is not sent, and points the
    // configuration at a closed port instead.
    void settingsFailureKeepsCachedSettings_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("server error") << QJsonObject{{"match", "/app/settings"}, {"status", 500}} << false;
        QTest::newRow("not JSON") << QJsonObject{{"match", "/app/settings"}, {"status", 200}, {"raw", "<html>"}}
                                  << false;
        QTest::newRow("settings not an object") << QJsonObject{{"match", "/app/settings"}, {"status", 200},
            {"body", QJsonObject{{"data", QJsonObject{{"settings", 3}}}}}}
                                                << false;
        QTest::newRow("stalled answer") << QJsonObject{{"match", "/app/settings"}, {"stall", true}} << false;
        QTest::newRow("server down") << QJsonObject() << true;
    }
    void settingsFailureKeepsCachedSettings()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, unreachable);
        if (!m_devserver)
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        if (!fault.isEmpty())
            DevServer::control(QStringLiteral("next"), fault);
        if (unreachable) {
            // A closed loopback port stands for a stopped server.
            QJsonObject config{{"origin", "https://127.0.0.1:9"}, {"credential", "c"}, {"signatureSeed", "s"},
                {"endpoints", QJsonObject{{"appSettings", "/api-addon-parlohaus/app/settings"}}}};
            ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(config, QStringLiteral("test")));
        }
        storeCachedName(QStringLiteral("Cached Name"));
        LogCapture capture;
        // The limit of 700 ms is what ends the "stalled answer" row. It leaves ample room below
        // the 5000 ms checked after the run.
        AppRootState *state = makeState(700);
        QElapsedTimer clock;
        clock.start();
        runToEnd(state);
        // The time limit ends a stalled fetch; the session check still runs.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(m_controller->restoreCalls, 1);
        QCOMPARE(state->screen(), AppRootState::Screen::SignIn);
        QCOMPARE(state->appName(), QStringLiteral("Cached Name"));
        QVERIFY(!ApiLogger::enabled());
        // The logger stays off: only its switch records print.
        for (const QString &record : capture.records())
            QVERIFY2(record.startsWith(QLatin1String("[API LOGGER]")), qPrintable(record));
        QCOMPARE(m_titles.size(), 1);
        QCOMPARE(m_titles[0].title, QStringLiteral("Cached Name"));
        QSettings settings(storePath(), QSettings::IniFormat);
        // A failed fetch must not write default settings over the stored copy, or the next start
        // would lose the cached name.
        QCOMPARE(AppSettingsCache(&settings).read()->appName, QStringLiteral("Cached Name"));
    }

    void themeAndLanguageChangesAreStored()
    {
        ApiRuntimeConfig::clear();
        AppRootState *state = makeState();
        runToEnd(state);
        // Created after the run has ended, so the count starts at zero and covers only the changes
        // made below.
        QSignalSpy rebuilt(state, &AppRootState::rebuilt);
        state->changeThemeMode(QStringLiteral("dark"));
        QCOMPARE(rebuilt.size(), 1);
        QVERIFY(state->dark());
        // An unknown mode is dropped without a rebuild. The count is checked after the language
        // change: dark gives 1, purple adds nothing and Arabic makes it 2.
        state->changeThemeMode(QStringLiteral("purple"));
        QVERIFY(state->dark());
        state->changeLanguage(QStringLiteral("ar"));
        QCOMPARE(rebuilt.size(), 2);
        QCOMPARE(state->languageCode(), QStringLiteral("ar"));
        QCOMPARE(CurrentLanguage::code(), QStringLiteral("ar"));
        QSettings settings(storePath(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("theme_mode")).toString(), QStringLiteral("dark"));
        QCOMPARE(settings.value(QStringLiteral("language_code")).toString(), QStringLiteral("ar"));
    }

    // A notice of the session controller shows over any screen, for a while.
    void showsTheControllersNoticeForAWhile()
    {
        // With a limit of 1 ms the settings fetch ends almost at once, so the test does not depend
        // on a server being there.
        AppRootState *state = makeState(1);
        state->setNoticeDurationMs(50);
        runToEnd(state);
        QSignalSpy changes(state, &AppRootState::noticeChanged);
        emit m_controller->noticeRequested(QStringLiteral("Not remembered."));
        // The notice is compared before the event loop runs again, so the 50 ms timer cannot have
        // cleared it yet.
        QCOMPARE(state->notice(), QStringLiteral("Not remembered."));
        QTRY_COMPARE(state->notice(), QString());
        // One change for showing the notice and one for clearing it.
        QCOMPARE(changes.count(), 2);
    }

    // The "not ready" row pairs false with authenticated to show that readiness is decided first:
    // even a signed-in user sees the splash screen until the root is ready. Signed out, signing in
    // and two factor share one screen.
    void screenForStatus_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("screen");
        using S = AppRootState::Screen;
        QTest::newRow("not ready") << false << int(AuthStatus::authenticated) << int(S::Splash);
        QTest::newRow("checking") << true << int(AuthStatus::checking) << int(S::Splash);
        QTest::newRow("signed out") << true << int(AuthStatus::signedOut) << int(S::SignIn);
        QTest::newRow("signing in") << true << int(AuthStatus::signingIn) << int(S::SignIn);
        QTest::newRow("two factor") << true << int(AuthStatus::requiresTwoFactor) << int(S::SignIn);
        QTest::newRow("authenticated") << true << int(AuthStatus::authenticated) << int(S::Home);
    }
    void screenForStatus()
    {
        QFETCH(bool, ready);
        QFETCH(int, status);
        QFETCH(int, screen);
        QCOMPARE(int(AppRootState::screenFor(ready, AuthStatus(status))), screen);
    }

    // No root state is created, so setWindowTitle() is tested alone. A title of blanks sends no
    // call, and "  Site \n" arrives as "Site".
    void windowTitleRules()
    {
        runTask(setWindowTitle(QStringLiteral("   ")));
        QVERIFY(m_titles.isEmpty());
        runTask(setWindowTitle(QStringLiteral("  Site \n")));
        QCOMPARE(m_titles.size(), 1);
        QCOMPARE(m_titles[0].title, QStringLiteral("Site"));
        // A host without the channel, or one that answers with an error, is no failure.
        MethodChannel(QStringLiteral("kovrat.desktop/window")).setMethodCallHandler({});
        runTask(setWindowTitle(QStringLiteral("Site")));
        MethodChannel(QStringLiteral("kovrat.desktop/window")).setMethodCallHandler([](const MethodCall &, auto reply) {
            reply(MethodResult::error(QStringLiteral("bad_args"), QStringLiteral("no")));
        });
        runTask(setWindowTitle(QStringLiteral("Site")));
    }
};

PARLOHAUS_TEST(AppRootStateTest)

#include "AppRootStateTest.moc"
