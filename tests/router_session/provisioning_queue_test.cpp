// The provisioning queue over a real database and the wire-level peers: slices and pauses, the
// claim, the closing audit row, event and alert, failing batch jobs and their retry limit, the
// reconnect try, stale claims and old jobs, and replays that meet cards already on the router.

#include "core/services/card_clash_report.h"
#include "router_session/queue_fixture.h"

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

// A job of a type the queue does not know: completed as it is.
const QString kNoop = QStringLiteral(R"({"note":"restored"})");

class ProvisioningQueueTest : public QueueFixture {};

TEST_F(ProvisioningQueueTest, NothingPendingWritesNothing)
{
    registeredSession(PeerKind::rest);
    EXPECT_TRUE(runQueue().empty());
    EXPECT_TRUE(runAudits().isEmpty());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(alerts.empty());
    // The running mark must be cleared on this early way out too, or later triggers would be
    // turned away.
    EXPECT_FALSE(queue->isRunning());
}

TEST_F(ProvisioningQueueTest, SlicesOfFiftyWithTheirPausesAndOneRunAtATime)
{
    // 120 jobs make slices of 50, 50 and 20.
    registeredSession(PeerKind::rest);
    for (int i = 0; i < 120; ++i)
        addJob(QStringLiteral("noop"), kNoop);
    LogCapture logs;
    bool secondReturned = false;
    // The function is called with the index of each pause, and the run's pauses come back in
    // milliseconds, in order.
    const std::vector<std::int64_t> pauses = runQueue([&](std::size_t pause) {
        if (pause == 0) {
            // A trigger during the run does nothing.
            sync(queue->processFallbackQueue());
            // Reached only if the second call returns while the first run still sits in its pause,
            // so it must not wait for that run.
            secondReturned = true;
        }
    });
    EXPECT_TRUE(secondReturned);
    std::vector<std::int64_t> expected;
    for (int slice : {50, 50, 20}) {
        // Each job is followed by 200 ms, the last one included. The extra 500 ms comes after the
        // two full slices but not after the final one: 122 pauses in all.
        expected.insert(expected.end(), static_cast<std::size_t>(slice), 200);
        if (slice == 50)
            expected.push_back(500);
    }
    EXPECT_EQ(pauses, expected);
    for (const char* line : {"[ProvisioningQueue] Processing batch 1 (50 jobs, 120 remaining)...",
                             "[ProvisioningQueue] Processing batch 2 (50 jobs, 70 remaining)...",
                             "[ProvisioningQueue] Processing batch 3 (20 jobs, 20 remaining)...",
                             "[ProvisioningQueue] Fallback queue done: 120 processed, 0 failed"})
        EXPECT_EQ(logs.lines().count(QString::fromUtf8(line)), 1) << line;
    // The audit row, the event and the alert come once for the whole run, not once per slice.
    EXPECT_EQ(runAudits(), QStringList{R"({"processed":120,"failed":0,"total":120})"});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].processed, 120);
    EXPECT_EQ(events[0].total, 120);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].category, "offline_sync_complete");
    EXPECT_EQ(alerts[0].title, "Offline Sync Complete");
    EXPECT_EQ(alerts[0].message, "120 offline voucher(s) synced to router successfully.");
    // The first number is the job's status, with 2 for done; the second counts its failed
    // attempts.
    EXPECT_EQ(jobs().count(QStringLiteral("2|0|1")), 120);
}

