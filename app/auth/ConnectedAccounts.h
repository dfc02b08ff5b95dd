#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A connected-accounts flag: a JSON boolean as it is, a number true unless
// it is 0, anything else true only for the trimmed, lower-cased texts "1",
// "true" and "yes"; absent is false. Unlike the chat readers' loose boolean,
// 2 counts as true and "on" as false.
bool parseAccountFlag(const QJsonValue &value);

// One account linked to the signed-in account (or that account itself).
class ConnectedAccount
{
    Q_GADGET
    QML_VALUE_TYPE(connectedAccount)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString picture READ picture CONSTANT)
    Q_PROPERTY(bool isCurrent READ isCurrent CONSTANT)
    Q_PROPERTY(bool isMaster READ isMaster CONSTANT)
    Q_PROPERTY(bool switchable READ switchable CONSTANT)
    Q_PROPERTY(bool removable READ removable CONSTANT)
    Q_PROPERTY(bool revokeAvailable READ revokeAvailable CONSTANT)
    Q_PROPERTY(QString email READ emailText CONSTANT)
    Q_PROPERTY(QString displayLabel READ displayLabel CONSTANT)

public:
    ConnectedAccount() = default;
    static ConnectedAccount fromJson(const QJsonObject &json);

    const QString &userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    // "display_name" when it is not blank (untrimmed), else the first and
    // last names joined by a blank and trimmed.
    const QString &displayName() const { return m_displayName; }
    // "user_picture", else "picture"; possibly empty.
    const QString &picture() const { return m_picture; }
    bool isCurrent() const { return m_isCurrent; }
    bool isMaster() const { return m_isMaster; }
    bool switchable() const { return m_switchable; }
    bool removable() const { return m_removable; }
    bool revokeAvailable() const { return m_revokeAvailable; }
    const std::optional<QString> &email() const { return m_email; }
    QString emailText() const { return m_email.value_or(QString()); }

    // The trimmed display name, else the user name (as stored) when it is
    // not blank, else "Unknown user".
    QString displayLabel() const;

    bool operator==(const ConnectedAccount &) const = default;

private:
    QString m_userId;
    QString m_userName;
    QString m_displayName;
    QString m_picture;
    bool m_isCurrent = false;
    bool m_isMaster = false;
    bool m_switchable = false;
    bool m_removable = false;
    bool m_revokeAvailable = false;
    std::optional<QString> m_email;
};

// The answer of every connected-accounts call: the server's switches and the
// linked accounts in the server's order.
class ConnectedAccounts
{
public:
    ConnectedAccounts() = default;
    // "items" (object entries only; anything but an array gives none) and
    // the two flags. "links", "current_user_id", "master_user_id" and
    // "is_master_account" are sent as well; nothing here uses them.
    static ConnectedAccounts fromJson(const QJsonObject &json);

    bool switchAccountsEnabled() const { return m_switchAccountsEnabled; }
    bool canAddAccount() const { return m_canAddAccount; }
    const QList<ConnectedAccount> &accounts() const { return m_accounts; }
    bool isEmpty() const { return m_accounts.isEmpty(); }

    bool operator==(const ConnectedAccounts &) const = default;

private:
    bool m_switchAccountsEnabled = false;
    bool m_canAddAccount = false;
    QList<ConnectedAccount> m_accounts;
};
