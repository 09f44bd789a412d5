// Router jobs: the queued batch and its payload, ids that never collide, the claim with its
// stale limit, release and the retry limit, completion, the pending list and cancellation.

#include "card_store_helpers.h"

#include "core/data/local/vouchers_database.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// The last three digits are not zero, so a value in milliseconds can be told from one cut to
// seconds: job ids end in 123, while attempt times are 1700000000.
constexpr std::int64_t kNowMs = 1'700'000'000'123;

// The two units are spelled "days" and "Days" so that the payload test shows each text arriving as
// given, without a change of case.
BatchProfileParams goldParams()
{
    return {.dataLimit = 5,
            .dataUnit = QStringLiteral("GB"),
            .timeLimit = 30,
            .timeUnit = QStringLiteral("days"),
            .totalValidity = 45,
            .validityUnit = QStringLiteral("Days"),
            .uploadSpeed = QStringLiteral("2M"),
            .downloadSpeed = QStringLiteral("4M"),
            .targetEngine = QStringLiteral("hotspot")};
}

// Each name serves as both username and PIN, which is why the expected payloads repeat it in
// "username" and "rawPin".
std::vector<BatchSyncVoucher> batchCards(const QStringList& names)
{
    std::vector<BatchSyncVoucher> cards;
    for (const QString& name : names)
        cards.push_back({name, name, QStringLiteral("hotspot")});
    return cards;
}

// Inserts a job row directly, not through queueOfflineBatchSync, so that a test can start from any
// status, router or tenant. Returns the row id that claim, release and completion take, which is
// not the text in job_id.
std::int64_t addJob(AppDatabase& db, const QString& jobId, const QString& type, const QString& payload,
                    std::int64_t status = 0, std::optional<QString> target = std::nullopt, QString tenant = {})
{
    return runJob(db, [=](DbSession& s) {
        // Only the required columns are set here. The retry count and the attempt time keep their
        // defaults, seen by jobState as 0 and null.
        ProvisioningJobsCompanion job = ProvisioningJobsCompanion::insert(jobId, type, payload);
        job.status = status;
        job.targetRouterId = target;
        // An empty tenant leaves the column unset, so the row falls to the default tenant, whose
        // jobs the calls under test can see.
        if (!tenant.isEmpty())
            job.tenantId = tenant;
        return s.insert(job);
    });
}

// Gives one job as "status|retry_count|last_attempt_at|payload", for example "0|0|null|{}". A job
// that does not exist gives an empty text, so the comparison fails instead of first() being called
// on an empty list.
QString jobState(AppDatabase& db, std::int64_t id)
{
    const QStringList rows = rowTexts(
        db, QStringLiteral("SELECT status, retry_count, last_attempt_at, payload FROM provisioning_jobs WHERE id = ?"), {id});
    return rows.isEmpty() ? QString() : rows.first();
}

}  // namespace

TEST(ProvisioningJobs, AQueuedBatchWritesItsPayloadAndAuditRow)
{
    FakeClock fake(kNowMs);
    setClock(&fake);
    // Clears the last number handed out, so that the job id ends in exactly the frozen time and
    // not in a later number left by another test.
    ClockIdSource::instance().reset();
    AppDatabase db(dbFolder());
    sync(VouchersDatabase(db).queueOfflineBatchSync(QStringLiteral("online_hub"), QStringLiteral("BTCH_Gold_1"),
                                                   batchCards({QStringLiteral("1001"), QStringLiteral("1002"),
                                                               QStringLiteral("1003")}),
                                                   QStringLiteral("Gold"), goldParams()));
    // The payload is compared as text, so the order of its keys and the absence of spaces count
    // too. A fresh batch has no attempt time and no router, hence the two nulls.
    EXPECT_EQ(
        rowTexts(db, QStringLiteral("SELECT tenant_id, job_id, job_type, retry_count, status, last_attempt_at, "
                                    "target_router_id, payload FROM provisioning_jobs")),
        QStringList{QStringLiteral(
            "PWHOPE_482|batch_sync_BTCH_Gold_1_1700000000123|batch_add_vouchers|0|0|null|null|"
            "{\"batchId\":\"BTCH_Gold_1\",\"profileName\":\"Gold\",\"adminId\":\"online_hub\",\"vouchers\":["
            "{\"username\":\"1001\",\"rawPin\":\"1001\",\"provisioningEngine\":\"hotspot\"},"
            "{\"username\":\"1002\",\"rawPin\":\"1002\",\"provisioningEngine\":\"hotspot\"},"
            "{\"username\":\"1003\",\"rawPin\":\"1003\",\"provisioningEngine\":\"hotspot\"}],"
            "\"profileParams\":{\"dataLimit\":5,\"dataUnit\":\"GB\",\"timeLimit\":30,\"timeUnit\":\"days\","
            "\"totalValidity\":45,\"validityUnit\":\"Days\",\"uploadSpeed\":\"2M\",\"downloadSpeed\":\"4M\","
            "\"targetEngine\":\"hotspot\"}}")});
    // The admin id of the call appears both inside the payload and as the performer of the audit
    // row, and no router makes the batch "unrouted".
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT tenant_id, action, performed_by, details FROM audit_logs")),
              QStringList{QStringLiteral(
                  "PWHOPE_482|BATCH_QUEUED_OFFLINE|online_hub|Batch BTCH_Gold_1 queued for sync (unrouted)")});
}

