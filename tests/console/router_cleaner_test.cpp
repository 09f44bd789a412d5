// The router cleaner's delete run over the router holder connected to the wire-level REST peer
// and a real database: which engines are asked, what a missing name, a hard failure or a lost
// link does to the local vault, the session's loops during and after the run, the queued jobs
// and the router profiles afterwards, and a local delete that the database refuses.

#include "router_cleaner_fixture.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Menu paths as the peer's model keys them; over the wire the same paths carry a leading "/rest/".
const std::string kHotspotUsers = "ip/hotspot/user";
const std::string kUmUsers = "user-manager/user";

// Adds to the shared fixture one check that holds for each test here, and a way to tell whether
// the router was asked about users at all.
class RouterCleaner : public RouterCleanerFixture {
protected:
    // The check comes first because the base TearDown takes down the router side that it reads.
    void TearDown() override
    {
        // Whatever the outcome, the session's loops run again after a run.
        EXPECT_FALSE(router->apiService()->isPaused());
        RouterCleanerFixture::TearDown();
    }
    bool askedRouterUsers() const
    {
        // Requests for hotspot user profiles share the user path as a prefix but concern no card,
        // so they are left out. A run may send them when it clears up an emptied profile.
        for (const QString& p : requestPaths())
            if (p.contains(QLatin1String("/rest/ip/hotspot/user")) && !p.contains(QLatin1String("/profile")))
                return true;
            else if (p.contains(QLatin1String("/rest/user-manager/user")))
                return true;
        return false;
    }
};

}  // namespace

TEST_F(RouterCleaner, ExpiredOrPurgedCardsNeedNoRouterRequest)
{
    connectRouter();
    // Either sign is enough on its own: e1 has status 3 but is not purged, and e2 is purged with
    // status 0. Both still count in the dialog, which is asked about 2 cards.
    addEngineCards({{.username = QStringLiteral("e1"), .status = 3},
                    {.username = QStringLiteral("e2"), .engine = QStringLiteral("hotspot"), .purged = true}});
    makeState();
    runOverEveryCard();

    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_FALSE(askedRouterUsers()) << requestPaths().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(storedUsernames().isEmpty());
    EXPECT_EQ(lastMessage(), QStringLiteral("2 card(s) removed locally (router already clean \u2014 cards were auto-expired by RouterOS)."));
    EXPECT_EQ(messages.back().tone, Tone::removed);
    // After a successful run the filter is cleared, so a second click cannot repeat the delete
    // with the old choice.
    EXPECT_FALSE(state->isDeleting());
    EXPECT_FALSE(state->hasFilter());
}

