// Card retention against the wire-level peers over a real database: the CPU tiers seen as
// removal requests and pauses on the peer, the day settings, RouterOS 6, refusals of one engine
// and what the pass counts.

#include "core/config/preferences.h"
#include "core/services/db_maintenance_service.h"
#include "router_session/queue_fixture.h"

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

// Runs the retention pass over a database and a router model filled by the test, with the fake
// clock carrying it across its pauses. endedCards writes both sides, the stored voucher and, if
// asked, its user on the router; setCpu sets the load the pass will find, and pass runs one
// clean-up and hands back its counts. The outcome is then read from the result, the router model,
// the vouchers table and the log. Cards that one pass leaves behind stay for the next in the same
// test, so later counts include them.
constexpr std::int64_t kDay = 86'400;

class CardRetentionTest : public QueueFixture {
protected:
    // Ended cards "<prefix>1"… flagged as removed from the router, `ageDays` old, of an engine,
    // each also a user on the router when `onRouter`.
    QStringList endedCards(const QString& prefix, int n, std::int64_t status, int ageDays, const QString& engine,
                           bool onRouter = true)
    {
        CardSpec base;
        base.batchId = prefix;
        base.status = status;
        base.purged = true;
        // The extra second puts a card just beyond its full age: 8 days give 8 × 86400 + 1 =
        // 691201 seconds.
        base.lastSyncedAt = fake.nowSeconds() - ageDays * kDay - 1;
        const std::vector<CardSpec> specs = cardRun(prefix, n, base);
        addCards(*db, specs);
        QStringList names;
        for (const CardSpec& c : specs)
            names << c.username;
        runJob(*db, [names, engine](DbSession& s) {
            for (const QString& name : names)
                s.customUpdate(QStringLiteral("UPDATE vouchers SET provisioning_engine = ? WHERE username = ?"),
                               {engine, name}, {QStringLiteral("vouchers")});
        });
        // Any engine other than usermanager, even an empty one, puts the user in the hotspot menu.
        if (onRouter)
            for (const QString& name : names)
                model->add(engine == QLatin1String("usermanager") ? "user-manager/user" : "ip/hotspot/user",
                           {{"name", name.toStdString()}, {"password", name.toStdString()}});
        return names;
    }
    int storedCards() { return rowTexts(*db, QStringLiteral("SELECT count(*) FROM vouchers")).first().toInt(); }
    void setCpu(int load)
    {
        // The whole row is read, changed and written back, so that the other attributes of the
        // resource stay as they were.
        RouterModel::Row resource = model->singleton("system/resource");
        resource["cpu-load"] = std::to_string(load);
        model->setSingleton("system/resource", resource);
    }
    int restRemovals() const
    {
        // Counts requests, not cards, for both engines: eleven users removed in one request add 1.
        int n = 0;
        for (const PeerRequest& r : restPeer->requests())
            n += r.method == "POST" && r.path().endsWith("/remove");
        return n;
    }
    // Makes a new service for each pass, so only the gateway, the database and the settings link
    // one pass to the next. Pauses are recorded just for callers that hand in a list.
    GcResult pass(std::shared_ptr<RouterGateway> gateway, std::vector<std::int64_t>* pauses = nullptr)
    {
        DbMaintenanceService gc(std::move(gateway));
        std::optional<GcResult> result;
        const std::exception_ptr error = runPaced(
            [](DbMaintenanceService& g, std::optional<GcResult>& out) -> QCoro::Task<void> {
                out = co_await g.purgeExpiredVouchersFromRouter();
            }(gc, result),
            [&](std::int64_t ms) {
                if (pauses)
                    pauses->push_back(ms);
            });
        EXPECT_FALSE(error) << exceptionText(error).toStdString();
        // A pass that ended without a result gives -1, since 0 is a normal answer in these tests.
        return result.value_or(GcResult{-1});
    }
};

// Eleven cards tell the tiers apart: one request takes them all at 40, two are needed from 41 and
// three from 76. The loads sit on both sides of each step. A pause follows every request, the last
// included, so the lists are as long as the request counts.
TEST_F(CardRetentionTest, TheCpuLoadSizesTheRemovalRequests)
{
    const std::shared_ptr<RouterGateway> gateway = connectedClient(PeerKind::rest);
    struct Case {
        int cpu;
        int requests;
        std::vector<std::int64_t> pauses;
    };
    const std::vector<Case> cases{
        {40, 1, {50}},
        {41, 2, {500, 500}},
        {75, 2, {500, 500}},
        {76, 3, {2000, 2000, 2000}},
        {95, 3, {2000, 2000, 2000}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cpu);
        setCpu(c.cpu);
        // Gives each round its own two-digit prefix, 61 to 65, so no username comes back in a
        // later round.
        const QString prefix = QStringLiteral("6%1").arg(++round);
        endedCards(prefix, 11, 3, 8, QStringLiteral("hotspot"));
        restPeer->clearRequests();
        std::vector<std::int64_t> pauses;
        EXPECT_EQ(pass(gateway, &pauses).deleted, 11);
        EXPECT_EQ(restRemovals(), c.requests);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(model->count("ip/hotspot/user"), 0u);
    }
    setCpu(96);
    endedCards(QStringLiteral("69"), 2, 3, 8, QStringLiteral("hotspot"));
    restPeer->clearRequests();
    LogCapture logs;
    EXPECT_EQ(pass(gateway).deleted, 0);
    EXPECT_EQ(restRemovals(), 0);
    EXPECT_TRUE(logs.contains(QStringLiteral("GC aborted: CPU critically overloaded (96%).")));
    // Just the two cards of this round are left, so the 55 of the five rounds before are gone from
    // the database too.
    EXPECT_EQ(storedCards(), 2);
}

