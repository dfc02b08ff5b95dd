#pragma once

#include "auth/AuthSession.h"
#include "auth/ConnectedAccounts.h"
#include "core/SessionController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppPreferences;
class AuthApi;
class AuthSessionStore;
class GoogleSignInFlow;

// The one session controller: the session status, the current session, a
// pending two-factor challenge and the last error text, and every change of
// the session (restore at start, password sign-in, two-factor verification,
// sign-up, sign-out). No operation throws: each ends in a status and an
// error text, notifies with changed(), and returns whether it succeeded.
class AuthController : public SessionController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The session controller is made by the program.")

    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool twoFactorPending READ twoFactorPending NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed)
    Q_PROPERTY(bool rememberSession READ rememberSession NOTIFY changed)
    Q_PROPERTY(bool googleRunning READ googleRunning NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)

public:
    // The fallback texts of unexpected failures.
    static inline const QString restoreFailedText = QStringLiteral("Unable to restore the saved session.");
    static inline const QString signInFailedText = QStringLiteral("Unable to complete sign in right now.");
    static inline const QString verifyFailedText = QStringLiteral("Unable to verify the two-factor code.");
    static inline const QString signUpFailedText = QStringLiteral("Unable to create your account right now.");
    // The notice after a remembered sign-in whose token the keychain did not keep.
    static inline const QString notRememberedText = QStringLiteral(
        "You are signed in, but this computer could not remember it: the system keychain did not keep your "
        "sign-in. You will be asked to sign in again next time.");
    // Connected accounts: no session, and the fallbacks of unexpected failures.
    static inline const QString missingTokenText = QStringLiteral("Missing session token. Please sign in again.");
    static inline const QString loadAccountsFailedText = QStringLiteral("Unable to load connected accounts.");
    static inline const QString connectAccountFailedText = QStringLiteral("Unable to connect this account.");
    static inline const QString revokeFailedText = QStringLiteral("Unable to revoke this account connection.");
    static inline const QString removeAccountFailedText = QStringLiteral("Unable to remove this account.");
    static inline const QString switchFailedText = QStringLiteral("Unable to switch to this account.");

    // Takes the service and the session store as children.
    AuthController(AuthApi *api, AuthSessionStore *store, QObject *parent = nullptr);
    ~AuthController() override;

    // The program's controller: the site's auth service and the system keychain.
    static AuthController *create(AppPreferences *preferences, QObject *parent);

    AuthStatus status() const override { return m_status; }
    const std::optional<AuthSession> &session() const { return m_session; }
    const std::optional<TwoFactorChallenge> &pendingTwoFactor() const { return m_pendingTwoFactor; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool rememberSession() const { return m_rememberSession; }
    // A Google sign-in attempt is running.
    bool googleRunning() const { return m_googleFlow != nullptr; }
    // The running Google sign-in attempt; none while no attempt runs.
    const std::shared_ptr<GoogleSignInFlow> &googleFlow() const { return m_googleFlow; }

    bool busy() const { return m_status == AuthStatus::checking || m_status == AuthStatus::signingIn; }
    bool twoFactorPending() const { return m_pendingTwoFactor.has_value(); }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    QString userName() const { return m_session ? m_session->user.userName : QString(); }

    AuthApi *api() const { return m_api; }
    AuthSessionStore *store() const { return m_store; }

    QCoro::Task<void> restoreSession() override;
    QCoro::Task<bool> signIn(QString identifier, QString password, bool remember);
    QCoro::Task<bool> verifyTwoFactor(QString code);
    QCoro::Task<bool> signUp(QString username, QString email, QString firstName, QString lastName, QString password,
        QString gender, QString phone, bool remember);
    QCoro::Task<void> signOut();
    void cancelTwoFactor();
    // Google sign-in through the system browser (refused while checking or
    // signing in); true only when it ended authenticated.
    QCoro::Task<bool> signInWithGoogle(bool remember);
    // Ends a running attempt at once (signed out, no error); the site is
    // told in the background.
    void cancelGoogleSignIn();
    void clearError();

    // Stores (remember on) or forgets (remember off) the session. False when
    // the member asked to be remembered and the keychain did not keep the token.
    QCoro::Task<bool> persistSession(AuthSession session);

    // Pass straight to the service; failures reach the caller.
    QCoro::Task<QString> requestPasswordReset(QString email);
    QCoro::Task<QString> confirmResetCode(QString email, QString resetKey);
    QCoro::Task<QString> resetPassword(QString email, QString resetKey, QString password, QString confirm);

    // Connected accounts, for the signed-in session. Each answers with the
    // accounts as they now stand, or none (or false) with the error text set
    // and listeners notified. Without a session nothing is sent. An answer
    // for a session that has ended or changed meanwhile is dropped.
    QCoro::Task<std::optional<ConnectedAccounts>> loadConnectedAccounts();
    QCoro::Task<std::optional<ConnectedAccounts>> connectAccount(QString identifier, QString password);
    QCoro::Task<std::optional<ConnectedAccounts>> revokeConnection();
    QCoro::Task<std::optional<ConnectedAccounts>> removeConnectedAccount(QString userId);
    // Replaces the session with the linked account's, in place: the status
    // stays authenticated, the session is stored as for a sign-in, then
    // listeners are notified. A second switch while one runs is ignored
    // (false, nothing changes), so the account first asked for wins.
    QCoro::Task<bool> switchAccount(QString userId);
    bool switchingAccount() const { return m_switchingAccount; }

    // For QML: signs out without waiting.
    Q_INVOKABLE void startSignOut();

private:
    void notify() { emit changed(); }
    // Takes over a session the site gave: stores it, then authenticated (the
    // debug record, when given, just before the notification), and the notice
    // when it could not be remembered. False when the controller went away
    // meanwhile; throws what storing throws.
    QCoro::Task<bool> adoptSession(AuthSession session, QString debugLabel = {});
    // A store step at start whose failure (the preferences refused a write)
    // only the log needs to know; false when the controller went away.
    QCoro::Task<bool> tidyStore(QCoro::Task<void> step);
    // Disposal: cancels a running Google sign-in without waiting for it.
    void disposeGoogleSignIn();
    // What a connected-accounts step captured when it started: its result
    // counts only while the same session is still the signed-in one.
    struct SessionGuard
    {
        QPointer<AuthController> self;
        QString token;
        quint64 epoch = 0;
        bool stale() const { return !self || self->m_sessionEpoch != epoch || self->sessionToken() != token; }
    };
    SessionGuard sessionGuard() { return SessionGuard{QPointer<AuthController>(this), sessionToken(), m_sessionEpoch}; }
    QString sessionToken() const { return m_session ? m_session->token : QString(); }
    // The common road of the four list calls: the token guard, the call, and
    // the error text (the refusal's message, else the fallback).
    QCoro::Task<std::optional<ConnectedAccounts>> runAccountsCall(
        std::function<QCoro::Task<ConnectedAccounts>(QString token)> call, QString fallback);
    // Stores the error of a failed connected-accounts step and notifies.
    void failAccountsStep(std::exception_ptr error, const QString &fallback);

    AuthApi *m_api;
    AuthSessionStore *m_store;
    bool m_rememberSession = true;
    AuthStatus m_status = AuthStatus::checking;
    std::optional<AuthSession> m_session;
    std::optional<TwoFactorChallenge> m_pendingTwoFactor;
    std::optional<QString> m_errorMessage;
    std::shared_ptr<GoogleSignInFlow> m_googleFlow;
    // Counts the ends of sessions (sign-out) and session replacements, so a
    // step that waited can tell that the session it ran for is gone, even
    // while a sign-out is still clearing the store.
    quint64 m_sessionEpoch = 0;
    bool m_switchingAccount = false;
};
