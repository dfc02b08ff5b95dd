/*
 * Carries out the work behind the connected-accounts dialog and decides what its view shows. An
 * invokable such as remove() looks the row up by user id and starts a coroutine, which asks its
 * question, sets its flag, awaits the controller and hands the answer to applyAnswer(). Flags
 * reach the view through setError(), which ends in updateStatus(), so a flag is changed before
 * setError() is called. After awaiting the controller or a question, a coroutine checks that the
 * object still exists and m_shown is still true before it touches a member again.
 */
#include "auth/ConnectedAccountsDialogState.h"

#include "auth/AuthController.h"
#include "core/DetachedTask.h"

#include <QCoroSignal>

#include <chrono>

namespace {

// The row's label between straight double quotation marks.
QString quoted(const ConnectedAccount &account)
{
    return QLatin1Char('"') + account.displayLabel() + QLatin1Char('"');
}

} // namespace

ConnectedAccountsDialogState::ConnectedAccountsDialogState(
    AuthController *controller, std::function<void()> onAccountSwitched, QObject *parent)
    : QObject(parent),
      m_controller(controller),
      m_onAccountSwitched(std::move(onAccountSwitched)),
      m_rows(new ConnectedAccountListModel(this))
{
    // m_loading starts true, so this stores "loading" and bodyChanged first fires when the body
    // really leaves that state.
    m_lastBodyKind = bodyKind();
}

ConnectedAccountsDialogState::~ConnectedAccountsDialogState()
{
    // A QPointer to this object is still set while this destructor runs, so it is m_shown, cleared
    // here, that stops a coroutine woken by the answer to an open question.
    dialogClosed();
}

void ConnectedAccountsDialogState::setIdentifier(const QString &text)
{
    // Unchanged text emits nothing, so a field that writes back the value it was just told about
    // does not start another round.
    if (text == m_identifier)
        return;
    m_identifier = text;
    emit fieldsChanged();
}

void ConnectedAccountsDialogState::setPassword(const QString &text)
{
    if (text == m_password)
        return;
    m_password = text;
    emit fieldsChanged();
}

void ConnectedAccountsDialogState::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit fieldsChanged();
}

QString ConnectedAccountsDialogState::addUnavailableText() const
{
    // Empty also while no list is loaded, so an empty text alone does not mean that an account can
    // be added; canAddAccount() is false then too.
    if (!m_accounts || m_accounts->canAddAccount())
        return QString();
    return m_accounts->switchAccountsEnabled()
        ? QStringLiteral("Only the master account can add more connected accounts.")
        : QStringLiteral("Switch accounts is disabled from the server settings.");
}

QString ConnectedAccountsDialogState::bodyKind() const
{
    // Loading outranks a list already held, so a reload hides the rows until its answer is in.
    if (m_loading)
        return QStringLiteral("loading");
    // The error decides the body only while there is no list. A failed add or removal leaves
    // "list" in place, with the error beside it.
    if (!m_accounts)
        return m_error.isEmpty() ? QString() : QStringLiteral("loadError");
    return QStringLiteral("list");
}

// Takes nullopt for "no list", which empties the rows. It does not emit bodyChanged although
// bodyKind() depends on m_accounts, so callers follow it with setError().
void ConnectedAccountsDialogState::setAccounts(std::optional<ConnectedAccounts> accounts)
{
    m_accounts = std::move(accounts);
    m_rows->sync(m_accounts ? m_accounts->accounts() : QList<ConnectedAccount>());
    emit accountsChanged();
}

void ConnectedAccountsDialogState::setError(const QString &text)
{
    // Calling this with an empty text is also how the coroutines publish a flag they have just
    // changed.
    m_error = text;
    updateStatus();
}

void ConnectedAccountsDialogState::updateStatus()
{
    // The rows get the flags before statusChanged goes out, so a handler of that signal finds both
    // in step.
    m_rows->setBusy(m_busyAccountId, m_switching, m_revoking);
    emit statusChanged();
    const QString kind = bodyKind();
    if (kind != m_lastBodyKind) {
        m_lastBodyKind = kind;
        emit bodyChanged();
    }
}

