/*
 * Drives the session through its states: restore, sign-in, sign-up and verification set a status,
 * await the service or the store, then set the outcome and notify. A session from the site goes
 * through persistSession() before it counts as authenticated. The controller may be gone after an
 * await, so a QPointer taken earlier is checked before members are touched again. The message of
 * an AppException becomes the error text, while other failures get theirs from a fallback; at
 * restore only the former clears the store.
 */
#include "auth/AuthController.h"

#include "auth/AuthApi.h"
#include "auth/AuthErrorText.h"
#include "auth/AuthSessionStore.h"
#include "auth/SecretStore.h"
#include "core/ApiLogger.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "core/MediaFetcher.h"

#include <QJsonObject>
#include <QPointer>

namespace {

const QString kKeychainService = QStringLiteral("Kovrat Parlohaus");

} // namespace

AuthController::AuthController(AuthApi *api, AuthSessionStore *store, QObject *parent)
    : SessionController(parent), m_api(api), m_store(store)
{
    m_api->setParent(this);
    m_store->setParent(this);
    // With no stored preference, remember is on.
    m_rememberSession = m_store->rememberSession().value_or(true);
}

AuthController::~AuthController()
{
    disposeGoogleSignIn();
}

AuthController *AuthController::create(AppPreferences *preferences, QObject *parent)
{
    auto secrets = std::make_shared<KeychainSecretStore>(kKeychainService);
    return new AuthController(new AuthApi(), new AuthSessionStore(preferences, secrets), parent);
}

QCoro::Task<bool> AuthController::persistSession(AuthSession session)
{
    // The choice is written first, whichever way it went. With remember off, a session kept
    // earlier is cleared and the answer is true, since nothing was asked to be kept. Store
    // failures are thrown to the caller. No member is used after an await, so no QPointer is
    // needed.
    m_store->setRememberSession(m_rememberSession);
    if (!m_rememberSession) {
        co_await m_store->clearSession();
        co_return true;
    }
    const bool kept = co_await m_store->saveSession(session);
    co_return kept;
}

QCoro::Task<bool> AuthController::adoptSession(AuthSession session, QString debugLabel)
{
    QPointer<AuthController> self(this);
    // A throw here leaves session, status and challenge as they were; the caller's catch decides
    // what follows.
    const bool remembered = co_await persistSession(session);
    if (!self)
        co_return false;
    // A pending challenge goes only once the session is stored, so a failed
    // write leaves the member on the code panel to try again.
    m_pendingTwoFactor.reset();
    m_session = session;
    m_status = AuthStatus::authenticated;
    if (!debugLabel.isEmpty())
        logAppDebug(debugLabel);
    notify();
    // A listener of changed() may have deleted the controller, so it is checked again before the
    // notice. The sign-in still counts as done: the result is true even when it was not
    // remembered.
    if (self && !remembered)
        emit noticeRequested(notRememberedText);
    co_return true;
}

QCoro::Task<bool> AuthController::tidyStore(QCoro::Task<void> step)
{
    QPointer<AuthController> self(this);
    try {
        // What the step throws surfaces at this co_await and stops here, so callers only have to
        // ask whether the controller still exists.
        co_await std::move(step);
    } catch (...) {
        if (self)
            logAppDebug(QStringLiteral("auth:restore_session:clear_error"), errorText(std::current_exception()));
    }
    co_return !self.isNull();
}