TEST_F(ProvisioningQueueTest, AClaimTakenElsewhereCountsOnlyInTheTotal)
{
    registeredSession(PeerKind::rest);
    const std::int64_t first = addJob(QStringLiteral("noop"), kNoop);
    const std::int64_t second = addJob(QStringLiteral("noop"), kNoop);
    addJob(QStringLiteral("noop"), kNoop);
    Q_UNUSED(first);
    const auto takenElsewhere = [this](std::int64_t id) {
        // Written straight to the table, with the present time, so the claim looks fresh and the
        // run may not take it over.
        runJob(*db, [id](DbSession& s) {
            s.customUpdate(QStringLiteral("UPDATE provisioning_jobs SET status = 1, last_attempt_at = ? WHERE id = ?"),
                           {clock().nowSeconds(), id}, {QStringLiteral("provisioning_jobs")});
        });
    };
    // Another writer takes the second job while the first one's pause runs: skipped, no pause.
    const std::vector<std::int64_t> pauses = runQueue([&](std::size_t pause) {
        if (pause == 0)
            takenElsewhere(second);
    });
    EXPECT_EQ(pauses, (std::vector<std::int64_t>{200, 200}));
    // The lost job is neither processed nor failed, which is why 2 and 0 do not add up to the
    // total of 3.
    EXPECT_EQ(runAudits(), QStringList{R"({"processed":2,"failed":0,"total":3})"});
    ASSERT_EQ(alerts.size(), 1u);
    // Once processed and total differ, the alert gives the counts and not the plain success text.
    EXPECT_EQ(alerts[0].message, "2 synced, 0 failed out of 3 total.");

    // Every claim lost (taken while the run reconnects): the audit row, and nothing else.
    const std::int64_t third = addJob(QStringLiteral("noop"), kNoop);
    events.clear();
    alerts.clear();
    const std::shared_ptr<RouterGateway> client = service->gateway();
    // The disconnected client forces the run through the reconnect callback, which is the moment
    // used to take the job away.
    sync(client->disconnect());
    queue->setReconnectCallback([&]() -> QCoro::Task<bool> {
        // The total of 1 below shows that the job was counted before this ran, although its claim
        // is then lost.
        takenElsewhere(third);
        co_return (co_await client->connect(QStringLiteral("127.0.0.1"), restPeer->tlsPort(), kUser, kPassword, true)).ok;
    });
    // No pauses are reported, because no job was worked on.
    EXPECT_TRUE(runQueue().empty());
    EXPECT_EQ(runAudits().last(), R"({"processed":0,"failed":0,"total":1})");
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ProvisioningQueueTest, ReconnectYieldingTrueWhileStillDisconnectedTouchesNoJob)
{
    registeredSession(PeerKind::rest);
    addJob(QStringLiteral("noop"), kNoop);
    sync(service->gateway()->disconnect());
    LogCapture logs;
    EXPECT_TRUE(runQueue().empty());  // no reconnect callback: ends quietly
    int tries = 0;
    // Claims success without connecting anything. The queue has to check the connection itself and
    // not rely on the answer.
    queue->setReconnectCallback([&]() -> QCoro::Task<bool> {
        ++tries;
        co_return true;
    });
    EXPECT_TRUE(runQueue().empty());
    // One run makes one attempt to reconnect and leaves the rest to the next connect.
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("[ProvisioningQueue] Reconnect failed — queue will retry on next connect.")));
    // Status, attempts and end mark are all still 0: a missing connection must not use up one of
    // the job's attempts.
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("0|0|0")});
    EXPECT_TRUE(runAudits().isEmpty());
    EXPECT_TRUE(events.empty());
}

TEST_F(ProvisioningQueueTest, ABatchJobPushesItsCardsAndMarksTheBatchSynced)
{
    registeredSession(PeerKind::rest);
    const QString batch = queueBatch(QStringLiteral("BTCH_Gold_A"), QStringLiteral("7100"), 3);
    // Queued two days before this connect: still replayed.
    fake.advanceMs(2 * 86'400'000);
    // The pauses are of no interest here; the run is over when this returns.
    runQueue();
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("2|0|1")});
    EXPECT_EQ(pendingCards(batch), 0);
    // The cards refer to this profile by name, so it has to be on the router along with them.
    const auto profile = model->find("ip/hotspot/user/profile", "Gold");
    ASSERT_TRUE(profile);
    EXPECT_EQ(QString::fromStdString(profile->value("rate-limit", std::string())), "2M/4M");
    for (const char* name : {"71001", "71002", "71003"}) {
        const auto user = model->find("ip/hotspot/user", name);
        ASSERT_TRUE(user) << name;
        // 5,368,709,120 bytes are 5 × 1024 × 1024 × 1024, so 5 GiB.
        EXPECT_EQ(user->value("limit-bytes-total", std::string()), "5368709120");
        EXPECT_EQ(user->value("limit-uptime", std::string()), "30d");
        EXPECT_EQ(user->value("comment", std::string()), "Kiv Batch BTCH_Gold_A");
    }
    // The message counts jobs, not cards: three cards in one batch job give 1.
    EXPECT_EQ(alerts.back().message, "1 offline voucher(s) synced to router successfully.");
}

