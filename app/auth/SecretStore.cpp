#include "auth/SecretStore.h"

#include <QCoreApplication>

#include <QCoroSignal>
#include <QCoroTimer>

#include <qt6keychain/keychain.h>

#include <memory>

SecretStoreError SecretStore::timedOut() const
{
    return SecretStoreError(SecretStoreError::Kind::TimedOut,
        QStringLiteral("The keychain did not answer within %1 s (a locked keyring waiting for its password?).")
            .arg(double(m_timeLimit.count()) / 1000.0));
}

// ---- memory ----

QCoro::Task<void> MemorySecretStore::checkAvailable() const
{
    if (m_stalled) {
        const SecretStoreError error = timedOut();
        co_await QCoro::sleepFor(timeLimit());
        throw error;
    }
    if (m_unavailable)
        throw SecretStoreError(SecretStoreError::Kind::Unavailable, QStringLiteral("No keychain is available."));
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    co_await checkAvailable();
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString secret)
{
    co_await checkAvailable();
    if (m_failWrites)
        throw SecretStoreError(SecretStoreError::Kind::Failed, QStringLiteral("The keychain refused the write."));
    m_secrets.insert(key, secret);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString key)
{
    co_await checkAvailable();
    if (m_failRemoves)
        throw SecretStoreError(SecretStoreError::Kind::Failed, QStringLiteral("The keychain refused the removal."));
    m_secrets.remove(key);
    co_return;
}

// ---- keychain ----

namespace {

SecretStoreError keychainError(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        // OtherError is what a missing session bus or Secret Service gives.
        return SecretStoreError(SecretStoreError::Kind::Unavailable, job.errorString());
    default:
        return SecretStoreError(SecretStoreError::Kind::Failed, job.errorString());
    }
}

// Runs a job and waits for its finished() signal, up to the time limit,
// without blocking the loop. The job is owned here (no auto-delete) and
// deleted after it finished. A job that outlives the limit cannot be deleted
// while the keychain still owes it an answer: it is handed to the
// application and deletes itself when it ends.
template<typename Job>
QCoro::Task<std::unique_ptr<Job>> runJob(
    std::unique_ptr<Job> job, std::chrono::milliseconds limit, SecretStoreError late)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto *raw = job.get();
    // start() queues the work; the signal cannot fire before we await it.
    raw->start();
    const auto finished = co_await qCoro(raw, &QKeychain::Job::finished, limit);
    if (!finished) {
        Job *abandoned = job.release();
        abandoned->setParent(QCoreApplication::instance());
        QObject::connect(abandoned, &QKeychain::Job::finished, abandoned, &QObject::deleteLater);
        throw late;
    }
    co_return job;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service))
{ }

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    const SecretStoreError late = timedOut();
    job = co_await runJob(std::move(job), timeLimit(), late);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString secret)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(secret);
    const SecretStoreError late = timedOut();
    job = co_await runJob(std::move(job), timeLimit(), late);
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job);
}

QCoro::Task<void> KeychainSecretStore::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    const SecretStoreError late = timedOut();
    job = co_await runJob(std::move(job), timeLimit(), late);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw keychainError(*job);
}
