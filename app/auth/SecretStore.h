#pragma once

#include <QHash>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

// A secret store could not do what was asked.
class SecretStoreError : public std::runtime_error
{
public:
    enum class Kind {
        Unavailable, // no keychain on this machine (no Secret Service, no session bus)
        Failed, // the keychain is there but refused or failed the operation (a cancelled prompt)
        TimedOut, // no answer within the time limit (a locked keyring waiting on its prompt)
    };

    SecretStoreError(Kind kind, const QString &text) : std::runtime_error(text.toStdString()), m_kind(kind) { }

    Kind kind() const noexcept { return m_kind; }
    bool unavailable() const noexcept { return m_kind == Kind::Unavailable; }
    QString text() const { return QString::fromStdString(what()); }

private:
    Kind m_kind;
};

// Where secrets (the session token) live: the system keychain in the
// program, a memory store in tests. Operations are asynchronous and throw
// SecretStoreError; each ends within the time limit.
class SecretStore
{
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{10'000};

    virtual ~SecretStore() = default;

    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    // The stored secret, or nothing when there is none under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString secret) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;

protected:
    SecretStoreError timedOut() const;

private:
    std::chrono::milliseconds m_timeLimit = defaultTimeLimit;
};

// Secrets in memory, with switches to make it fail like a keychain can.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

    // Every operation fails as if no keychain existed.
    void setUnavailable(bool on) { m_unavailable = on; }
    // Writes fail as if the keychain refused them (or its prompt was cancelled).
    void setFailWrites(bool on) { m_failWrites = on; }
    // Removals fail as if the keychain refused them.
    void setFailRemoves(bool on) { m_failRemoves = on; }
    // Every operation waits out the time limit, as on a prompt nobody answers.
    void setStalled(bool on) { m_stalled = on; }

    const QHash<QString, QString> &contents() const { return m_secrets; }

private:
    QCoro::Task<void> checkAvailable() const;

    QHash<QString, QString> m_secrets;
    bool m_unavailable = false;
    bool m_failWrites = false;
    bool m_failRemoves = false;
    bool m_stalled = false;
};

// The system keychain (Secret Service on Linux) through QtKeychain, with
// the plain-text fallback off. Each operation awaits its keychain job up to
// the time limit; a job still waiting then (a prompt left open) is left to
// finish on its own and then deleted.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

    const QString &service() const { return m_service; }

private:
    QString m_service;
};