TEST_F(ProvisioningQueueTest, AMissingPinFailsTheJobUntilItsFourthAttempt)
{
    registeredSession(PeerKind::rest);
    addCards(*db, cardRun(QStringLiteral("8100"), 2, CardSpec{.batchId = QStringLiteral("B_NOPIN")}));
    sync(repository->markBatchSyncPending(QStringLiteral("B_NOPIN")));
    // The second card has no rawPin, so this job can never succeed, however often it is replayed.
    addJob(QStringLiteral("batch_add_vouchers"),
           QStringLiteral(R"({"batchId":"B_NOPIN","profileName":"default","vouchers":[)"
                          R"({"username":"81001","rawPin":"81001","provisioningEngine":"hotspot"},)"
                          R"({"username":"81002","provisioningEngine":"hotspot"}]})"));
    LogCapture logs;
    for (int attempt = 1; attempt <= 4; ++attempt)
        runQueue();
    // A failed run puts the job back in line until its fourth attempt, which moves it to status 3
    // for good.
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("3|4|1")});
    EXPECT_TRUE(logs.contains(QStringLiteral("[ProvisioningQueue] Skipping card 2 of batch B_NOPIN — rawPin missing from payload.")));
    EXPECT_EQ(runAudits().last(), R"({"processed":0,"failed":1,"total":1})");
    EXPECT_EQ(alerts.back().message, "0 synced, 1 failed out of 1 total.");
    // The card that was created is on the router once, and marked; the other stays pending.
    EXPECT_EQ(model->count("ip/hotspot/user"), 1u);
    EXPECT_EQ(pendingCards(QStringLiteral("B_NOPIN")), 1);
    // A job in the failed state is not read again.
    EXPECT_TRUE(runQueue().empty());
}

TEST_F(ProvisioningQueueTest, AClaimLeftByACrashIsTakenAgainAfterHalfAnHour)
{
    registeredSession(PeerKind::rest);
    const std::int64_t id = addJob(QStringLiteral("noop"), kNoop);
    // The job is claimed but never finished, so its row stays at status 1 with a claim time.
    ASSERT_TRUE(sync(repository->claimJob(id)));  // a run that then died
    // After exactly 1,800 s the claim still holds; one second more is needed before the job can be
    // taken again.
    fake.advanceMs(1'800'000);
    EXPECT_TRUE(runQueue().empty());
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("1|0|0")});
    fake.advanceMs(1'000);
    runQueue();
    // Taking over a stale claim does not count as a failed attempt.
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("2|0|1")});

    // A claim without a time is free at once.
    const std::int64_t timeless = addJob(QStringLiteral("noop"), kNoop);
    // Without a time there is no age to compare, so such a claim would stay stuck forever if it
    // were not treated as free.
    runJob(*db, [timeless](DbSession& s) {
        s.customUpdate(QStringLiteral("UPDATE provisioning_jobs SET status = 1, last_attempt_at = NULL WHERE id = ?"),
                       {timeless}, {QStringLiteral("provisioning_jobs")});
    });
    runQueue();
    EXPECT_EQ(jobs().last(), QStringLiteral("2|0|1"));
}

