// The session controller's connected-accounts operations.
#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthSessionStore.h"
#include "core/ApiLogger.h"
#include "core/AppException.h"

// The error must hold an exception, since rethrowing an empty pointer is undefined; both callers
// take it from a catch block. Only an AppException brings its own text to show.
void AuthController::failAccountsStep(std::exception_ptr error, const QString &fallback)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &refusal) {
        m_errorMessage = refusal.message();
    } catch (...) {
        // An answer of the wrong shape, a time-out, no connection.
        m_errorMessage = fallback;
    }
    notify();
}

// Runs one request for the four list operations below. An empty answer has three causes: a missing
// token and a failed call both leave an error text and notify, while a stale session changes
// nothing and stays silent. The function and the fallback come by value because the coroutine
// keeps its own copies across the wait, where a reference could dangle.
QCoro::Task<std::optional<ConnectedAccounts>> AuthController::runAccountsCall(
    std::function<QCoro::Task<ConnectedAccounts>(QString token)> call, QString fallback)
{
    const SessionGuard guard = sessionGuard();
    if (guard.token.isEmpty()) {
        m_errorMessage = missingTokenText;
        notify();
        co_return std::nullopt;
    }
    try {
        ConnectedAccounts accounts = co_await call(guard.token);
        // Asked after the wait and before a member is touched: an answer fetched for an ended
        // session must not reach the next one.
        if (guard.stale())
            co_return std::nullopt;
        // Cleared without a notification: the caller shows the answer.
        m_errorMessage.reset();
        co_return accounts;
    } catch (...) {
        if (!guard.stale())
            failAccountsStep(std::current_exception(), fallback);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ConnectedAccounts>> AuthController::loadConnectedAccounts()
{
    co_return co_await runAccountsCall(
        [this](QString token) { return m_api->fetchConnectedAccounts(token); }, loadAccountsFailedText);
}

QCoro::Task<std::optional<ConnectedAccounts>> AuthController::connectAccount(QString identifier, QString password)
{
    co_return co_await runAccountsCall(
        [this, identifier, password](QString token) { return m_api->addConnectedAccount(token, identifier, password); },
        connectAccountFailedText);
}

QCoro::Task<std::optional<ConnectedAccounts>> AuthController::revokeConnection()
{
    co_return co_await runAccountsCall(
        [this](QString token) { return m_api->revokeConnection(token); }, revokeFailedText);
}

QCoro::Task<std::optional<ConnectedAccounts>> AuthController::removeConnectedAccount(QString userId)
{
    co_return co_await runAccountsCall(
        [this, userId](QString token) { return m_api->removeConnectedAccount(token, userId); },
        removeAccountFailedText);
}

QCoro::Task<bool> AuthController::switchAccount(QString userId)
{
    // The first switch asked for wins; a second one changes nothing.
    if (m_switchingAccount)
        co_return false;
    const SessionGuard guard = sessionGuard();
    if (guard.token.isEmpty()) {
        m_errorMessage = missingTokenText;
        notify();
        co_return false;
    }
    m_switchingAccount = true;
    // The outcome is held in locals so that success and failure pass the same checks after the try
    // block and both release m_switchingAccount.
    std::exception_ptr failure;
    std::optional<AuthSession> switched;
    bool stored = false;
    try {
        switched = co_await m_api->switchAccount(guard.token, userId);
        // A sign-out (or another session) meanwhile wins: the switched
        // session is neither taken nor stored.
        if (!guard.stale()) {
            // Stored before m_session changes: if storing fails, the failure branch below can
            // leave the old session in use.
            co_await persistSession(*switched);
            stored = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the flag is written, as the controller may be destroyed during a wait.
    if (!guard.self)
        co_return false;
    m_switchingAccount = false;
    if (guard.stale()) {
        // Signed out while the switched session was being stored: nothing
        // of it may stay for the next start.
        if (stored && !m_session && m_status != AuthStatus::signingIn) {
            // Skipped when a session exists again or a sign-in is running, since the store may
            // then belong to that one. A failed clearing is only logged.
            try {
                co_await m_store->clearSession();
            } catch (...) {
                logAppDebug(QStringLiteral("auth:switch_account:clear_error"), errorText(std::current_exception()));
            }
        }
        co_return false;
    }
    if (failure) {
        // The old session stays.
        failAccountsStep(failure, switchFailedText);
        co_return false;
    }
    // No wait stands between here and notify(), so listeners see epoch, session and status change
    // as one step.
    ++m_sessionEpoch;
    m_session = *switched;
    m_pendingTwoFactor.reset();
    m_status = AuthStatus::authenticated;
    m_errorMessage.reset();
    logAppDebug(QStringLiteral("auth:switch_account:success"));
    notify();
    co_return true;
}