TEST_F(RouterCleaner, BothEnginesLoseTheirUsersAndOnlyPurgeRequestsRunMeanwhile)
{
    connectRouter();
    // "keep" and "other" belong to no card. They must survive, which shows that names are removed
    // one by one and the menu is not emptied.
    addRouterUsers(kHotspotUsers, {QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("keep")});
    addRouterUsers(kUmUsers, {QStringLiteral("u1"), QStringLiteral("other")});
    addEngineCards({{.username = QStringLiteral("h1"), .engine = QStringLiteral("hotspot")},
                    {.username = QStringLiteral("h2"), .engine = QStringLiteral("hotspot")},
                    {.username = QStringLiteral("u1")},
                    // Another engine's card is deleted locally without asking the router.
                    {.username = QStringLiteral("x1"), .engine = QStringLiteral("radius")}});
    makeState();
    bool pausedDuringRun = false;
    // Both loops rest between their cycles (a cycle under way finishes its reads).
    onConfirm = [&] {
        // This runs inside the confirmation, before the purge starts. Waiting for a finished cycle
        // and resting loops, and then clearing the log, leaves no loop request from before the run
        // in it.
        MikroTikApiService* session = router->apiService();
        EXPECT_TRUE(waitUntil([&] {
            return session->stateCyclesDone() >= 1 && session->waitingLoops() == session->runningLoops();
        }, 20000));
        restPeer->clearRequests();
    };
    // What the router got until the closing message, before the loops resume.
    QStringList duringRun;
    // Each message overwrites the list, so the closing one decides what it holds. Both hooks refer
    // to locals of this test, so the run has to end before the body returns, which the sync below
    // sees to.
    onShow = [&] { duringRun = requestPaths(); };
    state->pickDay(QDate::currentDate());
    ASSERT_TRUE(waitUntil([&] { return !state->isCountPending(); }));
    // The task is held and not awaited yet, so the test can look at the session in the middle of
    // the run.
    auto run = state->executeDelete();
    // isPaused is read only once the deletion has begun; before that the loops may rightly still
    // run.
    pausedDuringRun = waitUntil([&] { return state->isDeleting(); }) && router->apiService()->isPaused();
    sync(std::move(run));

    EXPECT_TRUE(pausedDuringRun);
    EXPECT_EQ(routerNames(kHotspotUsers), QStringList{QStringLiteral("keep")});
    EXPECT_EQ(routerNames(kUmUsers), QStringList{QStringLiteral("other")});
    EXPECT_TRUE(storedUsernames().isEmpty());
    EXPECT_EQ(lastMessage(), QStringLiteral("4 card(s) removed locally & router synced."));
    // Nothing but the purge and the emptied profile's removal reached the router meanwhile.
    EXPECT_FALSE(duringRun.isEmpty());
    // The telemetry loop stays off the router meanwhile, and nothing but the purge writes.
    // (The MAC radar's own scan timer is no loop of the session and may read the sessions.)
    for (const QString& p : duringRun) {
        EXPECT_FALSE(p.contains(QLatin1String("/rest/system/resource"))) << p.toStdString();
        // A POST ending in "/print" is a read, so it is let through and the other POSTs must
        // belong to the purge. The wider "/rest/user-manager/" also admits the removal of profiles
        // and limitations.
        if (p.startsWith(QLatin1String("POST")) && !p.endsWith(QLatin1String("/print")))
            EXPECT_TRUE(p.contains(QLatin1String("/rest/ip/hotspot/user")) || p.contains(QLatin1String("/rest/user-manager/")))
                << p.toStdString();
    }
}