TEST_F(ProvisioningQueueTest, AReplayCountsCardsAlreadyThereAndReportsClashes)
{
    registeredSession(PeerKind::api);
    const QString batch = queueBatch(QStringLiteral("BTCH_Gold_R"), QStringLiteral("9100"), 4);
    // A push that stopped after two cards, and a router user of its own under card 3's name.
    model->add("ip/hotspot/user", {{"name", "91001"}, {"password", "91001"}, {"profile", "Gold"},
                                   {"limit-bytes-total", "5368709120"}, {"limit-uptime", "4w2d"}});
    // Card 1 has its uptime as 4w2d, which is 4 × 7 + 2 = 30 days, and this one as 30d. Both have
    // to count as the card itself.
    model->add("ip/hotspot/user", {{"name", "91002"}, {"password", "91002"}, {"profile", "Gold"},
                                   {"limit-bytes-total", "5368709120"}, {"limit-uptime", "30d"}});
    // Same name, but another password and profile, so this user is not the card and must be left
    // as it is.
    model->add("ip/hotspot/user", {{"name", "91003"}, {"password", "not-the-pin"}, {"profile", "default"}});
    LogCapture logs;
    runQueue();
    // The clash is reported by position in the batch, which lets the card be found without writing
    // its code to the log.
    EXPECT_TRUE(logs.contains(QStringLiteral("1 cards clash with users already on the router (batch BTCH_Gold_R, position 3)")));
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("9100"))) << line.toStdString();
    // Back to status 0 with one attempt used: a clash counts against the same retry limit as other
    // failures.
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("0|1|0")});  // released, not done
    // The three users from before plus card 4: the clash at position 3 does not stop the cards
    // after it.
    EXPECT_EQ(model->count("ip/hotspot/user"), 4u);
    EXPECT_EQ(model->find("ip/hotspot/user", "91003")->value("password", std::string()), "not-the-pin");
    // Cards 1, 2 and 4 are marked as synced, so a later replay has just the clashing one left to
    // settle.
    EXPECT_EQ(pendingCards(batch), 1);
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT username FROM vouchers WHERE sync_pending = 1")),
              QStringList{QStringLiteral("91003")});
}

TEST_F(ProvisioningQueueTest, EachConnectStartsARunThatReconnectsThroughTheSession)
{
    // The real clock has to be back before the new session is built, since nobody steps the pauses
    // in this test.
    setClock(nullptr);  // the session's own timers: a short batch
    // Queued before the connect, so the run that the connect starts finds it without any call from
    // the test.
    const QString batch = queueBatch(QStringLiteral("BTCH_Wired"), QStringLiteral("7300"), 2);
    service = std::make_unique<MikroTikApiService>();
    registerSession();
    connectedSession();
    ASSERT_TRUE(QTest::qWaitFor([this] { return jobs() == QStringList{QStringLiteral("2|0|1")}; }, 15000)) << jobs().join(' ').toStdString();
    EXPECT_EQ(pendingCards(batch), 0);
    EXPECT_EQ(model->count("ip/hotspot/user"), 2u);
    // The job is marked done before its run has ended. A direct call made during that time would
    // do nothing, as only one run goes at a time.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !queue->isRunning(); }, 5000));

    // The callback it was given reconnects the session, whose new client the run then uses.
    queueBatch(QStringLiteral("BTCH_Wired_2"), QStringLiteral("7400"), 1);
    // Holding on to the old client keeps its address in use, so the comparison below cannot match
    // by chance.
    const std::shared_ptr<RouterGateway> before = service->gateway();
    sync(before->disconnect());
    // Called while disconnected, so the card can reach the router only if the callback brings the
    // session back first.
    sync(queue->processFallbackQueue());
    EXPECT_NE(service->gateway(), before);
    EXPECT_EQ(jobs().last(), QStringLiteral("2|0|1"));
    EXPECT_TRUE(model->find("ip/hotspot/user", "74001"));
}

}  // namespace
}  // namespace kiv::test
