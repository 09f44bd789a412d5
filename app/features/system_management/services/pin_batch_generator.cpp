/*
 * Draws a batch of unique random PINs and hashes them on the thread pool. generate() fills a set
 * with the existing names of the wanted length, draws each PIN until the set takes it, then hands
 * the records and their salts, paired by index, to hashAll(). dispatch() runs the same work as a
 * worker job that the caller awaits. A length below 1 and a used-up space end in an exception, not
 * in a shorter batch.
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

struct U16Hash {
    std::size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

// Hashes the accepted PINs in groups, the groups spread over the thread pool.
void hashAll(std::vector<PinRecord>& records, const std::vector<QByteArray>& salts)
{
    // At least 1, because this is also the step of the grouping loop, which would not advance with
    // 0.
    const int lanes = std::max(1, Pbkdf2Sha256::lanesPerCore());
    struct Group {
        std::size_t begin, end;
    };
    std::vector<Group> groups;
    // With 8 lanes and 20 records the groups are 0 to 8, 8 to 16 and 16 to 20, the end excluded.
    for (std::size_t i = 0; i < records.size(); i += std::size_t(lanes))
        groups.push_back({i, std::min(records.size(), i + std::size_t(lanes))});
    // The call blocks until the last group is done, so the captured references stay valid. Groups
    // do not overlap and each writes only its own records, so no lock is needed.
    QtConcurrent::blockingMap(groups, [&](const Group& g) {
        std::vector<Pbkdf2Sha256::Job> jobs;
        for (std::size_t i = g.begin; i < g.end; ++i)
            jobs.push_back({records[i].username.toUtf8(), salts[i]});
        const auto keys = Pbkdf2Sha256::deriveBlocks(jobs, PinHash::kIterations);
        // The keys count from 0 within the group: record 10 of the group 8 to 16 takes keys[2].
        for (std::size_t i = g.begin; i < g.end; ++i)
            records[i].hashedPin = PinHash::record(salts[i], keys[i - g.begin]);
    });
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

QString PinBatchGenerator::alphabetFor(const QString& passwordType)
{
    if (passwordType == QLatin1String("Numeric"))
        return QStringLiteral("0123456789");
    if (passwordType == QLatin1String("Alphabetical"))
        return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

// Divides before it multiplies, so a long PIN ends at the cap instead of overflowing. Ten digits
// at length 4 give 10,000.
std::int64_t PinBatchGenerator::searchSpace(int alphabetSize, int length)
{
    std::int64_t space = 1;
    for (int i = 0; i < length; ++i) {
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
    if (params.passwordLength < 1)
        throw std::invalid_argument("A PIN must be at least 1 character long (length " +
                                    std::to_string(params.passwordLength) + " given)");
    SecureRandom random;
    const QString alphabet = alphabetFor(params.passwordType);
    std::vector<PinRecord> records;
    if (params.count <= 0)
        return records;

    const std::int64_t space = searchSpace(int(alphabet.size()), params.passwordLength);
    std::unordered_set<QString, U16Hash> taken;
    // A name of another length can never equal a candidate, so it is neither stored nor counted as
    // existing.
    for (const QString& name : params.existingUsernames)
        if (name.size() == params.passwordLength)
            taken.insert(name);
    const std::size_t existing = taken.size();

    records.reserve(std::size_t(params.count));
    std::vector<QByteArray> salts;
    salts.reserve(std::size_t(params.count));
    const int length = params.passwordLength;
    QString candidate(length, QChar());
    for (int n = 0; n < params.count; ++n) {
        std::int64_t tries = 0;
        for (;;) {
            for (int i = 0; i < length; ++i)
                candidate[i] = alphabet[int(random.below(std::uint32_t(alphabet.size())))];
            // The tries start again at 0 for each PIN. A numeric PIN of length 1 has a space of
            // 10, so the 41st draw throws. This is a limit by chance: with a single value free, 40
            // draws miss it about 1.5% of the time, hence "nearly all" in the message.
            if (++tries > 4 * space)
                throw StateError(exhaustedMessage(space, params, existing, records.size()));
            // Refuses both an existing name and a PIN drawn earlier in this batch, and reserves an
            // accepted one in the same step.
            if (taken.insert(candidate).second)
                break;
        }
        records.push_back({candidate, candidate, QString()});
        salts.push_back(random.bytes(PinHash::kSaltLength));
    }
    // Every PIN is placed before any is hashed: an exhausted space fails at once.
    hashAll(records, salts);
    return records;
}

QCoro::Task<std::vector<PinRecord>> PinBatchGenerator::dispatch(PinGenParams params)
{
    // The job owns the parameters, so the worker does not depend on the caller's copy.
    auto job = [params = std::move(params)] { return generate(params); };
    co_return co_await runWorkerJob(std::move(job));
}

}  // namespace kiv
