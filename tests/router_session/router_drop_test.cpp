// A 1,000-card batch while the router drops away: the push stops, the batch is queued as card
// production queues it, and replays after the router returns put every card on the router
// exactly once, also when the router drops again during the replay. A name already taken on the
// router is a clash that never hides; User Manager cards get their profile once.

#include "core/services/card_clash_report.h"
#include "core/services/router_operation_error.h"
#include "router_session/queue_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

const QString kPrefix = QStringLiteral("5");  // card i is "5<i>"

class RouterDropTest : public QueueFixture, public ::testing::WithParamInterface<PeerKind> {
protected:
    void SetUp() override
    {
        QueueFixture::SetUp();
        kind = GetParam();
        registeredSession(kind);
        client = service->gateway();
        queue->setReconnectCallback([this]() -> QCoro::Task<bool> {
            const std::shared_ptr<RouterGateway> c = client;
            const EmptyResult r =
                kind == PeerKind::rest
                    ? co_await c->connect(QStringLiteral("127.0.0.1"), restPeer->tlsPort(), kUser, kPassword, true)
                    : co_await c->connect(QStringLiteral("127.0.0.1"), apiPeer->plainPort(), kUser, kPassword, false);
            co_return r.ok;
        });
    }

    const char* userMenu() const { return engine == QLatin1String("hotspot") ? "ip/hotspot/user" : "user-manager/user"; }
    std::size_t onRouter() const { return model->count(userMenu()); }

    // The router goes away: open connections closed, new ones refused.
    void drop()
    {
        if (kind == PeerKind::rest) {
            restPeer->setRefusing(true);
            restPeer->closeConnections();
        } else {
            apiPeer->setRefusing(true);
            apiPeer->closeConnections();
        }
    }
    void comeBack()
    {
        restPeer->setRefusing(false);
        apiPeer->setRefusing(false);
    }

    std::vector<Voucher> batchCards()
    {
        std::vector<Voucher> out;
        for (int i = 1; i <= kCards; ++i) {
            Voucher v;
            v.username = kPrefix + QString::number(i);
            v.password = v.username;
            v.profileName = QStringLiteral("Gold");
            v.batchName = batch;
            v.sequenceNumber = i;
            out.push_back(v);
        }
        return out;
    }

    // The push as card production runs it; `dropAt` users on the router: the router goes.
    std::exception_ptr push(std::size_t dropAt)
    {
        bool dropped = false;
        return runPaced(service->batchAddVouchers(batchCards(), engine), [&](std::int64_t) {
            if (!dropped && onRouter() >= dropAt) {
                dropped = true;
                drop();
            }
        });
    }

    // A push that failed: the batch pending, all its cards queued.
    void queueAsProductionDoes()
    {
        sync(repository->markBatchSyncPending(batch));
        std::vector<BatchSyncVoucher> cards;
        for (const Voucher& v : batchCards())
            cards.push_back({v.username, v.password, engine});
        BatchProfileParams params{.dataLimit = 0, .dataUnit = QStringLiteral("MB"), .timeLimit = 0,
                                  .timeUnit = QStringLiteral("days"), .totalValidity = 30,
                                  .validityUnit = QStringLiteral("days"), .uploadSpeed = QStringLiteral("2M"),
                                  .downloadSpeed = QStringLiteral("4M"), .targetEngine = engine};
        sync(repository->queueOfflineBatchSync(QStringLiteral("system"), batch, cards, QStringLiteral("Gold"), params));
    }

    // One run of the queue; `dropAt` users on the router: the router goes again.
    void replay(std::size_t dropAt = SIZE_MAX)
    {
        bool dropped = false;
        runQueue([&](std::size_t) {
            if (!dropped && onRouter() >= dropAt) {
                dropped = true;
                drop();
            }
        });
    }

    void expectEveryCardOnceAndSynced()
    {
        EXPECT_EQ(onRouter(), static_cast<std::size_t>(kCards));
        for (int i = 1; i <= kCards; ++i) {
            const auto row = model->find(userMenu(), (kPrefix + QString::number(i)).toStdString());
            ASSERT_TRUE(row) << i;
            EXPECT_EQ(row->value("password", std::string()), (kPrefix + QString::number(i)).toStdString());
        }
        EXPECT_EQ(pendingCards(batch), 0);
    }

    void storeBatch()
    {
        CardSpec base;
        base.batchId = batch;
        addCards(*db, cardRun(kPrefix, kCards, base));
    }

    int kCards = 1000;
    PeerKind kind = PeerKind::rest;
    QString engine = QStringLiteral("hotspot");
    QString batch = QStringLiteral("BTCH_Gold_20261217_230000_0A1B2C3D");
    std::shared_ptr<RouterGateway> client;
};