TEST_F(RouterCleaner, MissingNamesAndHardFailures)
{
    struct Case {
        const char* name;
        // Names are given without the case's number, which the loop appends, so "u" becomes "u0"
        // in the first case.
        QStringList hotspotOnRouter;
        QStringList umOnRouter;
        bool failUmRemove;
        bool deleted;
        QString message;
    };
    // A name missing on one engine is taken as already gone as long as the other engine finds its
    // own. When both find nothing the run stops, since the cards may sit on another router. A hard
    // error on one engine stops the local delete even if the other succeeded.
    const std::vector<Case> cases{
        {"one engine misses its names", {}, {QStringLiteral("u")}, false, true,
         QStringLiteral("2 card(s) removed locally & router synced.")},
        {"every engine misses", {}, {}, false, false,
         QStringLiteral("Aborted local deletion due to MikroTik failure (Router deletion failed: target usernames not "
                        "found on either engine. Local vault NOT wiped \u2014 router may still have these cards.)")},
        {"a hard failure", {QStringLiteral("h")}, {QStringLiteral("u")}, true, false, {}},
    };
    connectRouter();
    // The state is made once over an empty vault, so each case has to reload the batch names after
    // adding its cards.
    makeState();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Each case has its own batch and names.
        const QString batch = QStringLiteral("C") + QString::number(i);
        const QString h = QStringLiteral("h") + QString::number(i);
        const QString u = QStringLiteral("u") + QString::number(i);
        auto named = [&](const QStringList& list) {
            QStringList out;
            for (const QString& n : list)
                out << n + QString::number(i);
            return out;
        };
        addRouterUsers(kHotspotUsers, named(c.hotspotOnRouter));
        addRouterUsers(kUmUsers, named(c.umOnRouter));
        // Rules outlast a case, so they are cleared before the next one sets its own.
        restPeer->clearRules();
        if (c.failUmRemove)
            restPeer->addRule({.method = "POST", .path = "/rest/user-manager/user/remove", .status = 500,
                               .body = R"({"error":500,"message":"Internal Server Error","detail":"flash full"})"});
        addEngineCards({{.username = h, .engine = QStringLiteral("hotspot"), .batchId = batch},
                        {.username = u, .batchId = batch}});
        sync(state->loadBatchNames(std::nullopt));
        state->selectBatch(batch);
        ASSERT_TRUE(waitUntil([&] { return !state->isCountPending(); }));
        sync(state->executeDelete());
        // Cards of a failed case stay in the vault for the rest of the test, so the check looks at
        // this case's batch and not at the whole table.
        const QStringList left = rowTexts(*db, QStringLiteral("SELECT username FROM vouchers WHERE batch_id = ?"), {batch});
        EXPECT_EQ(left.isEmpty(), c.deleted);
        // An empty message marks the case whose text ends in the engine's own error; its start is
        // checked below.
        if (!c.message.isEmpty())
            EXPECT_EQ(lastMessage(), c.message);
        if (c.failUmRemove) {
            EXPECT_TRUE(lastMessage().startsWith(
                QStringLiteral("Aborted local deletion due to MikroTik failure (Router sync failed: [usermanager] ")))
                << lastMessage().toStdString();
            // The hotspot's removal went through all the same.
            EXPECT_FALSE(routerNames(kHotspotUsers).contains(h));
            EXPECT_EQ(messages.back().tone, Tone::error);
            // The filter stays for another try.
            EXPECT_EQ(state->selectedBatch(), batch);
        }
        // The flag and the pause must be lifted after a failure as well as after a success, or the
        // next case could not run.
        EXPECT_FALSE(state->isDeleting());
        EXPECT_FALSE(router->apiService()->isPaused());
    }
}

TEST_F(RouterCleaner, ALinkGoneBeforeTheRouterStepDeletesLocallyOnly)
{
    connectRouter();
    addRouterUsers(kUmUsers, {QStringLiteral("u1")});
    addEngineCards({{.username = QStringLiteral("u1")}});
    makeState();
    // The hook runs after the run has accepted the connection and before its router step. Refusing
    // first keeps the session from linking up again once it is disconnected.
    onConfirm = [&] {
        restPeer->setRefusing(true);
        router->disconnectRouter();
    };
    runOverEveryCard();
    EXPECT_TRUE(storedUsernames().isEmpty());
    EXPECT_EQ(lastMessage(), QStringLiteral("1 card(s) removed locally (Local vault only - Router disconnected)."));
    // The model is read directly and not over the link, so it can still show that u1 was left on
    // the router.
    EXPECT_EQ(routerNames(kUmUsers), QStringList{QStringLiteral("u1")});
}

