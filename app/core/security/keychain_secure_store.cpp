/*
 * Turns QtKeychain jobs into awaitable calls. Each operation creates a fresh job for the service
 * name, sets its key and hands it to runJob; the job's error code is looked at only when runJob
 * returns true, because it says nothing about a job that has not finished. Reads report trouble in
 * their result, while write and remove throw SecureStoreError.
 */
#include "keychain_secure_store.h"

#include "core/utils/wake_latch.h"

#include <QCoro/QCoroTask>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <memory>

namespace kiv {

namespace {
using namespace std::chrono_literals;

struct JobDeleter {
    // Deletion waits for the event loop, so the pointer may be released even while the job is
    // still emitting its finished signal.
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

// Runs a job and waits for it; a keychain that does not answer within the limit is an error.
QCoro::Task<bool> runJob(QKeychain::Job* job, std::chrono::milliseconds limit = 10s)
{
    // With auto-delete on, the job would destroy itself after finishing, and the caller's look at
    // error() would touch a freed object.
    job->setAutoDelete(false);
    WakeLatch finished;
    // Connected before start() so that a quick finish is not missed. The latch is also the context
    // object: after a timeout its destruction cuts the connection, and a late signal no longer
    // reaches the dead reference.
    QObject::connect(job, &QKeychain::Job::finished, &finished, [&finished] { finished.wake(); });
    job->start();
    co_return co_await finished.wait(limit);
}
}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<SecureRead> KeychainSecureStore::read(QString key)
{
    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(key);
    if (!co_await runJob(job.get()))
        co_return SecureRead::failed(QStringLiteral("the keychain did not answer"));
    if (job->error() == QKeychain::EntryNotFound)
        co_return SecureRead::notSet();
    if (job->error() != QKeychain::NoError)
        co_return SecureRead::failed(job->errorString());
    co_return SecureRead::found(job->textData());
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(key);
    job->setTextData(value);
    if (!co_await runJob(job.get()))
        throw SecureStoreError(QStringLiteral("the keychain did not answer"));
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(job->errorString());
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(key);
    if (!co_await runJob(job.get()))
        throw SecureStoreError(QStringLiteral("the keychain did not answer"));
    // An entry that is already absent counts as removed, so remove() can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError(job->errorString());
}

QCoro::Task<bool> KeychainSecureStore::probe()
{
    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(QStringLiteral("kiv_keychain_probe"));
    if (!co_await runJob(job.get(), 3s))
        co_return false;
    // A missing probe entry is as good as a found one, since either shows that a service answered.
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}

}  // namespace kiv
