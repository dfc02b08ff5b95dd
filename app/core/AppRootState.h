#pragma once

#include "core/AppSettings.h"
#include "core/SessionController.h"
#include "i18n/AppLanguage.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>

class AppPreferences;
class AppSettingsCache;
class QSettings;
class SystemColorScheme;
class QTimer;

// The state of the root view for the whole run: it owns the preferences,
// the settings cache, the session controller and the current app settings,
// runs the start-up sequence, and chooses the screen from the session status.
// Every change reaches the views as one `rebuilt` notification.
class AppRootState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root state is made by the program.")

    Q_PROPERTY(bool ready READ ready NOTIFY rebuilt)
    Q_PROPERTY(QString themeMode READ themeModeName NOTIFY rebuilt)
    Q_PROPERTY(bool dark READ dark NOTIFY rebuilt)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY rebuilt)
    Q_PROPERTY(QString localeName READ localeName NOTIFY rebuilt)
    Q_PROPERTY(AppSettings appSettings READ appSettings NOTIFY rebuilt)
    Q_PROPERTY(QString appName READ appName NOTIFY rebuilt)
    Q_PROPERTY(bool debugLogsEnabled READ debugLogsEnabled NOTIFY rebuilt)
    Q_PROPERTY(Screen screen READ screen NOTIFY rebuilt)
    Q_PROPERTY(QUrl screenSource READ screenSource NOTIFY rebuilt)
    Q_PROPERTY(SessionController *sessionController READ sessionController NOTIFY rebuilt)
    // A notice of the session controller, shown over any screen for a while.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    enum class ThemeMode { system, light, dark };
    Q_ENUM(ThemeMode)
    enum class Screen { Splash, SignIn, Home };
    Q_ENUM(Screen)

    // Creates the session controller once the preferences are open.
    using SessionControllerFactory = std::function<SessionController *(AppPreferences *preferences, QObject *parent)>;
    using StoreOpener = std::function<std::unique_ptr<QSettings>()>;

    // How long the start-up waits for the server's settings.
    static constexpr int defaultSettingsTimeoutMs = 8000;
    // How long a notice of the session controller shows.
    static constexpr int noticeDurationMs = 8000;

    explicit AppRootState(QObject *parent = nullptr);
    ~AppRootState() override;

    // Configuration, before start().
    void setStoreOpener(StoreOpener opener) { m_openStore = std::move(opener); }
    void setSessionControllerFactory(SessionControllerFactory factory) { m_controllerFactory = std::move(factory); }
    void setSettingsTimeoutMs(int ms) { m_settingsTimeoutMs = ms; }
    void setScreenSources(const QUrl &signIn, const QUrl &home);

    // Starts the bootstrap without waiting for it.
    void start();
    // The start-up sequence; finished() is emitted at its end.
    QCoro::Task<void> bootstrap();
    // Fetches, caches and applies the server settings; failures leave the
    // settings in force.
    QCoro::Task<void> loadAppSettings();

    Q_INVOKABLE void changeThemeMode(const QString &mode);
    // A locale name such as "de" or "pt_BR".
    Q_INVOKABLE void changeLanguage(const QString &localeName);

    bool ready() const { return m_ready; }
    ThemeMode themeMode() const { return m_themeMode; }
    QString themeModeName() const;
    bool dark() const;
    QString languageCode() const;
    QString localeName() const { return m_language.name(); }
    const AppSettings &appSettings() const { return m_appSettings; }
    QString appName() const { return m_appSettings.appName; }
    bool debugLogsEnabled() const { return m_debugLogsEnabled; }
    Screen screen() const;
    QUrl screenSource() const;
    SessionController *sessionController() const { return m_controller; }
    AppPreferences *preferences() const { return m_preferences.get(); }
    bool isFinished() const { return m_finished; }
    QString notice() const { return m_notice; }
    void setNoticeDurationMs(int ms);

    // The rules on their own.
    static std::optional<ThemeMode> themeModeFromText(const std::optional<QString> &text);
    static QString themeModeText(ThemeMode mode);
    static Screen screenFor(bool ready, AuthStatus status);

signals:
    void rebuilt();
    void finished();
    void noticeChanged();

private:
    void rebuild();
    void onAuthChanged();
    void showNotice(const QString &text);

    StoreOpener m_openStore;
    SessionControllerFactory m_controllerFactory;
    int m_settingsTimeoutMs = defaultSettingsTimeoutMs;
    QUrl m_signInSource;
    QUrl m_homeSource;

    ThemeMode m_themeMode = ThemeMode::system;
    AppLocale m_language{QStringLiteral("en"), QString()};
    AppSettings m_appSettings;
    bool m_debugLogsEnabled = false;
    bool m_ready = false;
    bool m_started = false;
    bool m_finished = false;

    std::unique_ptr<QSettings> m_store;
    std::unique_ptr<AppPreferences> m_preferences;
    std::unique_ptr<AppSettingsCache> m_settingsCache;
    QPointer<SessionController> m_controller;
    SystemColorScheme *m_systemScheme;
    QString m_notice;
    QTimer *m_noticeTimer;
};
