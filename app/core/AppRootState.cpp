/*
 * Runs start-up as one coroutine: it opens the store, makes the controller, applies the stored
 * choices, then awaits the server settings and the session restore. A change of theme mode,
 * language, settings or session status goes through rebuild(), which builds the themes and emits
 * rebuilt. The screen is not stored but worked out from m_ready and the controller's status
 * whenever it is read. The coroutines can outlive this object, so they hold a QPointer to it and
 * test that after an await before they touch members again.
 */
#include "core/AppRootState.h"

#include "core/ApiLogger.h"
#include "core/AppException.h"
#include "core/AppPreferences.h"
#include "core/AppSettingsCache.h"
#include "core/AppSettingsClient.h"
#include "core/AppTheme.h"
#include "core/DetachedTask.h"
#include "core/SystemColorScheme.h"
#include "core/WindowTitle.h"
#include "i18n/AppTranslations.h"

#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QTimer>

namespace {

// Gives the screen's own QML file when it is built into the resources, else the placeholder. QFile
// needs the ":/" form and QML the "qrc:/" form of the same path, so "qrc" is put in front only for
// the result.
QUrl screenUrl(const QString &folder, const QString &view, const QString &placeholder)
{
    const QString path = QStringLiteral(":/qt/qml/Parlohaus/%1/%2.qml").arg(folder, view);
    if (QFile::exists(path))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Core/%1.qml").arg(placeholder));
}

} // namespace

AppRootState::AppRootState(QObject *parent)
    : QObject(parent),
      m_openStore([] { return std::make_unique<QSettings>(); }),
      m_controllerFactory([](AppPreferences *, QObject *owner) -> SessionController * {
          return new SignedOutSessionController(owner);
      }),
      m_signInSource(
          screenUrl(QStringLiteral("Auth"), QStringLiteral("AuthScreen"), QStringLiteral("SignInPlaceholder"))),
      m_homeSource(
          screenUrl(QStringLiteral("Workspace"), QStringLiteral("HomeShell"), QStringLiteral("HomePlaceholder"))),
      m_systemScheme(new SystemColorScheme(this)),
      m_noticeTimer(new QTimer(this))
{
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(noticeDurationMs);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] { showNotice(QString()); });
    // An explicit light or dark choice does not depend on the system scheme, so only the system
    // mode needs a rebuild here.
    connect(m_systemScheme, &SystemColorScheme::darkChanged, this, [this] {
        if (m_themeMode == ThemeMode::system)
            rebuild();
    });
    rebuild();
}