TEST(ProvisioningJobs, TwoBatchesQueuedInOneMillisecondGetTheirOwnIds)
{
    FakeClock fake(kNowMs);
    setClock(&fake);
    ClockIdSource::instance().reset();
    AppDatabase db(dbFolder());
    VouchersDatabase vouchers(db);
    // Same batch, same cards and a clock that stands still: only the number at the end can keep
    // the job ids apart.
    for (int i = 0; i < 3; ++i)
        sync(vouchers.queueOfflineBatchSync(QStringLiteral("system"), QStringLiteral("B"), batchCards({QStringLiteral("1")}),
                                            QStringLiteral("Gold"), goldParams()));
    // The first batch gets the clock, ...123, and the next two get one more than the last, ...124
    // and ...125.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT job_id FROM provisioning_jobs ORDER BY id")),
              (QStringList{QStringLiteral("batch_sync_B_1700000000123"), QStringLiteral("batch_sync_B_1700000000124"),
                           QStringLiteral("batch_sync_B_1700000000125")}));
    EXPECT_EQ(countRows(db, QStringLiteral("audit_logs")), 3);
}

TEST(ClockIdSource, HandsOutTheClockOrOneMoreThanTheLast)
{
    FakeClock fake(1000);
    setClock(&fake);
    // A source of its own, so the test needs no reset and leaves the shared instance alone.
    ClockIdSource source;
    EXPECT_EQ(source.nextMs(), 1000);
    EXPECT_EQ(source.nextMs(), 1001);
    EXPECT_EQ(source.nextMs(), 1002);
    fake.setMs(1500);
    // The next number is the larger of the clock and the last number plus one: here the larger of
    // 1500 and 1003.
    EXPECT_EQ(source.nextMs(), 1500);
    fake.setMs(900);  // the clock went back
    // The larger of 900 and 1501, so numbers keep rising even when the clock is set back.
    EXPECT_EQ(source.nextMs(), 1501);
}

TEST(ProvisioningJobs, AClaimHoldsForThirtyMinutesThenCanBeTakenOver)
{
    FakeClock fake(kNowMs);
    setClock(&fake);
    AppDatabase db(dbFolder());
    VouchersDatabase vouchers(db);
    const std::int64_t id = addJob(db, QStringLiteral("j1"), QStringLiteral("batch_add_vouchers"), QStringLiteral("{\"a\":1}"));
    // Attempt times are stored in whole seconds, so the 123 ms are dropped.
    const QString first = QString::number(kNowMs / 1000);

    EXPECT_TRUE(sync(vouchers.claimProvisioningJob(id)));
    EXPECT_EQ(jobState(db, id), QStringLiteral("1|0|") + first + QStringLiteral("|{\"a\":1}"));
    // Exactly 1800 seconds after the claim it still holds: only an age above the limit makes it
    // stale.
    fake.advanceMs(1800 * 1000);
    EXPECT_FALSE(sync(vouchers.claimProvisioningJob(id)));
    // The refused claim must not renew the attempt time, or a worker that keeps asking would put
    // off the takeover for ever.
    EXPECT_EQ(jobState(db, id), QStringLiteral("1|0|") + first + QStringLiteral("|{\"a\":1}"));
    fake.advanceMs(1000);
    EXPECT_TRUE(sync(vouchers.claimProvisioningJob(id)));
    // One second later, at 1801, the job is taken over. The attempt time moves to the new claim
    // and the retry count stays 0, since a takeover is not counted as a failed attempt.
    EXPECT_EQ(jobState(db, id), QStringLiteral("1|0|%1|{\"a\":1}").arg(kNowMs / 1000 + 1801));
}

