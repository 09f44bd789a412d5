/*
 * Draws a batch of unique PINs with their salts, then derives a hash record for each on the thread
 * pool. Drawing is sequential, since each candidate is checked against the names taken so far;
 * hashing is independent per PIN and is cut into index ranges. generate() does both and blocks,
 * dispatch() runs it on a worker, and a caller that wants the PINs early uses draw() and then
 * hash(). Tasks share the drawn PINs read-only and write to separate slots of one result vector,
 * which is read only after every task has been waited for.
 */
#include "pin_batch_generator.h"

#include "core/security/pbkdf2_sha256.h"
#include "core/security/pin_hash.h"
#include "core/security/secure_random.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"

#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace kiv {

namespace {

// Below the thread pool's default: jobs queued after the hashing run before its remaining tasks.
constexpr int kHashPriority = -1;

// Hashes by content, and the set compares with QString equality, so names differing only in case
// count as different.
struct U16Hash {
    std::size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

// Starts hashing the drawn PINs into `hashed`: a few register-fulls of keys per task (tens of
// milliseconds), small enough that the last tasks end together on every core.
std::vector<QFuture<void>> spawnHashing(const std::shared_ptr<const DrawnPins>& drawn,
                                        const std::shared_ptr<std::vector<QString>>& hashed)
{
    // With 8 lanes per core a task takes 32 PINs, so 100 PINs make tasks of 32, 32, 32 and 4. An
    // empty draw makes no task.
    const std::size_t total = drawn->pins.size();
    const std::size_t perTask = std::size_t(std::max(1, Pbkdf2Sha256::lanesPerCore())) * 4;
    std::vector<QFuture<void>> tasks;
    for (std::size_t begin = 0; begin < total; begin += perTask) {
        const std::size_t end = std::min(total, begin + perTask);
        // The shared pointers are captured by value, so the data lives as long as any task needs
        // it. No lock is needed because the ranges do not overlap and the result vector already
        // has its full size; resizing it while tasks run would break this.
        tasks.push_back(QtConcurrent::task([drawn, hashed, begin, end] {
                            std::vector<Pbkdf2Sha256::Job> jobs;
                            jobs.reserve(end - begin);
                            for (std::size_t i = begin; i < end; ++i)
                                jobs.push_back({drawn->pins[i].toUtf8(), drawn->salts[i]});
                            // The keys come back for this task's jobs only, counted from 0, hence
                            // the index i - begin below.
                            const auto keys = Pbkdf2Sha256::deriveBlocks(jobs, PinHash::kIterations);
                            for (std::size_t i = begin; i < end; ++i)
                                (*hashed)[i] = PinHash::record(drawn->salts[i], keys[i - begin]);
                        })
                            .withPriority(kHashPriority)
                            .spawn());
    }
    return tasks;
}

// Moves the hash strings out of the vector, so it may run only once, after all tasks have ended.
std::vector<PinRecord> recordsOf(const DrawnPins& drawn, std::vector<QString>& hashed)
{
    std::vector<PinRecord> records;
    records.reserve(drawn.pins.size());
    for (std::size_t i = 0; i < drawn.pins.size(); ++i)
        records.push_back({drawn.pins[i], drawn.pins[i], std::move(hashed[i])});
    return records;
}

QString exhaustedMessage(std::int64_t space, const PinGenParams& params, std::size_t existing,
                         std::size_t accepted)
{
    return QStringLiteral("PIN space mathematically exhausted: nearly all ") + QString::number(space)
        + QStringLiteral(" unique PINs for type=\"") + params.passwordType + QStringLiteral("\" length=")
        + QString::number(params.passwordLength) + QStringLiteral(" are likely used (")
        + QString::number(qulonglong(existing)) + QStringLiteral(" existing + ") + QString::number(qulonglong(accepted))
        + QStringLiteral(" this batch). Increase PIN length or switch to Alphanumeric type.");
}

}  // namespace

// The symbols must stay distinct: searchSpace() takes the length of this string as the number of
// choices per position.
QString PinBatchGenerator::alphabetFor(const QString& passwordType)
{
    if (passwordType == QLatin1String("Numeric"))
        return QStringLiteral("0123456789");
    if (passwordType == QLatin1String("Alphabetical"))
        return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

std::int64_t PinBatchGenerator::searchSpace(int alphabetSize, int length)
{
    std::int64_t space = 1;
    for (int i = 0; i < length; ++i) {
        // Testing by division before multiplying keeps the product from overflowing. With 36
        // symbols, length 8 gives 2,821,109,907,456, while at length 10 the space so far, 36^9,
        // exceeds the cap divided by 36 and the cap is returned. The cap also keeps the 4 * space
        // in draw() within 64 bits.
        if (alphabetSize != 0 && space > kSearchSpaceCap / alphabetSize)
            return kSearchSpaceCap;
        space *= alphabetSize;
        if (space > kSearchSpaceCap)
            return kSearchSpaceCap;
    }
    return space;
}

std::vector<PinRecord> PinBatchGenerator::generate(const PinGenParams& params)
{
    const auto drawn = std::make_shared<const DrawnPins>(draw(params));
    const auto hashed = std::make_shared<std::vector<QString>>(drawn->pins.size());
    // Waiting for a task that has not started runs it on the waiting thread: waited for from the
    // last, the tasks are run by this thread from the end while the pool's threads take them from
    // the front (waited for from the first, this thread would mostly wait for the one running).
    std::vector<QFuture<void>> tasks = spawnHashing(drawn, hashed);
    // The first failure met is kept while the loop goes on, so no task is still running when the
    // error leaves. As the wait goes backwards, that is the failure of the highest range.
    std::exception_ptr failure;
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
        QFuture<void>& task = *it;
        try {
            task.waitForFinished();
        } catch (const QUnhandledException& wrapped) {
            // QtConcurrent wraps exceptions that are not QExceptions; unwrapping lets the caller
            // catch the original type.
            if (!failure)
                failure = wrapped.exception() ? wrapped.exception() : std::current_exception();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return recordsOf(*drawn, *hashed);
}

DrawnPins PinBatchGenerator::draw(const PinGenParams& params)
{
    if (params.passwordLength < 1)
        throw std::invalid_argument("A PIN must be at least 1 character long (length " +
                                    std::to_string(params.passwordLength) + " given)");
    SecureRandom random;
    const QString alphabet = alphabetFor(params.passwordType);
    DrawnPins drawn;
    // Comes after the length check, so a bad length throws even for an empty batch.
    if (params.count <= 0)
        return drawn;

    const std::int64_t space = searchSpace(int(alphabet.size()), params.passwordLength);
    std::unordered_set<QString, U16Hash> taken;
    taken.reserve(std::size_t(params.existingUsernames.size()) + std::size_t(params.count));
    // Candidates all have the requested length, so names of another length can never collide and
    // are left out, also from the count in the error message.
    for (const QString& name : params.existingUsernames)
        if (name.size() == params.passwordLength)
            taken.insert(name);
    const std::size_t existing = taken.size();

    drawn.pins.reserve(std::size_t(params.count));
    drawn.salts.reserve(std::size_t(params.count));
    const int length = params.passwordLength;
    // One buffer is reused for all candidates. The copies in the set and the list are unaffected,
    // because QString detaches on the next write.
    QString candidate(length, QChar());
    for (int n = 0; n < params.count; ++n) {
        std::int64_t tries = 0;
        for (;;) {
            for (int i = 0; i < length; ++i)
                candidate[i] = alphabet[int(random.below(std::uint32_t(alphabet.size())))];
            // The limit applies to each PIN anew. For one digit the space is 10, so 40 candidates
            // are tested and the 41st throws. A full space always ends here; with one PIN still
            // free, 40 draws miss it in about 1.5% of cases, so the message says "likely".
            if (++tries > 4 * space)
                throw StateError(exhaustedMessage(space, params, existing, drawn.pins.size()));
            if (taken.insert(candidate).second)
                break;
        }
        drawn.pins.push_back(candidate);
        drawn.salts.push_back(random.bytes(PinHash::kSaltLength));
    }
    // Every PIN is placed before any is hashed: an exhausted space fails at once.
    return drawn;
}

// Takes the shared pointer by value so that the drawn PINs outlive each suspension.
QCoro::Task<std::vector<PinRecord>> PinBatchGenerator::hash(std::shared_ptr<const DrawnPins> drawn)
{
    const auto hashed = std::make_shared<std::vector<QString>>(drawn->pins.size());
    std::vector<QFuture<void>> tasks = spawnHashing(drawn, hashed);
    // Every task is waited for, also after a failure: none outlives the call.
    std::exception_ptr failure;
    for (QFuture<void>& task : tasks) {
        try {
            co_await awaitWorkerJob(task);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return recordsOf(*drawn, *hashed);
}

QCoro::Task<std::vector<PinRecord>> PinBatchGenerator::dispatch(PinGenParams params)
{
    // The job owns its parameters, so it does not depend on the caller's data while the worker
    // runs.
    auto job = [params = std::move(params)] { return generate(params); };
    co_return co_await runWorkerJob(std::move(job));
}

}  // namespace kiv
