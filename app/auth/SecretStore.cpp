#include "auth/SecretStore.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

// ---- memory ----

void MemorySecretStore::checkAvailable() const
{
    if (m_unavailable)
        throw SecretStoreError(SecretStoreError::Kind::Unavailable, QStringLiteral("No keychain is available."));
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    checkAvailable();
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString secret)
{
    checkAvailable();
    if (m_failWrites)
        throw SecretStoreError(SecretStoreError::Kind::Failed, QStringLiteral("The keychain refused the write."));
    m_secrets.insert(key, secret);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString key)
{
    checkAvailable();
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

// Runs a job and waits for its finished() signal without blocking the loop.
// The job is owned here (no auto-delete) and deleted after it finished.
template<typename Job>
QCoro::Task<std::unique_ptr<Job>> runJob(std::unique_ptr<Job> job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto *raw = job.get();
    // start() queues the work; the signal cannot fire before we await it.
    raw->start();
    co_await qCoro(raw, &QKeychain::Job::finished);
    co_return job;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service))
{ }

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    job = co_await runJob(std::move(job));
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
    job = co_await runJob(std::move(job));
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job);
}

QCoro::Task<void> KeychainSecretStore::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    job = co_await runJob(std::move(job));
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw keychainError(*job);
}