QCoro::Task<void> AuthController::restoreSession()
{
    QPointer<AuthController> self(this);
    logAppDebug(QStringLiteral("auth:restore_session:start"));
    m_status = AuthStatus::checking;
    notify();

    const bool retried = co_await tidyStore(m_store->retryPendingRemoval());
    if (!retried)
        co_return;

    // With remember off the site is not asked at all: the store is cleared and the start ends
    // signed out, even when clearing fails.
    if (!m_rememberSession) {
        m_session.reset();
        m_pendingTwoFactor.reset();
        const bool cleared = co_await tidyStore(m_store->clearSession());
        if (!cleared)
            co_return;
        m_status = AuthStatus::signedOut;
        notify();
        co_return;
    }

    std::optional<AuthSession> stored;
    try {
        stored = co_await m_store->authSession();
    } catch (...) {
        // A store that cannot be read counts as an empty one: signed out, with no error text set.
        stored.reset();
    }
    if (!self)
        co_return;
    if (!stored || stored->token.isEmpty()) {
        logAppDebug(QStringLiteral("auth:restore_session:no_saved_session"));
        m_session.reset();
        m_status = AuthStatus::signedOut;
        notify();
        co_return;
    }

    const QString token = stored->token;
    // Carries the refusal out of the try block, because clearing the store needs a co_await and
    // C++ forbids one inside a catch handler.
    std::optional<QString> refusal;
    try {
        const AuthSession checked = co_await m_api->fetchAuthState(token);
        if (!self)
            co_return;
        const AuthSession session = checked.withToken(token);
        // The result is ignored: a keychain that did not keep the token brings no notice here,
        // unlike in adoptSession().
        co_await persistSession(session);
        if (!self)
            co_return;
        m_session = session;
        m_status = AuthStatus::authenticated;
        m_errorMessage.reset();
        logAppDebug(QStringLiteral("auth:restore_session:success"));
        notify();
        co_return;
    } catch (const AppException &error) {
        refusal = error.message();
    } catch (...) {
        if (!self)
            co_return;
        // Not checked (no connection, time-out, unreadable answer, the store
        // refused a write): the stored session stays for the next start.
        ApiLogger::logError(
            errorText(std::current_exception()), QStringLiteral("AUTH"), QString(), QStringLiteral("restore-session"));
        m_session.reset();
        m_status = AuthStatus::signedOut;
        m_errorMessage = unexpectedFailureText(std::current_exception(), restoreFailedText);
        notify();
        co_return;
    }
    if (!self)
        co_return;
    // The server refused the stored session: forget it.
    logAppDebug(QStringLiteral("auth:restore_session:auth_error"), *refusal);
    const bool cleared = co_await tidyStore(m_store->clearSession());
    if (!cleared)
        co_return;
    m_session.reset();
    m_status = AuthStatus::signedOut;
    m_errorMessage = refusal;
    notify();
}

QCoro::Task<bool> AuthController::signIn(QString identifier, QString password, bool remember)
{
    if (m_status == AuthStatus::signingIn)
        co_return false;
    QPointer<AuthController> self(this);
    m_rememberSession = remember;
    logAppDebug(QStringLiteral("auth:signin:start"), QJsonObject{{QStringLiteral("username_email"), identifier}});
    // Set before the first await, so a second attempt during the request meets the check at the
    // top and returns false without sending anything.
    m_status = AuthStatus::signingIn;
    m_errorMessage.reset();
    m_pendingTwoFactor.reset();
    notify();

    std::optional<QString> refusal;
    try {
        const SignInResult result = co_await m_api->signIn(identifier, password);
        if (!self)
            co_return false;
        // A challenge is not an error: false comes back with no error text, so callers must look
        // at the status to tell it from a refusal. readSignIn() makes the result either a
        // challenge or a session, which is why session() is dereferenced below without a test.
        if (result.twoFactor()) {
            m_pendingTwoFactor = *result.twoFactor();
            m_session.reset();
            m_status = AuthStatus::requiresTwoFactor;
            logAppDebug(QStringLiteral("auth:signin:requires_two_factor"));
            notify();
            co_return false;
        }
        const AuthSession session = *result.session();
        const bool adopted = co_await adoptSession(session, QStringLiteral("auth:signin:success"));
        co_return adopted;
    } catch (const AppException &error) {
        refusal = error.message();
    } catch (...) {
        if (!self)
            co_return false;
        ApiLogger::logError(
            errorText(std::current_exception()), QStringLiteral("AUTH"), QString(), QStringLiteral("signin"));
        // Also when the preferences refused to store the session: none is kept then.
        m_session.reset();
        m_status = AuthStatus::signedOut;
        m_errorMessage = unexpectedFailureText(std::current_exception(), signInFailedText);
        notify();
        co_return false;
    }
    if (!self)
        co_return false;
    logAppDebug(QStringLiteral("auth:signin:auth_error"), *refusal);
    m_session.reset();
    m_status = AuthStatus::signedOut;
    m_errorMessage = refusal;
    notify();
    co_return false;
}