TEST_F(RouterCleaner, ALinkDroppedDuringThePurgeChangesNothingLocally)
{
    connectRouter();
    addRouterUsers(kHotspotUsers, {QStringLiteral("h1")});
    addRouterUsers(kUmUsers, {QStringLiteral("u1")});
    // One card per engine, so the test also shows that u1, whose own removal is not the one that
    // broke, is kept.
    addEngineCards({{.username = QStringLiteral("h1"), .engine = QStringLiteral("hotspot")},
                    {.username = QStringLiteral("u1")}});
    makeState();
    // The router goes away as the hotspot removal arrives.
    restPeer->addRule({.method = "POST", .path = "/rest/ip/hotspot/user/remove", .action = ReplyRule::Action::drop});
    runOverEveryCard();
    // Without an answer it is unknown whether h1 was removed, so both cards stay in the vault and
    // the run can be tried again.
    EXPECT_EQ(storedUsernames(), (QStringList{QStringLiteral("h1"), QStringLiteral("u1")}));
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Aborted local deletion due to MikroTik failure (Router sync failed: [hotspot] ")))
        << lastMessage().toStdString();
    restPeer->setRefusing(false);
}

TEST_F(RouterCleaner, ARefusedRunBeforeTheDialogAsksNothing)
{
    // The state starts with no cards and no connection. The first run reports the missing cards
    // and not the missing link, so the filter is checked before the router.
    makeState();
    // No card matches.
    runOverEveryCard();
    EXPECT_EQ(lastMessage(), QStringLiteral("No cards match your filters."));
    EXPECT_EQ(messages.back().tone, Tone::warning);
    // Not connected.
    addEngineCards({{.username = QStringLiteral("u1")}});
    runOverEveryCard();
    // Both refused runs ended before the dialog, so nobody was asked to confirm a delete that
    // could not happen.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(messages.back().durationMs, 5000);
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Router is disconnected. Cannot safely delete 1 card(s)")));
    // Connected, but the dialog is cancelled.
    connectRouter();
    confirmAnswer = false;
    // Cancelling is the user's own choice and brings no message, so the number of messages must
    // stay as it was.
    const std::size_t shown = messages.size();
    runOverEveryCard();
    // The single entry comes from the third run, the first one to get as far as the dialog.
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_EQ(messages.size(), shown);
    EXPECT_EQ(storedUsernames(), QStringList{QStringLiteral("u1")});
}

TEST_F(RouterCleaner, QueuedJobsOfTheCardsAndBatchesAreCancelledAndOthersStay)
{
    connectRouter();
    // "%" and "_" in the names must not match other names in the job payloads.
    addEngineCards({{.username = QStringLiteral("50%"), .engine = QStringLiteral("hotspot"), .batchId = QStringLiteral("B_1"), .status = 3},
                    {.username = QStringLiteral("7_1"), .engine = QStringLiteral("hotspot"), .batchId = QStringLiteral("LOOSE"), .status = 3}});
    // Taken as LIKE patterns, "50%" would match 50123 and "7_1" would match 721. These two cards
    // are Silver, so the Gold filter leaves them out and their job must survive.
    addEngineCards({{.username = QStringLiteral("50123"), .batchId = QStringLiteral("OTHER"), .profile = QStringLiteral("Silver")},
                    {.username = QStringLiteral("721"), .batchId = QStringLiteral("OTHER"), .profile = QStringLiteral("Silver")}});
    auto queue = [&](const QString& batch, const QStringList& names) {
        std::vector<BatchSyncVoucher> cards;
        for (const QString& n : names)
            cards.push_back({n, n, QStringLiteral("hotspot")});
        sync(repository->queueOfflineBatchSync(QStringLiteral("system"), batch, cards, QStringLiteral("Gold"), {}));
    };
    // The first job carries the batch of a deleted card. The third is queued under MIXED, which no
    // card has, so it can be found only by the name 7_1 in its payload.
    queue(QStringLiteral("B_1"), {QStringLiteral("50%")});
    queue(QStringLiteral("OTHER"), {QStringLiteral("50123"), QStringLiteral("721")});
    queue(QStringLiteral("MIXED"), {QStringLiteral("7_1")});
    makeState();
    state->selectProfile(QStringLiteral("Gold"));
    ASSERT_TRUE(waitUntil([&] { return !state->isCountPending(); }));
    sync(state->executeDelete());

    EXPECT_EQ(storedUsernames(), (QStringList{QStringLiteral("50123"), QStringLiteral("721")}));
    // rowTexts joins the columns with "|", and the ids keep the order of queueing. A cancelled job
    // reads "3|{}", its payload emptied; that 3 is a job status and not the card status used
    // above. The job for the other cards keeps status 0 and both of its names.
    const QStringList jobs = rowTexts(*db, QStringLiteral("SELECT status, payload FROM provisioning_jobs ORDER BY id"));
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs[0], QStringLiteral("3|{}"));
    EXPECT_TRUE(jobs[1].startsWith(QStringLiteral("0|"))) << jobs[1].toStdString();
    EXPECT_TRUE(jobs[1].contains(QStringLiteral("50123")) && jobs[1].contains(QStringLiteral("721")));
    EXPECT_EQ(jobs[2], QStringLiteral("3|{}"));
}