TEST_P(RouterDropTest, APushCutShortIsReplayedToTheEnd)
{
    storeBatch();
    const std::exception_ptr error = push(400);
    ASSERT_TRUE(error) << "the push went on without the router";
    const std::size_t before = onRouter();
    EXPECT_GE(before, 400u);
    EXPECT_LT(before, static_cast<std::size_t>(kCards));
    std::map<std::string, std::string> ids;
    for (const auto& row : model->rows(userMenu()))
        ids[row.value("name", std::string())] = row.value(".id", std::string());
    queueAsProductionDoes();

    // Still away at the next run: the job waits.
    sync(client->disconnect());
    replay();
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("0|0|0")});

    comeBack();
    sync(client->disconnect());  // the run reconnects through the session
    QSignalSpy progress(queue.get(), &ProvisioningQueueService::replayProgress);
    replay();
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("2|0|1")});
    expectEveryCardOnceAndSynced();
    // Card by card to all of the batch, those already there included, then the end of the job.
    ASSERT_EQ(progress.size(), kCards + 1);
    EXPECT_EQ(progress.first(), (QList<QVariant>{batch, QStringLiteral("Gold"), 1, kCards, true}));
    EXPECT_EQ(progress.last(), (QList<QVariant>{batch, QStringLiteral("Gold"), kCards, kCards, false}));
    // The users made before the drop are the same users, not made again.
    for (const auto& [name, id] : ids)
        EXPECT_EQ(model->find(userMenu(), name)->value(".id", std::string()), id) << name;
    EXPECT_EQ(events.back().processed, 1);
}

TEST_P(RouterDropTest, ADropDuringTheReplayLeavesTheJobForTheNextConnect)
{
    storeBatch();
    ASSERT_TRUE(push(300));
    queueAsProductionDoes();
    comeBack();
    sync(client->disconnect());
    replay(700);
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("0|1|0")});  // released
    EXPECT_EQ(events.back().failed, 1);
    EXPECT_LT(onRouter(), static_cast<std::size_t>(kCards));

    comeBack();
    sync(client->disconnect());
    replay();
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("2|1|1")});
    expectEveryCardOnceAndSynced();
}

INSTANTIATE_TEST_SUITE_P(Peers, RouterDropTest, ::testing::Values(PeerKind::rest, PeerKind::api),
                         [](const auto& info) { return std::string(peerName(info.param)); });

class RouterClashTest : public RouterDropTest {};

TEST_P(RouterClashTest, ATakenNameIsReportedAndTheOtherCardsSynced)
{
    storeBatch();
    model->add("ip/hotspot/user", {{"name", "5137"}, {"password", "owner-of-5137"}, {"profile", "vip"}});
    const std::exception_ptr error = push(SIZE_MAX);
    try {
        if (error)
            std::rethrow_exception(error);
        ADD_FAILURE() << "the clash went unreported";
    } catch (const CardClashError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("1 cards clash with users already on the router (batch %1, position 137)").arg(batch));
    }
    queueAsProductionDoes();
    LogCapture logs;
    replay();
    EXPECT_TRUE(logs.contains(QStringLiteral("1 cards clash with users already on the router (batch %1, position 137)").arg(batch)));
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("0|1|0")});  // never done while a card is not on the router
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT username FROM vouchers WHERE sync_pending = 1")),
              QStringList{QStringLiteral("5137")});
    const auto owner = model->find("ip/hotspot/user", "5137");
    EXPECT_EQ(owner->value("password", std::string()), "owner-of-5137");
    EXPECT_EQ(owner->value("profile", std::string()), "vip");
    EXPECT_EQ(onRouter(), static_cast<std::size_t>(kCards));
}

TEST_P(RouterClashTest, AUserManagerReplayAssignsEachProfileOnce)
{
    engine = QStringLiteral("usermanager");
    kCards = 200;  // two requests a card: a smaller batch shows the same
    storeBatch();
    ASSERT_TRUE(push(100));
    queueAsProductionDoes();
    comeBack();
    sync(client->disconnect());
    replay();
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("2|0|1")});
    expectEveryCardOnceAndSynced();
    std::map<std::string, int> assignments;
    for (const auto& row : model->rows("user-manager/user-profile"))
        ++assignments[row.value("user", std::string())];
    EXPECT_EQ(assignments.size(), static_cast<std::size_t>(kCards));
    for (const auto& [user, n] : assignments)
        EXPECT_EQ(n, 1) << user;
}

INSTANTIATE_TEST_SUITE_P(Rest, RouterClashTest, ::testing::Values(PeerKind::rest),
                         [](const auto& info) { return std::string(peerName(info.param)); });

}  // namespace
}  // namespace kiv::test