AppRootState::~AppRootState()
{
    // The controller is a child and goes with this object; only its
    // notifications have to stop first.
    if (m_ready && m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
}

void AppRootState::showNotice(const QString &text)
{
    // The same text again emits nothing, which also makes clearing an already empty notice silent.
    if (m_notice == text)
        return;
    m_notice = text;
    emit noticeChanged();
}

void AppRootState::setNoticeDurationMs(int ms)
{
    m_noticeTimer->setInterval(ms);
}

void AppRootState::setScreenSources(const QUrl &signIn, const QUrl &home)
{
    m_signInSource = signIn;
    m_homeSource = home;
    emit rebuilt();
}

void AppRootState::start()
{
    // A second bootstrap would throw on the store that is already open, so repeated calls stop
    // here.
    if (m_started)
        return;
    m_started = true;
    startDetached(bootstrap(), QStringLiteral("bootstrap"));
}

QCoro::Task<void> AppRootState::bootstrap()
{
    // Becomes null when the root is destroyed during an await; the coroutine then has to leave
    // without using a member.
    QPointer<AppRootState> self(this);

    // 1. Logging stays off until the server's settings say otherwise.
    ApiLogger::setEnabled(false);
    logAppDebug(QStringLiteral("bootstrap:start"));

    // 2. The key-value store and the typed views of it.
    if (m_store)
        throw StateError(QStringLiteral("The preferences store is already open."));
    m_store = m_openStore();
    // Both views borrow the store's raw pointer. m_store is declared before them, so it is
    // destroyed after them.
    m_preferences = std::make_unique<AppPreferences>(m_store.get());
    m_settingsCache = std::make_unique<AppSettingsCache>(m_store.get());

    // 3. The session controller (status checking).
    if (m_controller)
        throw StateError(QStringLiteral("The session controller is already set."));
    m_controller = m_controllerFactory(m_preferences.get(), this);
    // Connected before the session is restored, so status changes during the restore already reach
    // rebuild().
    connect(m_controller, &SessionController::changed, this, &AppRootState::onAuthChanged);
    connect(m_controller, &SessionController::noticeRequested, this, [this](const QString &text) {
        showNotice(text);
        // Starting a running timer begins its interval again: with 8000 ms, a second notice after
        // 5 s clears at 13 s. The restart happens even when the text is unchanged.
        m_noticeTimer->start();
    });

    // 4.-6. The stored choices; a value of the wrong kind reads as absent.
    const std::optional<QString> savedTheme = m_preferences->themeMode();
    const std::optional<QString> savedLanguage = m_preferences->languageCode();
    const std::optional<AppSettings> cached = m_settingsCache->read();
    // An absent or unrecognised value gives no mode, and the one already in m_themeMode stays in
    // force.
    const std::optional<ThemeMode> mode = themeModeFromText(savedTheme);
    const AppLanguage language = AppTranslations::languageForCode(savedLanguage);
    CurrentLanguage::set(language.code);

    // 7. One rebuild with everything the store gave.
    if (mode)
        m_themeMode = *mode;
    m_language = language.locale;
    if (cached)
        m_appSettings = *cached;
    // Set before the rebuild so that its notification already reports ready. This alone does not
    // leave the splash screen: a controller still in the checking state keeps it up.
    m_ready = true;
    rebuild();

    // 8.
    logAppDebug(QStringLiteral("bootstrap:preferences_loaded"),
        QJsonObject{
            {QStringLiteral("savedThemeMode"), savedTheme ? QJsonValue(*savedTheme) : QJsonValue()},
            {QStringLiteral("savedLanguageCode"), savedLanguage ? QJsonValue(*savedLanguage) : QJsonValue()},
            {QStringLiteral("cachedSettings"), cached.has_value()},
            {QStringLiteral("debugLogsEnabled"), m_debugLogsEnabled},
        });

    // 9. Every view looks its texts up again.
    switchUiLocale(language.locale);

    // 10. The title from the cached (or built-in) name.
    co_await setWindowTitle(m_appSettings.appName);
    if (!self)
        co_return;

    // 11. The server's settings; failures are logged and start-up goes on.
    co_await loadAppSettings();
    if (!self)
        co_return;

    // 12. The stored session.
    if (m_controller) {
        // A failed restore is logged and swallowed, so start-up still reaches finished().
        try {
            co_await m_controller->restoreSession();
        } catch (...) {
            if (self)
                logAppDebug(QStringLiteral("bootstrap:restore_error"), errorText(std::current_exception()));
        }
    }
    if (!self)
        co_return;

    // 13.
    logAppDebug(QStringLiteral("bootstrap:finished"));
    // Set before the signal, so a slot that asks isFinished() gets true.
    m_finished = true;
    emit finished();
}

QCoro::Task<void> AppRootState::loadAppSettings()
{
    QPointer<AppRootState> self(this);
    try {
        // Owned by this step, so a closed root never frees it under the request.
        const auto client = std::make_unique<AppSettingsClient>(m_settingsTimeoutMs);
        const AppSettings settings = co_await client->fetch();
        // The fetch may end after the root has gone; the cache and the settings below are its
        // members.
        if (!self)
            co_return;
        m_settingsCache->write(settings);

        m_appSettings = settings;
        // Stored before the rebuild, so one notification carries both the new settings and the new
        // debug flag.
        m_debugLogsEnabled = settings.isDebugMode;
        rebuild();
        // Switched before the next log call, so that entry already falls under the server's
        // choice.
        ApiLogger::setEnabled(settings.isDebugMode);
        logAppDebug(QStringLiteral("app_settings:loaded"),
            QJsonObject{
                {QStringLiteral("appName"), settings.appName},
                {QStringLiteral("debug"), settings.isDebugMode},
                {QStringLiteral("debugLogsEnabled"), m_debugLogsEnabled},
            });
        co_await setWindowTitle(settings.appName);
    } catch (...) {
        // The handler can also run after the root was destroyed during an await, hence the check
        // before logging.
        if (self)
            logAppDebug(QStringLiteral("app_settings:error"), errorText(std::current_exception()));
    }
}

void AppRootState::changeThemeMode(const QString &text)
{
    const std::optional<ThemeMode> mode = themeModeFromText(text);
    // Unknown text changes nothing and is not saved.
    if (!mode)
        return;
    m_themeMode = *mode;
    rebuild();
    // Before bootstrap opens the store the change applies but is not saved, and a valid stored
    // mode replaces it later.
    if (!m_preferences)
        return;
    // The new mode is already showing; a failed save is only logged, so the choice still holds for
    // this run.
    try {
        m_preferences->setThemeMode(themeModeText(*mode));
    } catch (...) {
        logAppDebug(QStringLiteral("preferences:error"), errorText(std::current_exception()));
    }
}

void AppRootState::changeLanguage(const QString &localeName)
{
    // The requested locale is first mapped to a known language; the locale and the code used below
    // both come from that one entry, so they stay in step.
    const AppLanguage language = AppTranslations::languageForLocale(AppLocale::fromName(localeName));
    m_language = language.locale;
    rebuild();
    CurrentLanguage::set(language.code);
    switchUiLocale(language.locale);
    if (!m_preferences)
        return;
    try {
        m_preferences->setLanguageCode(language.code);
    } catch (...) {
        logAppDebug(QStringLiteral("preferences:error"), errorText(std::current_exception()));
    }
}

void AppRootState::rebuild()
{
    // Both brightnesses are built on every rebuild, which also makes the
    // settings' palette current.
    const AppTheme light = buildAppTheme(false, m_appSettings.colors);
    const AppTheme darkTheme = buildAppTheme(true, m_appSettings.colors);
    // Of the two themes just built, dark() selects the one to publish. It is set before rebuilt is
    // emitted, so listeners find the new theme in place.
    ThemeProvider::instance()->setTheme(dark() ? darkTheme : light);
    emit rebuilt();
}

void AppRootState::onAuthChanged()
{
    rebuild();
}

QString AppRootState::themeModeName() const
{
    return themeModeText(m_themeMode);
}

bool AppRootState::dark() const
{
    switch (m_themeMode) {
    case ThemeMode::dark:
        return true;
    case ThemeMode::light:
        return false;
    case ThemeMode::system:
        // Asked on each call and not cached, so the answer follows the system scheme.
        return m_systemScheme->isDark();
    }
    return false;
}

QString AppRootState::languageCode() const
{
    return AppTranslations::languageForLocale(m_language).code;
}

AppRootState::Screen AppRootState::screen() const
{
    // The QPointer is null before bootstrap makes the controller and after the controller is
    // destroyed; both count as checking and give the splash screen.
    return screenFor(m_ready, m_controller ? m_controller->status() : AuthStatus::checking);
}

QUrl AppRootState::screenSource() const
{
    switch (screen()) {
    case Screen::Splash:
        return QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Core/SplashView.qml"));
    case Screen::SignIn:
        return m_signInSource;
    case Screen::Home:
        return m_homeSource;
    }
    return {};
}

std::optional<AppRootState::ThemeMode> AppRootState::themeModeFromText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // The comparison is exact and case-sensitive: "dark" matches, "Dark" gives no mode.
    if (*text == QLatin1String("light"))
        return ThemeMode::light;
    if (*text == QLatin1String("dark"))
        return ThemeMode::dark;
    if (*text == QLatin1String("system"))
        return ThemeMode::system;
    return std::nullopt;
}

QString AppRootState::themeModeText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        return QStringLiteral("system");
    }
    return QString();
}

AppRootState::Screen AppRootState::screenFor(bool ready, AuthStatus status)
{
    // Readiness comes first: until the stored choices are loaded, even an authenticated status
    // shows the splash screen.
    if (!ready)
        return Screen::Splash;
    switch (status) {
    case AuthStatus::checking:
        return Screen::Splash;
    case AuthStatus::signedOut:
    // Signing in and the two-factor step share the sign-in screen, so moving between these states
    // leaves the screen source unchanged.
    case AuthStatus::signingIn:
    case AuthStatus::requiresTwoFactor:
        return Screen::SignIn;
    case AuthStatus::authenticated:
        return Screen::Home;
    }
    return Screen::Splash;
}