TEST_F(RouterCleaner, AnEmptiedProfileLeavesTheRouterAndOneKeptByTheOnlinePoolStays)
{
    connectRouter();
    for (const char* p : {"Gold", "Silver"}) {
        // Each profile exists in three router menus, its limitation under the name with "limit_"
        // in front, and an emptied profile has to leave all three.
        model->add("user-manager/profile", RouterModel::Row{{"name", p}});
        model->add("user-manager/limitation", RouterModel::Row{{"name", std::string("limit_") + p}});
        model->add("ip/hotspot/user/profile", RouterModel::Row{{"name", p}});
    }
    // g1 is the only Gold card, so Gold empties. Silver loses s1 but keeps the online pool's card,
    // which the cleaner leaves alone even though the chosen day covers it.
    addEngineCards({{.username = QStringLiteral("g1"), .status = 3},
                    {.username = QStringLiteral("s1"), .profile = QStringLiteral("Silver"), .status = 3},
                    {.username = QStringLiteral("pool"), .profile = QStringLiteral("Silver"), .shopId = QStringLiteral("SYS_ONLINE_HUB")}});
    makeState();
    runOverEveryCard();
    EXPECT_EQ(storedUsernames(), QStringList{QStringLiteral("pool")});
    // Silver must stay in each menu, because the pool card still in the vault uses that profile.
    EXPECT_EQ(routerNames("user-manager/profile"), QStringList{QStringLiteral("Silver")});
    EXPECT_EQ(routerNames("user-manager/limitation"), QStringList{QStringLiteral("limit_Silver")});
    EXPECT_EQ(routerNames("ip/hotspot/user/profile"), QStringList{QStringLiteral("Silver")});
}

TEST_F(RouterCleaner, ARefusedLocalDeleteChangesNothingLocally)
{
    connectRouter();
    // Status 3 means no router request is needed, so the failure below can come from the database
    // alone.
    addEngineCards({{.username = QStringLiteral("e1"), .status = 3}, {.username = QStringLiteral("e2"), .status = 3}});
    // The job for e1 would be cancelled along with its card, so it shows whether that part is
    // undone too.
    sync(repository->queueOfflineBatchSync(QStringLiteral("system"), QStringLiteral("B1"),
                                           {{QStringLiteral("e1"), QStringLiteral("e1"), QStringLiteral("usermanager")}},
                                           QStringLiteral("Gold"), {}));
    // The first name goes, the second is refused: the whole local step rolls back.
    runJob(*db, [](DbSession& s) {
        // In SQLite, RAISE(ABORT) undoes the current statement and leaves an open transaction
        // standing. Bringing back work done by earlier statements takes a rollback of the
        // transaction.
        s.customStatement(QStringLiteral("CREATE TRIGGER keep_e2 BEFORE DELETE ON vouchers WHEN old.username = 'e2' "
                                         "BEGIN SELECT RAISE(ABORT, 'card e2 is locked'); END"));
    });
    makeState();
    runOverEveryCard();
    EXPECT_EQ(storedUsernames(), (QStringList{QStringLiteral("e1"), QStringLiteral("e2")}));
    // Status 0 means the job is still queued. Were it cancelled while e1 stayed in the vault, the
    // card would no longer reach the router.
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT status FROM provisioning_jobs")), QStringList{QStringLiteral("0")});
    // The fixed text comes first and the database's own reason follows on the next line, so the
    // test checks the start and looks for the trigger's words separately.
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Deletion failed unexpectedly. Please retry.\n"))) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("card e2 is locked")));
    EXPECT_EQ(messages.back().durationMs, 6000);
    // The flag has to fall after an exception too, or the tab would stay busy and take no further
    // run.
    EXPECT_FALSE(state->isDeleting());
}