TEST(ProvisioningJobs, OnlyPendingOrAbandonedJobsOfTheTenantCanBeClaimed)
{
    AppDatabase db(dbFolder());
    struct Case {
        const char* name;
        std::int64_t status;
        QString tenant;
        bool claimed;
    };
    // Status 0 is pending, 1 claimed, 2 done and 3 failed. A claimed job without an attempt time
    // has no age to compare with the limit, so it counts as abandoned; otherwise it could never be
    // claimed again.
    const std::vector<Case> cases{
        {"pending", 0, {}, true},
        {"claimed without an attempt time", 1, {}, true},
        {"done", 2, {}, false},
        {"failed", 3, {}, false},
        {"of another tenant", 0, QStringLiteral("T2"), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = addJob(db, QStringLiteral("j%1").arg(++n), QStringLiteral("add_user"),
                                       QStringLiteral("{}"), c.status, std::nullopt, c.tenant);
        EXPECT_EQ(sync(VouchersDatabase(db).claimProvisioningJob(id)), c.claimed);
    }
    // An id without a row is answered with false, not with an exception.
    EXPECT_FALSE(sync(VouchersDatabase(db).claimProvisioningJob(999)));
}

TEST(ProvisioningJobs, TheFourthFailedAttemptFailsTheJobForGood)
{
    AppDatabase db(dbFolder());
    VouchersDatabase vouchers(db);
    const std::int64_t id = addJob(db, QStringLiteral("j1"), QStringLiteral("batch_add_vouchers"), QStringLiteral("{\"a\":1}"));
    // The result is the number of rows changed. Release acts on claimed jobs only, so here it is 0
    // and the retry count does not move.
    EXPECT_EQ(sync(vouchers.releaseProvisioningJob(id)), 0);  // not claimed
    EXPECT_EQ(jobState(db, id), QStringLiteral("0|0|null|{\"a\":1}"));

    // The state after each round of claim and release. Three failures put the job back to pending
    // with counts 1, 2 and 3; the fourth sets status 3 and empties the payload.
    const QStringList expected{QStringLiteral("0|1|{\"a\":1}"), QStringLiteral("0|2|{\"a\":1}"),
                               QStringLiteral("0|3|{\"a\":1}"), QStringLiteral("3|4|{}")};
    for (const QString& state : expected) {
        // Each release needs a claim before it, so the test stops here if one is refused.
        ASSERT_TRUE(sync(vouchers.claimProvisioningJob(id)));
        EXPECT_EQ(sync(vouchers.releaseProvisioningJob(id)), 1);
        EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT status, retry_count, payload FROM provisioning_jobs")).first(), state);
    }
    // Status 3 is final for claims, so a fifth round cannot begin.
    EXPECT_FALSE(sync(vouchers.claimProvisioningJob(id)));
}

TEST(ProvisioningJobs, CompletionEmptiesThePayloadWhateverTheStateAndIsAudited)
{
    AppDatabase db(dbFolder());
    const std::int64_t pending = addJob(db, QStringLiteral("j1"), QStringLiteral("batch_add_vouchers"), QStringLiteral("{\"a\":1}"));
    const std::int64_t failed = addJob(db, QStringLiteral("j2"), QStringLiteral("remove_user"), QStringLiteral("{}"), 3);
    // Neither job was claimed first: completion does not ask for status 1, and even a failed job
    // becomes done.
    sync(VouchersDatabase(db).completeProvisioningJob(pending));
    sync(VouchersDatabase(db).completeProvisioningJob(failed));
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT status, payload FROM provisioning_jobs ORDER BY id")),
              (QStringList{QStringLiteral("2|{}"), QStringLiteral("2|{}")}));
    // The number in the details is the row id, not the text "j1" or "j2" of job_id.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT action, performed_by, details FROM audit_logs ORDER BY id")),
              (QStringList{QStringLiteral("PROVISIONING_COMPLETE|system|Job ID: %1 provisioned successfully").arg(pending),
                           QStringLiteral("PROVISIONING_COMPLETE|system|Job ID: %1 provisioned successfully").arg(failed)}));
}