QString ConnectedAccountsDialogState::failureText(const QString &fallback) const
{
    const QString text = m_controller ? m_controller->errorMessageText() : QString();
    return text.isEmpty() ? fallback : text;
}

bool ConnectedAccountsDialogState::applyAnswer(const std::optional<ConnectedAccounts> &answer, const QString &fallback)
{
    if (!answer) {
        // The list stays as it was.
        setError(failureText(fallback));
        return false;
    }
    // The list goes in before the error is cleared, because setError() compares the body kind and
    // must see the new list.
    setAccounts(answer);
    setError(QString());
    return true;
}

// Gives a copy, which a coroutine can keep while the list is replaced. An id no longer in the list
// gives nullopt, and the invokables then do nothing.
std::optional<ConnectedAccount> ConnectedAccountsDialogState::accountFor(const QString &userId) const
{
    if (!m_accounts)
        return std::nullopt;
    for (const ConnectedAccount &account : m_accounts->accounts()) {
        if (account.userId() == userId)
            return account;
    }
    return std::nullopt;
}

QCoro::Task<void> ConnectedAccountsDialogState::loadAccounts()
{
    QPointer<ConnectedAccountsDialogState> self(this);
    m_loading = true;
    setError(QString());
    std::optional<ConnectedAccounts> result;
    if (m_controller)
        result = co_await m_controller->loadConnectedAccounts();
    if (!self || !m_shown)
        co_return;
    // m_loading is still true here, so the body goes straight from "loading" to its final kind.
    // Unlike applyAnswer(), a failed load drops the earlier list, which turns the body into
    // "loadError".
    setAccounts(result);
    m_loading = false;
    setError(result ? QString() : failureText(loadFailedText));
}

QCoro::Task<void> ConnectedAccountsDialogState::addAccount()
{
    const QString identifier = m_identifier.trimmed();
    // The password goes as typed: spaces are part of it.
    const QString password = m_password;
    // An identifier of spaces alone counts as empty after trimming; a password of spaces does not.
    if (identifier.isEmpty() || password.isEmpty()) {
        setError(fieldsRequiredText);
        co_return;
    }
    if (m_connecting)
        co_return;
    QPointer<ConnectedAccountsDialogState> self(this);
    m_connecting = true;
    setError(QString());
    std::optional<ConnectedAccounts> result;
    if (m_controller)
        result = co_await m_controller->connectAccount(identifier, password);
    if (!self || !m_shown)
        co_return;
    // Lowered before applyAnswer(), whose setError() publishes it on success and on failure alike.
    m_connecting = false;
    if (!applyAnswer(result, addFailedText))
        co_return;
    // Reached only after success, so a failed add leaves the typed text for another try.
    m_identifier.clear();
    m_password.clear();
    emit fieldsChanged();
    emit fieldsCleared();
}

QCoro::Task<void> ConnectedAccountsDialogState::confirmRevoke(ConnectedAccount account)
{
    if (m_revoking)
        co_return;
    QPointer<ConnectedAccountsDialogState> self(this);
    const bool confirmed = co_await confirmAction(QStringLiteral("Revoke"),
        QStringLiteral("Detach ") + quoted(account) + QStringLiteral(" from the master account?"),
        QStringLiteral("Revoke connection"));
    // m_revoking is raised only after the answer, so another revoke may have begun while the
    // question was open; hence the second check.
    if (!self || !confirmed || !m_shown || m_revoking)
        co_return;
    m_revoking = true;
    setError(QString());
    // It detaches the signed-in account, whichever row asked.
    std::optional<ConnectedAccounts> result;
    if (m_controller)
        result = co_await m_controller->revokeConnection();
    if (!self || !m_shown)
        co_return;
    m_revoking = false;
    applyAnswer(result, revokeFailedText);
}

