// Router jobs that wait for the next connection.

#include "vouchers_database.h"

#include "core/data/local/app_database.h"
#include "core/data/local/sql_like.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"

#include <nlohmann/json.hpp>

#include <map>

namespace kiv {

namespace {

// Given to customUpdate as the changed table by the claim, the release and the completion, so
// those three announce it; the cancellations give an empty set instead.
const QString kJobs = QStringLiteral("provisioning_jobs");

// `"key":"value"` exactly as the payload writer puts it.
QString payloadMember(const QString& key, const QString& value)
{
    // The value goes through the JSON encoder, so a quote or backslash in it is escaped just as in
    // the stored text: a"b under `username` becomes "username":"a\"b". The key is put in raw and
    // so has to be plain text.
    return QLatin1Char('"') + key + QStringLiteral("\":") +
           QString::fromStdString(nlohmann::ordered_json(value.toStdString()).dump());
}

// Pending jobs whose payload carries `"key":<value>`. LIKE finds the member; instr() keeps the
// match exact, since LIKE ignores the case of ASCII letters.
const QString kMatchingPending = QStringLiteral(
    "status = 0 AND payload LIKE ? ESCAPE '\\' AND instr(payload, ?) > 0");

// The two arguments stand in the order of the placeholders in kMatchingPending: first the LIKE
// pattern, then the exact text for instr().
SqlArgs matchArgs(const QString& key, const QString& value)
{
    return {VouchersDatabase::payloadLikePattern(key, value), payloadMember(key, value)};
}

// Touches a job only while it is still pending; one that is claimed or finished keeps its status
// and payload. Emptying the payload leaves no card data behind in the cancelled row.
void cancelJob(DbSession& s, std::int64_t id)
{
    // Like the other cancellations, this does not announce the table.
    s.customUpdate(QStringLiteral("UPDATE provisioning_jobs SET status = 3, payload = '{}' WHERE id = ? AND status = 0"),
                   {id}, {});
}

// Removes the named cards from a batch payload. Answers the cards left, or nothing when the
// payload is not a batch that lists cards.
std::optional<std::size_t> removeCards(nlohmann::ordered_json& payload, const QSet<QString>& names, bool& removed)
{
    removed = false;
    // Text that could not be parsed arrives here as a discarded value, which is not an object, so
    // it ends in the same empty answer as a payload of another shape.
    if (!payload.is_object())
        return std::nullopt;
    auto cards = payload.find("vouchers");
    if (cards == payload.end() || !cards->is_array())
        return std::nullopt;
    // The cards to keep go into a new array in their old order. With cards A, B, C and the name B,
    // A and C remain, the answer is 2 and `removed` is true; with an unknown name the answer is 3
    // and `removed` stays false.
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    for (auto& card : *cards) {
        // A card that is not an object, or whose username is missing or not text, can match no
        // name and is kept.
        const auto name = card.is_object() ? card.find("username") : card.end();
        if (card.is_object() && name != card.end() && name->is_string() &&
            names.contains(QString::fromStdString(name->get<std::string>()))) {
            removed = true;
            continue;
        }
        kept.push_back(std::move(card));
    }
    *cards = std::move(kept);
    return cards->size();
}

}  // namespace

// The value is JSON-encoded first and escaped for LIKE second, because the pattern has to match
// stored JSON text; the other order would encode the LIKE escapes themselves. The value card7
// under `username` gives %"username":"card7"%. The key is not escaped, so a % or _ in it would act
// as a wildcard.
QString VouchersDatabase::payloadLikePattern(const QString& key, const QString& value)
{
    const QString encoded = sqlLikeEscaped(QString::fromStdString(nlohmann::ordered_json(value.toStdString()).dump()));
    return QStringLiteral("%\"") + key + QStringLiteral("\":") + encoded + QLatin1Char('%');
}

// ---- queueOfflineBatchSync ----

void VouchersDatabase::queueOfflineBatchSync(DbSession& s,
                                             const QString& actor,
                                             const QString& batchId,
                                             const std::vector<BatchSyncVoucher>& vouchers,
                                             const QString& profileName,
                                             const BatchProfileParams& profileParams)
{
    // The number from ClockIdSource sets apart two queue requests for the same batch. Claim,
    // release and completion find the row by its integer `id` column, not by this text.
    const QString jobId =
        QStringLiteral("batch_sync_") + batchId + QLatin1Char('_') + QString::number(ClockIdSource::instance().nextMs());
    const BatchSyncPayload payload{batchId, profileName, actor, vouchers, profileParams};
    // The job and its audit entry are stored together: if either insert throws, neither stays.
    s.transaction([&](DbSession& t) {
        ProvisioningJobsCompanion job =
            ProvisioningJobsCompanion::insert(jobId, QString::fromLatin1(batchJobType), payload.toJsonText());
        // The unrouted reads select on a null target router, so this is what makes the job visible
        // to them.
        job.targetRouterId = std::nullopt;
        t.insert(job);
        insertAuditLog(t, QStringLiteral("BATCH_QUEUED_OFFLINE"),
                       QStringLiteral("Batch ") + batchId + QStringLiteral(" queued for sync (unrouted)"), actor);
    });
}

QCoro::Task<void> VouchersDatabase::queueOfflineBatchSync(QString actor,
                                                          QString batchId,
                                                          std::vector<BatchSyncVoucher> vouchers,
                                                          QString profileName,
                                                          BatchProfileParams profileParams)
{
    // The arguments are owned by the lambda because it runs later, when the caller's objects may
    // be gone.
    return m_db.run([actor = std::move(actor), batchId = std::move(batchId), vouchers = std::move(vouchers),
                     profileName = std::move(profileName),
                     profileParams = std::move(profileParams)](DbSession& s) {
        VouchersDatabase::queueOfflineBatchSync(s, actor, batchId, vouchers, profileName, profileParams);
    });
}

// ---- the queue's reads and state changes ----

std::vector<ProvisioningJobRecord> VouchersDatabase::getPendingJobsUnrouted(DbSession& s)
{
    return s.select<ProvisioningJobRecord>(
        QStringLiteral("SELECT * FROM provisioning_jobs WHERE tenant_id = ? AND status = 0 AND target_router_id IS NULL"),
        {defaultTenantId()});
}

QCoro::Task<std::vector<ProvisioningJobRecord>> VouchersDatabase::getPendingJobsUnrouted()
{
    return m_db.run([](DbSession& s) { return VouchersDatabase::getPendingJobsUnrouted(s); });
}

// Besides pending jobs this finds claims that were neither released nor completed in time. Reading
// reserves nothing, so each job still has to be won through claimProvisioningJob before it is run.
std::vector<ProvisioningJobRecord> VouchersDatabase::getReplayableJobsUnrouted(DbSession& s)
{
    // The claim's own condition, so that every job read here can be claimed.
    return s.select<ProvisioningJobRecord>(
        QStringLiteral("SELECT * FROM provisioning_jobs WHERE tenant_id = ? AND target_router_id IS NULL AND "
                       "(status = 0 OR (status = 1 AND (last_attempt_at IS NULL OR last_attempt_at < ?)))"),
        {defaultTenantId(), clock().nowSeconds() - staleClaimSeconds});
}

QCoro::Task<std::vector<ProvisioningJobRecord>> VouchersDatabase::getReplayableJobsUnrouted()
{
    return m_db.run([](DbSession& s) { return VouchersDatabase::getReplayableJobsUnrouted(s); });
}

bool VouchersDatabase::claimProvisioningJob(DbSession& s, std::int64_t jobId)
{
    // One clock reading serves as the new stamp and as the base of the age limit. If
    // staleClaimSeconds were 300 and now 10000, a claim stamped 9699 could be taken over, but one
    // stamped 9700 could not, as the comparison is strict.
    const std::int64_t now = clock().nowSeconds();
    // Test and change are one statement, so of two callers only the first gets the job: its fresh
    // stamp makes the condition false for the second.
    const int changed = s.customUpdate(
        QStringLiteral("UPDATE provisioning_jobs SET status = 1, last_attempt_at = ? WHERE id = ? AND tenant_id = ? "
                       "AND (status = 0 OR (status = 1 AND (last_attempt_at IS NULL OR last_attempt_at < ?)))"),
        {now, jobId, defaultTenantId(), now - staleClaimSeconds}, {kJobs});
    // False means the job is unknown, belongs to another tenant, is finished or cancelled, or is
    // held by a recent claim; the caller must not run it then.
    return changed == 1;
}

QCoro::Task<bool> VouchersDatabase::claimProvisioningJob(std::int64_t jobId)
{
    return m_db.run([jobId](DbSession& s) { return VouchersDatabase::claimProvisioningJob(s, jobId); });
}

int VouchersDatabase::releaseProvisioningJob(DbSession& s, std::int64_t jobId)
{
    // SQL evaluates the SET expressions on the old row, so `retry_count + 1` is the new count in
    // all three. If maxRetries were 3, a count of 2 becomes 3 and the job is pending again; a
    // count of 3 becomes 4, and the job is cancelled with its payload emptied. A second release
    // finds no status 1 and counts no further retry.
    return s.customUpdate(
        QStringLiteral("UPDATE provisioning_jobs SET retry_count = retry_count + 1, "
                       "status = CASE WHEN retry_count + 1 > ? THEN 3 ELSE 0 END, "
                       "payload = CASE WHEN retry_count + 1 > ? THEN '{}' ELSE payload END "
                       "WHERE id = ? AND tenant_id = ? AND status = 1"),
        {maxRetries, maxRetries, jobId, defaultTenantId()}, {kJobs});
}

QCoro::Task<int> VouchersDatabase::releaseProvisioningJob(std::int64_t jobId)
{
    return m_db.run([jobId](DbSession& s) { return VouchersDatabase::releaseProvisioningJob(s, jobId); });
}

void VouchersDatabase::completeProvisioningJob(DbSession& s, std::int64_t jobId)
{
    s.transaction([&](DbSession& t) {
        // Status 2 fits neither the pending nor the stale-claim condition, so a completed job is
        // not replayed.
        t.customUpdate(QStringLiteral("UPDATE provisioning_jobs SET payload = '{}', status = 2 WHERE id = ?"), {jobId},
                       {kJobs});
        insertAuditLog(t, QStringLiteral("PROVISIONING_COMPLETE"),
                       QStringLiteral("Job ID: ") + QString::number(jobId) + QStringLiteral(" provisioned successfully"),
                       QStringLiteral("system"));
    });
}

QCoro::Task<void> VouchersDatabase::completeProvisioningJob(std::int64_t jobId)
{
    return m_db.run([jobId](DbSession& s) { VouchersDatabase::completeProvisioningJob(s, jobId); });
}

// ---- cancellation ----

void VouchersDatabase::cancelProvisioningJobsForUsernames(DbSession& s, const QStringList& usernames)
{
    if (usernames.isEmpty())
        return;
    // One transaction: a batch payload is read, cut and written back.
    s.transaction([&](DbSession& t) {
        struct Match {
            QString type;
            QString payload;
            QSet<QString> names;
        };
        // Matches are grouped by job, since one batch may list several of the names. If job 7
        // holds A, B, C and A and C are cancelled, both queries return it, and it is cut once to
        // B. Cutting it once per name from the text read here would bring A back.
        std::map<std::int64_t, Match> matches;
        for (const QString& name : usernames) {
            const auto rows = t.customSelect(
                QStringLiteral("SELECT id, job_type, payload FROM provisioning_jobs WHERE ") + kMatchingPending,
                matchArgs(QStringLiteral("username"), name));
            for (const SqlRow& row : rows) {
                Match& match = matches[row.get<std::int64_t>(QStringLiteral("id"))];
                match.type = row.get<QString>(QStringLiteral("job_type"));
                match.payload = row.get<QString>(QStringLiteral("payload"));
                match.names.insert(name);
            }
        }
        for (const auto& [id, match] : matches) {
            // A job of another type is not cut down: one matching username cancels it whole.
            if (match.type != QLatin1String(batchJobType)) {
                cancelJob(t, id);
                continue;
            }
            // Parsing without exceptions lets a damaged payload end in the cancellation of that
            // one job instead of rolling back the whole transaction.
            auto payload = nlohmann::ordered_json::parse(match.payload.toStdString(), nullptr, false);
            bool removed = false;
            const std::optional<std::size_t> left = removeCards(payload, match.names, removed);
            if (!left || *left == 0) {
                cancelJob(t, id);
            } else if (removed) {
                // Written only when a card was really taken out; a username found elsewhere in the
                // payload leaves the job as it is.
                t.customUpdate(QStringLiteral("UPDATE provisioning_jobs SET payload = ? WHERE id = ? AND status = 0"),
                               {QString::fromStdString(payload.dump()), id}, {});
            }
        }
    });
}

QCoro::Task<void> VouchersDatabase::cancelProvisioningJobsForUsernames(QStringList usernames)
{
    return m_db.run([usernames = std::move(usernames)](DbSession& s) {
        VouchersDatabase::cancelProvisioningJobsForUsernames(s, usernames);
    });
}

void VouchersDatabase::cancelProvisioningJobsForBatches(DbSession& s, const QStringList& batchIds)
{
    // The whole job goes, so no payload is read back. The closing quote is part of the match, so
    // batch B1 does not also hit B12.
    for (const QString& batchId : batchIds)
        s.customUpdate(QStringLiteral("UPDATE provisioning_jobs SET status = 3, payload = '{}' WHERE ") + kMatchingPending,
                       matchArgs(QStringLiteral("batchId"), batchId), {});
}

QCoro::Task<void> VouchersDatabase::cancelProvisioningJobsForBatches(QStringList batchIds)
{
    return m_db.run([batchIds = std::move(batchIds)](DbSession& s) {
        VouchersDatabase::cancelProvisioningJobsForBatches(s, batchIds);
    });
}

}  // namespace kiv