TEST(ProvisioningJobs, ThePendingListHasOnlyUnroutedPendingJobsOfTheTenant)
{
    AppDatabase db(dbFolder());
    addJob(db, QStringLiteral("wanted1"), QStringLiteral("batch_add_vouchers"), QStringLiteral("{}"));
    // This job and the next ones each break one condition: a router is set, the tenant is another,
    // or the status is 1, 2 or 3. The job type is no condition, as wanted2 shows.
    addJob(db, QStringLiteral("routed"), QStringLiteral("batch_add_vouchers"), QStringLiteral("{}"), 0, QStringLiteral("r1"));
    addJob(db, QStringLiteral("tenant"), QStringLiteral("batch_add_vouchers"), QStringLiteral("{}"), 0, std::nullopt,
           QStringLiteral("T2"));
    for (int status = 1; status <= 3; ++status)
        addJob(db, QStringLiteral("s%1").arg(status), QStringLiteral("add_user"), QStringLiteral("{}"), status);
    addJob(db, QStringLiteral("wanted2"), QStringLiteral("add_user"), QStringLiteral("{}"));
    QStringList found;
    for (const ProvisioningJobRecord& job : sync(VouchersDatabase(db).getPendingJobsUnrouted()))
        found << job.jobId;
    // Sorted because the order of the list is not under test.
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("wanted1"), QStringLiteral("wanted2")}));
}