// Each status has its own limit in days, and 0 switches the clean-up off for that status alone;
// with both at 0 the pass ends before it starts.
TEST_F(CardRetentionTest, DaySettingsDecideWhatIsOldEnough)
{
    const std::shared_ptr<RouterGateway> gateway = connectedClient(PeerKind::rest);
    endedCards(QStringLiteral("41"), 2, 2, 40, QStringLiteral("hotspot"));  // used, 40 days
    endedCards(QStringLiteral("42"), 2, 3, 8, QStringLiteral("hotspot"));   // expired, 8 days
    endedCards(QStringLiteral("43"), 1, 3, 6, QStringLiteral("hotspot"));   // expired, 6 days

    // Both off: no database read at all.
    Preferences::instance().setInt(DbMaintenanceService::kUsedDaysKey, 0);
    Preferences::instance().setInt(DbMaintenanceService::kExpiredDaysKey, 0);
    {
        // Kept in a block of its own so that the trace covers this pass and not the queries the
        // test makes later.
        StatementTrace trace(*db);
        LogCapture logs;
        EXPECT_EQ(pass(gateway).deleted, 0);
        EXPECT_TRUE(trace.statements().isEmpty()) << trace.statements().join('\n').toStdString();
        EXPECT_TRUE(logs.contains(QStringLiteral("GC skipped — Manual mode enforced (Days set to 0)")));
    }
    // Used cards kept, expired ones after 7 days.
    Preferences::instance().setInt(DbMaintenanceService::kExpiredDaysKey, 7);
    // The used cards stay at 40 days because their setting is still 0; of the expired ones, 8 days
    // is over the limit of 7 and 6 days is not.
    EXPECT_EQ(pass(gateway).deleted, 2);
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT username FROM vouchers ORDER BY username")),
              (QStringList{QStringLiteral("411"), QStringLiteral("412"), QStringLiteral("431")}));
    EXPECT_EQ(model->count("ip/hotspot/user"), 3u);
}

TEST_F(CardRetentionTest, EnginesRefusalsAndWhatIsCounted)
{
    const std::shared_ptr<RouterGateway> gateway = connectedClient(PeerKind::rest);
    endedCards(QStringLiteral("51"), 3, 2, 40, QStringLiteral("usermanager"));
    endedCards(QStringLiteral("52"), 2, 3, 8, QStringLiteral("hotspot"), false);  // gone already: NAME_MISMATCH
    endedCards(QStringLiteral("53"), 1, 3, 8, QString(), false);                   // no engine: left out
    LogCapture logs;
    // Six cards are eligible and five are counted: three removed from the user manager and two the
    // router no longer had, which count as removed. The card without an engine is neither deleted
    // nor counted as skipped.
    EXPECT_EQ(pass(gateway).deleted, 5);
    EXPECT_TRUE(logs.contains(QStringLiteral("GC: 6 expired/used vouchers eligible for router cleanup")));
    EXPECT_TRUE(logs.contains(QStringLiteral("GC complete: 5 removed from router, 5 deleted from Kiv vault, 0 skipped")));
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT username FROM vouchers")), QStringList{QStringLiteral("531")});
    EXPECT_EQ(model->count("user-manager/user"), 0u);

    // The hotspot refuses its removals: its cards stay for the next pass, the other engine goes on.
    endedCards(QStringLiteral("54"), 2, 3, 8, QStringLiteral("hotspot"));
    endedCards(QStringLiteral("55"), 1, 2, 40, QStringLiteral("usermanager"));
    restPeer->addRule({"POST", "/rest/ip/hotspot/user/remove", 500, R"({"detail":"busy"})"});
    EXPECT_EQ(pass(gateway).deleted, 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("GC: Failed to bulk purge hotspot: ")));
    EXPECT_TRUE(logs.contains(QStringLiteral("GC complete: 1 removed from router, 1 deleted from Kiv vault, 2 skipped")));
    // The three are 531 from the first pass and the two hotspot cards that were refused: a voucher
    // is deleted only once its removal on the router is settled.
    EXPECT_EQ(storedCards(), 3);

    sync(gateway->disconnect());
    EXPECT_EQ(pass(gateway).deleted, 0);
    EXPECT_TRUE(logs.contains(QStringLiteral("GC skipped — router not connected")));
}

// The stored engine says usermanager, but on RouterOS 6 the removal has to go to the hotspot menu.
TEST_F(CardRetentionTest, OnRouterOs6EveryCardIsAHotspotUser)
{
    useV6Router();
    const std::shared_ptr<RouterGateway> gateway = connectedClient(PeerKind::api);
    ASSERT_EQ(gateway->detectedVersion(), 6);
    // Called without router users, as endedCards would put them in the user manager; the loop
    // below adds 611 and 612 to the hotspot by hand.
    endedCards(QStringLiteral("61"), 2, 3, 8, QStringLiteral("usermanager"), false);
    for (const char* name : {"611", "612"})
        model->add("ip/hotspot/user", {{"name", name}, {"password", name}});
    EXPECT_EQ(pass(gateway).deleted, 2);
    EXPECT_EQ(model->count("ip/hotspot/user"), 0u);
}

}  // namespace
}  // namespace kiv::test
