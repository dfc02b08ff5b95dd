#pragma once

#include "auth/ConnectedAccountListModel.h"
#include "auth/ConnectedAccounts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class AuthController;

// The yes/no question asked before a revoke or a removal. The dialog's own
// alert answers it; tests script it.
class ConnectedAccountsQuestion
{
public:
    virtual ~ConnectedAccountsQuestion() = default;
    // True only when the confirm button was chosen; cancel and dismissing
    // give false.
    virtual QCoro::Task<bool> confirmAction(QString confirmLabel, QString message, QString title) = 0;
};

// The connected-accounts dialog: the accounts linked to the signed-in one,
// switching to one of them, linking another by its credentials, unlinking
// one (master only) and detaching the signed-in account from its master.
// All server work goes through the session controller. One state per
// opening: once the dialog is closed, work still running finishes unseen.
//
// Three kinds of work have their own flags and may overlap: an add
// (connecting), a revoke (revoking), and a switch or removal (busyAccountId,
// the account it runs for). While a switch runs no other switch or removal
// can start.
class ConnectedAccountsDialogState : public QObject, public ConnectedAccountsQuestion
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The connected-accounts dialog is opened by the workspace.")

    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(ConnectedAccountListModel *accounts READ accountRows CONSTANT)
    Q_PROPERTY(bool hasAccounts READ hasAccounts NOTIFY accountsChanged)
    Q_PROPERTY(bool accountsEmpty READ accountsEmpty NOTIFY accountsChanged)
    Q_PROPERTY(bool canAddAccount READ canAddAccount NOTIFY accountsChanged)
    Q_PROPERTY(QString addUnavailableText READ addUnavailableText NOTIFY accountsChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY statusChanged)
    Q_PROPERTY(bool revoking READ revoking NOTIFY statusChanged)
    Q_PROPERTY(bool switching READ switching NOTIFY statusChanged)
    Q_PROPERTY(QString busyAccountId READ busyAccountId NOTIFY statusChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY fieldsChanged)
    // What the body shows: "loading", "loadError", "list" or "" (nothing).
    Q_PROPERTY(QString bodyKind READ bodyKind NOTIFY bodyChanged)
    // The question the alert shows while questionOpen.
    Q_PROPERTY(bool questionOpen READ questionOpen NOTIFY questionChanged)
    Q_PROPERTY(QString questionTitle READ questionTitle NOTIFY questionChanged)
    Q_PROPERTY(QString questionMessage READ questionMessage NOTIFY questionChanged)
    Q_PROPERTY(QString questionConfirmLabel READ questionConfirmLabel NOTIFY questionChanged)

public:
    static inline const QString loadFailedText = QStringLiteral("Unable to load accounts.");
    static inline const QString addFailedText = QStringLiteral("Unable to add this account.");
    static inline const QString revokeFailedText = QStringLiteral("Unable to revoke account.");
    static inline const QString removeFailedText = QStringLiteral("Unable to remove account.");
    static inline const QString switchFailedText = QStringLiteral("Unable to switch account.");
    static inline const QString fieldsRequiredText = QStringLiteral("Email/username and password are required.");

    // The controller outlives the dialog or not; onAccountSwitched runs
    // after a switch that succeeded while the dialog was shown.
    ConnectedAccountsDialogState(
        AuthController *controller, std::function<void()> onAccountSwitched, QObject *parent = nullptr);
    ~ConnectedAccountsDialogState() override;

    // Questions go to this one (not owned) instead of the dialog's alert.
    void setQuestion(ConnectedAccountsQuestion *question) { m_question = question; }

    const QString &identifier() const { return m_identifier; }
    void setIdentifier(const QString &text);
    const QString &password() const { return m_password; }
    void setPassword(const QString &text);
    const std::optional<ConnectedAccounts> &accounts() const { return m_accounts; }
    ConnectedAccountListModel *accountRows() const { return m_rows; }
    bool hasAccounts() const { return m_accounts.has_value(); }
    bool accountsEmpty() const { return m_accounts && m_accounts->isEmpty(); }
    bool canAddAccount() const { return m_accounts && m_accounts->canAddAccount(); }
    // Why no account can be added here.
    QString addUnavailableText() const;
    const QString &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool connecting() const { return m_connecting; }
    bool revoking() const { return m_revoking; }
    bool switching() const { return m_switching; }
    const QString &busyAccountId() const { return m_busyAccountId; }
    bool passwordHidden() const { return m_passwordHidden; }
    QString bodyKind() const;
    bool shown() const { return m_shown; }

    bool questionOpen() const { return m_questionOpen; }
    const QString &questionTitle() const { return m_questionTitle; }
    const QString &questionMessage() const { return m_questionMessage; }
    const QString &questionConfirmLabel() const { return m_questionConfirmLabel; }

    // The dialog's operations.
    QCoro::Task<void> loadAccounts();
    QCoro::Task<void> addAccount();
    QCoro::Task<void> confirmRevoke(ConnectedAccount account);
    QCoro::Task<void> confirmRemove(ConnectedAccount account);
    QCoro::Task<void> switchTo(ConnectedAccount account);
    QCoro::Task<bool> confirmAction(QString confirmLabel, QString message, QString title) override;

    // The same, for the view (rows by user id).
    Q_INVOKABLE void reload();
    Q_INVOKABLE void add();
    Q_INVOKABLE void revoke(const QString &userId);
    Q_INVOKABLE void remove(const QString &userId);
    Q_INVOKABLE void switchToAccount(const QString &userId);
    Q_INVOKABLE void togglePasswordHidden();
    // The alert's answer.
    Q_INVOKABLE void answerQuestion(bool confirmed);
    // The dialog closed (in any way): an open question is answered no, and
    // results of work still running are dropped.
    Q_INVOKABLE void dialogClosed();

signals:
    void fieldsChanged();
    void accountsChanged();
    void statusChanged();
    void bodyChanged();
    void questionChanged();
    // The view clears both text fields.
    void fieldsCleared();
    // The view closes the dialog.
    void closeRequested();
    void questionAnswered(bool confirmed);

private:
    void setAccounts(std::optional<ConnectedAccounts> accounts);
    void setError(const QString &text);
    // Sets the busy flags and tells the rows and the view.
    void updateStatus();
    // The controller's error text, else the fallback.
    QString failureText(const QString &fallback) const;
    // An add, revoke or removal answered: the new list and no error, or the
    // failure's text over the list as it was. False on failure.
    bool applyAnswer(const std::optional<ConnectedAccounts> &answer, const QString &fallback);
    std::optional<ConnectedAccount> accountFor(const QString &userId) const;

    QPointer<AuthController> m_controller;
    std::function<void()> m_onAccountSwitched;
    ConnectedAccountsQuestion *m_question = nullptr;
    ConnectedAccountListModel *m_rows;
    QString m_identifier;
    QString m_password;
    std::optional<ConnectedAccounts> m_accounts;
    QString m_error;
    bool m_loading = true;
    bool m_connecting = false;
    bool m_revoking = false;
    bool m_switching = false;
    QString m_busyAccountId;
    bool m_passwordHidden = true;
    bool m_shown = true;
    bool m_questionOpen = false;
    QString m_questionTitle;
    QString m_questionMessage;
    QString m_questionConfirmLabel;
    QString m_lastBodyKind;
};