TEST(ProvisioningJobs, LikePatternsMatchValuesLiterally)
{
    struct Case {
        QString value;
        QString pattern;
    };
    // The value is escaped twice, first for JSON and then for LIKE. The value a\b becomes a\\b in
    // JSON, and LIKE needs each backslash doubled again, so the pattern holds four. Without the
    // second step the _ in A_1 would stand for any one character, and the % in 50% for any text.
    const std::vector<Case> cases{
        {QStringLiteral("A_1"), QStringLiteral("%\"username\":\"A\\_1\"%")},
        {QStringLiteral("50%"), QStringLiteral("%\"username\":\"50\\%\"%")},
        {QStringLiteral("a\\b"), QStringLiteral("%\"username\":\"a\\\\\\\\b\"%")},
        {QStringLiteral("say \"hi\""), QStringLiteral("%\"username\":\"say \\\\\"hi\\\\\"\"%")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VouchersDatabase::payloadLikePattern(QStringLiteral("username"), c.value), c.pattern) << c.value.toStdString();
}

TEST(ProvisioningJobs, CancellingACardTakesItOutOfItsBatchJobAndCancelsTheJobOnlyWhenEmpty)
{
    AppDatabase db(dbFolder());
    // Builds payloads with toJsonText, so the expected text after a card is removed can be written
    // as the same batch with fewer names.
    const auto batchPayload = [](const QString& batch, const QStringList& names) {
        return BatchSyncPayload{batch, QStringLiteral("Gold"), QStringLiteral("system"), batchCards(names), goldParams()}
            .toJsonText();
    };
    const std::int64_t batch = addJob(db, QStringLiteral("b1"), QStringLiteral("batch_add_vouchers"),
                                      batchPayload(QStringLiteral("B1"), {QStringLiteral("A_1"), QStringLiteral("X2"),
                                                                         QStringLiteral("X3")}));
    // AB1 would match A_1 if the underscore were a wildcard, and a_1 would match because LIKE in
    // SQLite ignores the case of ASCII letters. Both must survive, so case has to be compared
    // exactly.
    const std::int64_t lookalike = addJob(db, QStringLiteral("b2"), QStringLiteral("batch_add_vouchers"),
                                          batchPayload(QStringLiteral("B2"), {QStringLiteral("AB1"), QStringLiteral("a_1")}));
    // Holds X2 like the first batch, but is already claimed, so cancelling must leave it alone.
    const std::int64_t claimed = addJob(db, QStringLiteral("b3"), QStringLiteral("batch_add_vouchers"),
                                        batchPayload(QStringLiteral("B3"), {QStringLiteral("X2")}), 1);
    // A job for a single user has no card list to shorten, so cancelling its name cancels the
    // whole job.
    const std::int64_t addUser = addJob(db, QStringLiteral("u1"), QStringLiteral("add_user"),
                                        QStringLiteral("{\"targetEngine\":\"hotspot\",\"username\":\"X3\",\"password\":\"X3\"}"));
    const std::int64_t otherUser = addJob(db, QStringLiteral("u2"), QStringLiteral("remove_user"),
                                          QStringLiteral("{\"username\":\"x3\"}"));
    VouchersDatabase vouchers(db);

    sync(vouchers.cancelProvisioningJobsForUsernames({QStringLiteral("A_1"), QStringLiteral("X3")}));
    // A_1 and X3 are gone from the list, X2 remains, and the job is still pending with its other
    // fields unchanged.
    EXPECT_EQ(jobState(db, batch), QStringLiteral("0|0|null|") + batchPayload(QStringLiteral("B1"), {QStringLiteral("X2")}));
    EXPECT_EQ(jobState(db, lookalike),
              QStringLiteral("0|0|null|") + batchPayload(QStringLiteral("B2"), {QStringLiteral("AB1"), QStringLiteral("a_1")}));
    EXPECT_EQ(jobState(db, addUser), QStringLiteral("3|0|null|{}"));
    EXPECT_EQ(jobState(db, otherUser), QStringLiteral("0|0|null|{\"username\":\"x3\"}"));

    sync(vouchers.cancelProvisioningJobsForUsernames({QStringLiteral("X2")}));
    // X2 was the last card, so the job is now cancelled: status 3 with an empty payload.
    EXPECT_EQ(jobState(db, batch), QStringLiteral("3|0|null|{}"));
    EXPECT_EQ(jobState(db, claimed), QStringLiteral("1|0|null|") + batchPayload(QStringLiteral("B3"), {QStringLiteral("X2")}));
}

TEST(ProvisioningJobs, CancellingABatchCancelsOnlyItsPendingJobs)
{
    AppDatabase db(dbFolder());
    const auto payload = [](const QString& batch) {
        return BatchSyncPayload{batch, QStringLiteral("Gold"), QStringLiteral("system"), batchCards({QStringLiteral("1")}),
                                goldParams()}
            .toJsonText();
    };
    struct Job {
        QString batch;
        std::int64_t status;
        QString after;
    };
    // BX1 guards against the underscore as a wildcard, b_1 against ignored case, and B_10 against
    // a match on the beginning only. Of the two jobs for C, the pending one is cancelled and the
    // claimed one keeps its payload.
    const std::vector<Job> jobs{
        {QStringLiteral("B_1"), 0, QStringLiteral("3|{}")},
        {QStringLiteral("BX1"), 0, QStringLiteral("0|") + payload(QStringLiteral("BX1"))},
        {QStringLiteral("b_1"), 0, QStringLiteral("0|") + payload(QStringLiteral("b_1"))},
        {QStringLiteral("B_10"), 0, QStringLiteral("0|") + payload(QStringLiteral("B_10"))},
        {QStringLiteral("C"), 0, QStringLiteral("3|{}")},
        {QStringLiteral("C"), 1, QStringLiteral("1|") + payload(QStringLiteral("C"))},
    };
    int n = 0;
    for (const Job& job : jobs)
        addJob(db, QStringLiteral("j%1").arg(++n), QStringLiteral("batch_add_vouchers"), payload(job.batch), job.status);
    sync(VouchersDatabase(db).cancelProvisioningJobsForBatches({QStringLiteral("B_1"), QStringLiteral("C")}));
    // The jobs were inserted in the order of the list, so the rows sorted by id line up with the
    // expected states one by one.
    QStringList expected;
    for (const Job& job : jobs)
        expected << job.after;
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT status, payload FROM provisioning_jobs ORDER BY id")), expected);
}