QCoro::Task<void> ConnectedAccountsDialogState::confirmRemove(ConnectedAccount account)
{
    const QString userId = account.userId();
    if (m_switching || m_busyAccountId == userId)
        co_return;
    QPointer<ConnectedAccountsDialogState> self(this);
    const bool confirmed = co_await confirmAction(QStringLiteral("Remove"),
        QStringLiteral("Remove ") + quoted(account) + QStringLiteral(" from connected accounts?"),
        QStringLiteral("Remove account"));
    if (!self || !confirmed || !m_shown || m_switching)
        co_return;
    // There is one mark for all rows. If "7" is being removed and a removal of "9" starts, the
    // mark becomes "9", and the end of the first leaves it alone.
    m_busyAccountId = userId;
    setError(QString());
    std::optional<ConnectedAccounts> result;
    if (m_controller)
        result = co_await m_controller->removeConnectedAccount(userId);
    if (!self || !m_shown)
        co_return;
    // A switch started meanwhile keeps its own mark.
    if (m_busyAccountId == userId)
        m_busyAccountId.clear();
    applyAnswer(result, removeFailedText);
}

QCoro::Task<void> ConnectedAccountsDialogState::switchTo(ConnectedAccount account)
{
    if (m_switching)
        co_return;
    QPointer<ConnectedAccountsDialogState> self(this);
    const QString userId = account.userId();
    m_switching = true;
    // Takes the mark over from a removal still running, which then finds a different id and does
    // not clear it.
    m_busyAccountId = userId;
    setError(QString());
    bool switched = false;
    if (m_controller)
        switched = co_await m_controller->switchAccount(userId);
    // A switch that ends after the dialog closed still took effect in the
    // controller; the workspace follows the new session by itself.
    if (!self || !m_shown)
        co_return;
    m_switching = false;
    if (switched) {
        // Copied so that running the callback reads no member once the close is announced. It runs
        // last, when m_shown is already false.
        const std::function<void()> onSwitched = m_onAccountSwitched;
        emit closeRequested();
        dialogClosed();
        if (onSwitched)
            onSwitched();
        co_return;
    }
    if (m_busyAccountId == userId)
        m_busyAccountId.clear();
    setError(failureText(switchFailedText));
}

QCoro::Task<bool> ConnectedAccountsDialogState::confirmAction(QString confirmLabel, QString message, QString title)
{
    if (m_question)
        co_return co_await m_question->confirmAction(confirmLabel, message, title);
    // One question at a time; the alert shows it.
    if (m_questionOpen || !m_shown)
        co_return false;
    // All three texts are in place before questionChanged, so the alert never opens with the words
    // of an earlier question.
    m_questionTitle = title;
    m_questionMessage = message;
    m_questionConfirmLabel = confirmLabel;
    m_questionOpen = true;
    emit questionChanged();
    // No time limit; empty when the state went away unanswered.
    const std::optional<bool> answer
        = co_await qCoro(this, &ConnectedAccountsDialogState::questionAnswered, std::chrono::milliseconds{-1});
    co_return answer.value_or(false);
}

void ConnectedAccountsDialogState::answerQuestion(bool confirmed)
{
    if (!m_questionOpen)
        return;
    // Closed before the answer is announced, so a second answer is ignored and a coroutine woken
    // by the signal could ask anew.
    m_questionOpen = false;
    emit questionChanged();
    emit questionAnswered(confirmed);
}

void ConnectedAccountsDialogState::dialogClosed()
{
    if (!m_shown)
        return;
    // Cleared before the answer, so the waiting coroutine finds the dialog closed and starts no
    // request. The early return lets the view, switchTo() and the destructor all call this.
    m_shown = false;
    answerQuestion(false);
}

void ConnectedAccountsDialogState::reload()
{
    startDetached(loadAccounts(), QStringLiteral("accounts:load"));
}

void ConnectedAccountsDialogState::add()
{
    startDetached(addAccount(), QStringLiteral("accounts:add"));
}

void ConnectedAccountsDialogState::revoke(const QString &userId)
{
    if (const std::optional<ConnectedAccount> account = accountFor(userId))
        startDetached(confirmRevoke(*account), QStringLiteral("accounts:revoke"));
}

void ConnectedAccountsDialogState::remove(const QString &userId)
{
    if (const std::optional<ConnectedAccount> account = accountFor(userId))
        startDetached(confirmRemove(*account), QStringLiteral("accounts:remove"));
}

void ConnectedAccountsDialogState::switchToAccount(const QString &userId)
{
    if (const std::optional<ConnectedAccount> account = accountFor(userId))
        startDetached(switchTo(*account), QStringLiteral("accounts:switch"));
}