QCoro::Task<bool> AuthController::verifyTwoFactor(QString code)
{
    if (m_status == AuthStatus::signingIn || !m_pendingTwoFactor)
        co_return false;
    QPointer<AuthController> self(this);
    const QString userId = m_pendingTwoFactor->userId;
    m_status = AuthStatus::signingIn;
    m_errorMessage.reset();
    notify();

    std::optional<QString> failure;
    try {
        const AuthSession session = co_await m_api->verifyTwoFactor(code, userId);
        if (!self)
            co_return false;
        const bool adopted = co_await adoptSession(session);
        co_return adopted;
    } catch (const AppException &error) {
        failure = error.message();
    } catch (...) {
        failure = unexpectedFailureText(std::current_exception(), verifyFailedText);
    }
    if (!self)
        co_return false;
    // Unlike a failed sign-in, this returns to requiresTwoFactor with the challenge still held, so
    // another code can be tried. A refused code, a lost connection and a failed write to the store
    // all end here.
    m_session.reset();
    m_status = AuthStatus::requiresTwoFactor;
    m_errorMessage = failure;
    notify();
    co_return false;
}

void AuthController::cancelTwoFactor()
{
    // Refused while a request runs, since its answer could still sign the member in after the
    // cancel.
    if (m_status == AuthStatus::signingIn)
        return;
    m_pendingTwoFactor.reset();
    m_errorMessage.reset();
    m_status = AuthStatus::signedOut;
    notify();
}

QCoro::Task<bool> AuthController::signUp(QString username, QString email, QString firstName, QString lastName,
    QString password, QString gender, QString phone, bool remember)
{
    if (m_status == AuthStatus::signingIn)
        co_return false;
    QPointer<AuthController> self(this);
    m_rememberSession = remember;
    m_status = AuthStatus::signingIn;
    m_errorMessage.reset();
    m_pendingTwoFactor.reset();
    notify();

    // The service answers a sign-up with a session directly, so there is no challenge branch as in
    // signIn(). A refusal and other failures share one exit below and differ only in this text.
    std::optional<QString> failure;
    try {
        const AuthSession session
            = co_await m_api->signUp(username, email, firstName, lastName, password, gender, phone);
        if (!self)
            co_return false;
        const bool adopted = co_await adoptSession(session);
        co_return adopted;
    } catch (const AppException &error) {
        failure = error.message();
    } catch (...) {
        failure = unexpectedFailureText(std::current_exception(), signUpFailedText);
    }
    if (!self)
        co_return false;
    m_session.reset();
    m_status = AuthStatus::signedOut;
    m_errorMessage = failure;
    notify();
    co_return false;
}

QCoro::Task<void> AuthController::signOut()
{
    QPointer<AuthController> self(this);
    // Steps still waiting for the ending session drop their answers.
    ++m_sessionEpoch;
    try {
        // The service is not called during sign-out; only the store is cleared. Until that ends
        // the old session and status stay in place, so the raised epoch is what marks the session
        // as over.
        co_await m_store->clearSession();
    } catch (...) {
        // The member is signed out in any case; the stored session is
        // checked again at the next start.
        if (self)
            logAppDebug(QStringLiteral("auth:signout:clear_error"), errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    m_session.reset();
    m_pendingTwoFactor.reset();
    m_errorMessage.reset();
    m_status = AuthStatus::signedOut;
    // The next member at this desk does not find the last one's media.
    MediaFetcher::instance()->clear();
    // Comes last, so listeners find session, challenge and error already gone.
    notify();
}

void AuthController::startSignOut()
{
    // The caller does not wait; listeners learn of the end from changed().
    startDetached(signOut(), QStringLiteral("auth:signout"));
}

void AuthController::clearError()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    notify();
}

// The three recovery steps leave status and error text alone, so busy() does not change and the
// caller must catch what is thrown.
QCoro::Task<QString> AuthController::requestPasswordReset(QString email)
{
    co_return co_await m_api->requestPasswordReset(email);
}

QCoro::Task<QString> AuthController::confirmResetCode(QString email, QString resetKey)
{
    co_return co_await m_api->confirmResetCode(email, resetKey);
}

QCoro::Task<QString> AuthController::resetPassword(QString email, QString resetKey, QString password, QString confirm)
{
    co_return co_await m_api->resetPassword(email, resetKey, password, confirm);
}
