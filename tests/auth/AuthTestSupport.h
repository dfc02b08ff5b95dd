/*
 * Gives the auth tests their common parts: a scripted AuthApi, a ready-made session, and a fixture
 * with a preferences file, a memory keychain and makers for stores and controllers. The keychain
 * stays the same object across reopen(), while settings and preferences are built anew over the
 * same path. Stores are given a raw pointer to the current preferences, so one made before a
 * reopen() must not be used after it.
 */
#pragma once

#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthSessionStore.h"
#include "auth/SecretStore.h"
#include "core/AppPreferences.h"

#include <QSettings>
#include <QTemporaryDir>

#include <QCoroTimer>

#include <chrono>
#include <functional>
#include <memory>

// A scripted auth service: each operation waits a moment (so a second call
// can arrive while one runs) and then answers from its script, which may throw.
class FakeAuthApi : public AuthApi
{
public:
    // A test sets the functions its calls will reach. One left empty throws
    // std::bad_function_call, which surfaces where the task is awaited.
    std::function<SignInResult(const QString &, const QString &)> onSignIn;
    std::function<AuthSession(const QString &, const QString &)> onVerify;
    std::function<AuthSession(const QString &)> onFetch;
    std::function<AuthSession()> onSignUp;
    int signInCalls = 0;
    int fetchCalls = 0;
    QString lastIdentifier;
    QString lastPassword;
    QString lastCode;
    int delayMs = 5;

    QCoro::Task<SignInResult> signIn(QString identifier, QString password) override
    {
        // Counted and recorded before the wait, so a test can see that the call was made while its
        // answer is still due.
        ++signInCalls;
        lastIdentifier = identifier;
        lastPassword = password;
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        co_return onSignIn(identifier, password);
    }
    QCoro::Task<AuthSession> verifyTwoFactor(QString code, QString userId) override
    {
        lastCode = code;
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        co_return onVerify(code, userId);
    }
    QCoro::Task<AuthSession> fetchAuthState(QString token) override
    {
        ++fetchCalls;
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        // Puts the requested token on the scripted session, so onFetch need not set it. The other
        // operations return their script's session as it is.
        co_return onFetch(token).withToken(token);
    }
    QCoro::Task<AuthSession> signUp(QString, QString, QString, QString, QString, QString, QString) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        co_return onSignUp();
    }
};

inline AuthSession sampleSession(
    const QString &token, const QString &userId = QStringLiteral("1001"), const QString &name = QStringLiteral("ada"))
{
    AuthSession session;
    session.token = token;
    session.user.userId = userId;
    session.user.userName = name;
    session.user.userEmail = name + QStringLiteral("@parlohaus.test");
    session.authState.activated = true;
    session.authState.nextStep = AuthNextStep::home;
    session.nextStep = AuthNextStep::home;
    return session;
}

// A preferences file in a temporary directory, a memory keychain, and
// controllers made over them (a new controller stands for a new start).
struct AuthFixture
{
    // The order of the members matters, as they are destroyed in reverse: preferences go before
    // the settings they were given, and the settings before the directory that holds their file.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<AppPreferences> preferences;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();

    AuthFixture() { reopen(); }

    QString path() const { return dir.filePath(QStringLiteral("prefs.conf")); }

    // Opens the file again, as the next start of the program does.
    void reopen()
    {
        // The preferences were given a raw pointer to the settings, so they go first, before the
        // assignment below destroys the old settings.
        preferences.reset();
        settings = std::make_unique<QSettings>(path(), QSettings::IniFormat);
        preferences = std::make_unique<AppPreferences>(settings.get());
    }

    AuthSessionStore *newStore() { return new AuthSessionStore(preferences.get(), secrets); }

    AuthController *newController(AuthApi *api, QObject *parent = nullptr)
    {
        return new AuthController(api, newStore(), parent);
    }

    // Reads what is on disk, so values still pending in the settings are missing until sync() is
    // called.
    QByteArray fileBytes() const
    {
        QFile file(path());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};
