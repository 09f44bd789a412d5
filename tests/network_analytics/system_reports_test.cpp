// The access-point comparison tab offscreen, over the seeded business (a database with months of
// history, the fleet's live sessions, a registry with zones) on the stopped process clock: the
// headers, pages, search, views and zones; the drill-down kept through a refresh; the users
// dialog's Action; the location dialog; and the radio restart against the REST and socket API
// peers, with the right to act on the router checked.

#include "analytics_fixture.h"

#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/domain/accounts/system_user.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/i_clients_repository.h"
#include "core/security/rbac_session.h"
#include "core/services/mikrotik_api_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/network_analytics/dialogs/ap_connected_users_dialog.h"
#include "features/network_analytics/dialogs/ap_location_dialog.h"
#include "features/network_analytics/dialogs/ap_restart_confirm_dialog.h"
#include "features/network_analytics/widgets/ap_drill_down_panel.h"
#include "features/network_analytics/widgets/ap_view_slicer.h"
#include "features/network_analytics/widgets/pulsing_dot.h"
#include "features/network_analytics/widgets/system_report_table_row_widget.h"
#include "features/network_analytics/widgets/system_reports_body.h"
#include "providers/router_config_provider.h"
#include "support/routeros/router_peers_fixture.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_message.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace kiv::test {
namespace {

using Body = kiv::SystemReportsBody;
using T = SystemReportsTable;

// Tests the tab's body alone, without the root view around it. A test calls seed() for the fleet,
// zones and vouchers and then open(), which builds the body over these providers; clicks go to
// real widgets, and the results are read back from the body, the fleet or the router model.
// Callbacks and floating messages are collected in jumps and messages. Time moves only when a test
// advances the clock, so refreshes happen on demand.
class SystemReports : public AnalyticsFixture<RouterPeersFixture> {
protected:
    void SetUp() override
    {
        registerDependencies(getIt());
        AnalyticsFixture::SetUp();
        PulsingDot::setAnimationsEnabled(false);
        // Messages are stored rather than shown. The presenter captures this fixture, so TearDown
        // has to replace it before the fixture goes.
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        RbacSession::setActiveUser(owner());
        router = std::make_unique<RouterConfigProvider>();
        // Leads the service's connections to the test peers' ports, so it has to be set before any
        // test connects.
        router->apiService()->setPortMap(portMap());
    }
    void TearDown() override
    {
        // The body works with the clients, vouchers and router owned here, so it is destroyed
        // before all of them. The router is disconnected while the event loop can still run its
        // closing work.
        body.reset();
        settle();
        FloatingMessages::setPresenter({});
        router->disconnectRouter();
        // Timers follow the stopped clock, so it is moved on by hand to let what is due within 16
        // s run before the router is destroyed.
        clock.advanceMs(16'000);
        settle();
        router.reset();
        clients.reset();
        vouchers.reset();
        settle();
        AnalyticsFixture::TearDown();
    }

    static SystemUser owner()
    {
        SystemUser u;
        u.id = QStringLiteral("owner_1700000000000");
        u.displayName = QStringLiteral("Ali");
        u.role = SystemRole::owner();
        return u;
    }
    // A delegate whose role may look at the network but not act on the router.
    static SystemUser delegateWithoutRouterRight()
    {
        SystemUser u;
        u.id = QStringLiteral("delegate_1");
        u.displayName = QStringLiteral("Sami");
        u.role = SystemRole::fromId(QStringLiteral("engineer"));
        // The revocation applies to this user alone: the role keeps its other rights, so the page
        // can still be opened while router actions are refused.
        u.revokedPermissions.insert(SystemPermission::canAccessRouterAPI);
        return u;
    }

    // The seeded business, twelve servers known to the fleet, two zones in the registry.
    void seed(QStringList zones = {QStringLiteral("Ground floor"), QStringLiteral("Roof")})
    {
        // The order matters: the database is attached before the fleet learns its servers, and the
        // registry settles before zones are added to it. Zones keep the order of the list, which
        // the combo box indexes in the tests rely on.
        attach(true);
        RouterRows servers;
        for (const QString& key : AnalyticsBusiness::apKeys())
            servers.push_back({{"name", key.toStdString()}});
        fleet().updateKnownHotspotServers(servers);
        clients = std::make_unique<ClientsProvider>(getIt().getShared<IClientsRepository>());
        settle();
        for (const QString& z : zones)
            clients->addCustomLocation(z);
        vouchers = std::make_unique<VoucherProvider>();
        // A failed ASSERT leaves only this helper, not the test that called it. The wait keeps the
        // page from opening on vouchers that are still loading.
        ASSERT_TRUE(QTest::qWaitFor([this] { return vouchers->startupFinished(); }, 20000));
    }
    // Needs seed() first, since it dereferences clients and vouchers. It can be called again in
    // one test to get a new page, for example after the active user changed.
    Body* open(int width = 1280)
    {
        Body::Services services{fleet(), LoopDetector::instance(), *clients, *vouchers, locale, rbac, {}, &database()};
        // The gateway is looked up at each call instead of being stored, so a page that is already
        // open follows a later connect, disconnect or change of protocol.
        services.gateway = [this]() -> std::shared_ptr<RouterGateway> {
            return router ? router->apiService()->gateway() : nullptr;
        };
        body = std::make_unique<Body>([this](const QString& user) { jumps << user; }, services);
        body->resize(width, 900);
        body->show();
        EXPECT_TRUE(QTest::qWaitFor([this] { return body->isReady(); }, 5000));
        settle();
        return body.get();
    }
    void clickView(int view)
    {
        ApViewSlicer* slicer = body->viewSlicer();
        QTest::mouseClick(slicer, Qt::LeftButton, {}, slicer->segmentRect(view).center().toPoint());
    }
    // Searches only the rows on the current page and returns null for an access point that is
    // filtered out or on another page. That is why many tests type a search before calling it.
    SystemReportTableRowWidget* rowOf(const QString& apKey) const
    {
        for (SystemReportTableRowWidget* row : body->rowWidgets())
            if (row->inputs().stat.apKey == apKey)
                return row;
        return nullptr;
    }
    std::vector<QString> keysShown() const
    {
        std::vector<QString> keys;
        for (const ModemFleetStat& s : body->pageRows())
            keys.push_back(s.apKey);
        return keys;
    }
    // Waits up to 10 s for a visible dialog of type D below the body, skipping hidden ones that
    // still await deletion. Null after a timeout, with the failure recorded.
    template <typename D>
    D* dialog() const
    {
        D* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (D* d : body->findChildren<D*>())
                    if (d->isVisible())
                        found = d;
                return found != nullptr;
            },
            10000));
        return found;
    }
    // Confirms a restart of the row's AP and waits until it ended (the ring gone again).
    void confirmRestart(SystemReportTableRowWidget* row)
    {
        // Returns right after the click on Confirm. The restart goes on in the background, and
        // callers wait for its message or for the restarting set themselves.
        QTest::mouseClick(row->restartButton(), Qt::LeftButton);
        auto* ask = dialog<ApRestartConfirmDialog>();
        ASSERT_TRUE(ask);
        QTest::mouseClick(ask->confirmButton(), Qt::LeftButton);
    }

    LocaleProvider locale;
    RbacProvider rbac;
    std::unique_ptr<RouterConfigProvider> router;
    std::unique_ptr<ClientsProvider> clients;
    std::unique_ptr<VoucherProvider> vouchers;
    std::unique_ptr<Body> body;
    // The user names passed to the page's callback, in order of the calls, so that a test can
    // check both the name and the number of calls.
    QStringList jumps;
    std::vector<FloatingMessage> messages;
};

TEST_F(SystemReports, HeadersPagesSearchViewsAndZones)
{
    seed();
    open();
    const int total = int(fleet().getStats().size());
    // More than ten are needed for a second page. With twelve, for example, the footer reads
    // "Showing 1–10 of 12 access points" and the page buttons are 1 and 2.
    ASSERT_GT(total, 10) << "the seeded fleet fills two pages";
    EXPECT_EQ(body->rowWidgets().size(), 10u);
    EXPECT_EQ(body->footerText(), QStringLiteral("Showing 1–10 of %1 access points").arg(total));
    EXPECT_EQ(body->pageButtonTexts(), (QStringList{"1", "2"}));

    // Page 2 numbers its first row 11.
    QTest::mouseClick(body->pageButton(1), Qt::LeftButton);
    settle();
    ASSERT_FALSE(body->rowWidgets().empty());
    // Row numbers run on over the pages: one full page of 10 rows comes before this row, so it is
    // 10 + 1.
    EXPECT_EQ(body->rowWidgets().front()->numberText(), QStringLiteral("11"));

    // "AP Name" sorts by name, descending first, and lights "Zone" and "Address" with it; the
    // sort returns to the first page.
    QTest::mouseClick(body->headerButton(4), Qt::LeftButton);
    settle();
    // The false in Sort means descending. A click on a column with a new key starts there, and a
    // click on a column with the current key flips it, which the clicks on columns 4, 3 and 11
    // show in turn.
    EXPECT_EQ(body->sort(), (T::Sort{T::byName, false}));
    EXPECT_EQ(body->requestedPage(), 0);
    for (int column : {2, 3, 4})
        EXPECT_TRUE(body->headerButton(column)->property("sortActive").toBool()) << column;
    EXPECT_FALSE(body->headerButton(9)->property("sortActive").toBool());
    std::vector<ModemFleetStat> expected = T::sortedStats(fleet().getStats(), {T::byName, false});
    EXPECT_EQ(body->pageRows().front().displayName, expected.front().displayName);
    QTest::mouseClick(body->headerButton(3), Qt::LeftButton);  // Address shares the key: it flips
    settle();
    EXPECT_EQ(body->sort(), (T::Sort{T::byName, true}));
    QTest::mouseClick(body->headerButton(11), Qt::LeftButton);  // Loop sorts by uptime
    settle();
    EXPECT_EQ(body->sort(), (T::Sort{T::byLoop, false}));

    // Search narrows the list and returns to the first page.
    QTest::mouseClick(body->pageButton(1), Qt::LeftButton);
    settle();
    // Checked so that the return to page 0 after the search proves something; on page 0 already,
    // the check would hold without any reset.
    EXPECT_EQ(body->requestedPage(), 1);
    QTest::keyClicks(body->searchField(), QStringLiteral("lobby"));
    settle();
    EXPECT_EQ(body->requestedPage(), 0);
    EXPECT_EQ(keysShown(), (std::vector<QString>{QStringLiteral("hs-lobby")}));
    body->searchField()->clear();
    settle();

    // Active APs lists exactly those with users; Looped APs is empty while the loop is clear.
    clickView(T::activeAps);
    settle();
    // Without this check an empty page would pass the loop below without a single comparison.
    ASSERT_FALSE(body->pageRows().empty());
    for (const ModemFleetStat& s : body->pageRows())
        EXPECT_GT(s.users, 0) << s.apKey.toStdString();
    // Nothing in this test polls the loop detector, so no access point can be listed and the
    // view's own empty text appears.
    clickView(T::loopedAps);
    settle();
    EXPECT_TRUE(body->pageRows().empty());
    EXPECT_EQ(body->emptyText(), QStringLiteral("No network loop detected"));
    clickView(T::allAps);
    settle();

    // A zone filters; when the registry drops it, the slicer shows All again after a frame.
    QComboBox* zones = body->zoneSlicer();
    ASSERT_EQ(zones->count(), 3);  // All Zones, Ground floor, Roof
    // The signal is emitted directly because QComboBox sends activated only for a choice made by
    // the user, not when code sets the index. Index 0 is All Zones, so 1 is the first zone added.
    emit zones->activated(1);
    settle();
    EXPECT_EQ(body->zone(), QStringLiteral("Ground floor"));
    std::vector<QString> shown = keysShown();
    // The page is still sorted by the loop column, so the keys are sorted here to compare which
    // ones are shown, not their order.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("hs-cafe"), QStringLiteral("hs-lobby")}));
    sync(clients->removeCustomLocation(QStringLiteral("Ground floor")));
    settle();
    // The slicer falls back a little after the removal, hence the wait. With the filter gone, the
    // first page is full again.
    EXPECT_TRUE(QTest::qWaitFor([this] { return body->zone() == T::kAllZones; }, 2000));
    settle();
    EXPECT_EQ(body->rowWidgets().size(), 10u);
}

TEST_F(SystemReports, DrillDownOpensOnADoubleClickAndSurvivesRefreshes)
{
    seed();
    open();
    // With one match the row stays on the page whatever order a refresh gives the table.
    QTest::keyClicks(body->searchField(), QStringLiteral("lobby"));
    settle();
    SystemReportTableRowWidget* row = rowOf(QStringLiteral("hs-lobby"));
    ASSERT_TRUE(row);
    QTest::mouseDClick(row->rowArea(), Qt::LeftButton);
    settle();
    ApDrillDownPanel* panel = row->drillDown();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isLoading(); }, 20000));
    // The rows are optional: no value would mean that no result was stored, which is different
    // from an empty history. hasHistory then tells that the seeded data was found.
    ASSERT_TRUE(panel->rows().has_value());
    EXPECT_TRUE(ApDrillDownHistory::hasHistory(*panel->rows()));
    EXPECT_EQ(panel->lineTexts().size(), 4);

    // Two 15 s refreshes rebuild the table: the row and its panel stay, not read again.
    const int before = body->rebuilds();
    // The clock moves one period at a time and the database settles in between, so that the two
    // refreshes do not merge into one. The count is checked with >= because other changes may
    // rebuild the table too.
    for (int i = 0; i < 2; ++i) {
        clock.advanceMs(15'000);
        settleDatabase();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return body->rebuilds() >= before + 2; }, 5000));
    // Compares pointers, not keys: a rebuild has to reuse the same row widget. A recreated row
    // would lose its open panel and read the history again, which loads() would show as more than
    // 1.
    EXPECT_EQ(rowOf(QStringLiteral("hs-lobby")), row);
    EXPECT_EQ(row->drillDown(), panel);
    EXPECT_EQ(panel->loads(), 1);

    // A hidden tab does not rebuild on its timer; coming back rebuilds once at once.
    body->setActive(false);
    // Taken after the tab was hidden, so that a rebuild caused by hiding it would not be counted
    // against the timer.
    const int hidden = body->rebuilds();
    clock.advanceMs(15'000);
    settleDatabase();
    EXPECT_EQ(body->rebuilds(), hidden);
    body->setActive(true);
    // Exactly one more than before: returning to the tab brings it up to date without waiting for
    // the next 15 s tick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return body->rebuilds() == hidden + 1; }, 2000));

    // A second double click closes it.
    QTest::mouseDClick(row->rowArea(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(row->drillDown());
    // The selection has to be cleared along with the panel, or a later refresh could open the
    // drill-down again.
    EXPECT_FALSE(body->selectedMac());
}

TEST_F(SystemReports, UsersDialogActionClosesItAndCallsBackOnce)
{
    seed();
    open();
    QTest::keyClicks(body->searchField(), QStringLiteral("lobby"));
    settle();
    SystemReportTableRowWidget* row = rowOf(QStringLiteral("hs-lobby"));
    ASSERT_TRUE(row);
    ASSERT_GT(row->inputs().stat.users, 0);
    QTest::mouseClick(row->usersButton(), Qt::LeftButton);
    auto* users = dialog<ApConnectedUsersDialog>();
    ASSERT_TRUE(users);
    // The dialog has to list as many users as the row counts, so the number on the button and the
    // list agree.
    ASSERT_EQ(users->rows().size(), std::size_t(row->inputs().stat.users));
    const auto actions = users->findChildren<QToolButton*>(QStringLiteral("ap_users_action"));
    ASSERT_FALSE(actions.isEmpty());
    // The name is copied before the click, because the button is deleted together with its dialog.
    const QString user = actions.front()->property("username").toString();
    // A QPointer turns null when its object is destroyed, so the wait below proves that the dialog
    // was deleted and not merely hidden.
    QPointer<ApConnectedUsersDialog> guard = users;
    QTest::mouseClick(actions.front(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard; }, 5000));
    // Comparing with a list of one name checks the user and that the callback ran only once.
    EXPECT_EQ(jumps, QStringList{user});

    // An AP without users opens the dialog on its empty text, and Close calls nobody.
    body->searchField()->clear();
    settle();
    // Taken from the first page of the unfiltered table; the last row there without users is used.
    SystemReportTableRowWidget* idle = nullptr;
    for (SystemReportTableRowWidget* r : body->rowWidgets())
        if (r->inputs().stat.users == 0)
            idle = r;
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->usersButton()->toolTip(), QStringLiteral("No users connected"));
    QTest::mouseClick(idle->usersButton(), Qt::LeftButton);
    auto* empty = dialog<ApConnectedUsersDialog>();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->findChild<QLabel*>(QStringLiteral("ap_users_empty")));
    QTest::mouseClick(empty->findChild<QPushButton*>(QStringLiteral("ap_users_close_text")), Qt::LeftButton);
    settle();
    // Still the one call from the Action above, so neither opening nor closing the empty dialog
    // added another.
    EXPECT_EQ(jumps.size(), 1);
}

TEST_F(SystemReports, LocationDialogTrimsCountsWordsAndStoresTheZone)
{
    seed();
    open();
    SystemReportTableRowWidget* row = rowOf(QStringLiteral("hs-roof"));
    // Twelve access points fill more than one page, so this one may not be on the first; the
    // search then brings it up.
    if (!row) {
        QTest::keyClicks(body->searchField(), QStringLiteral("roof"));
        settle();
        row = rowOf(QStringLiteral("hs-roof"));
    }
    ASSERT_TRUE(row);
    QTest::mouseClick(row->locationButton(), Qt::LeftButton);
    auto* where = dialog<ApLocationDialog>();
    ASSERT_TRUE(where);
    EXPECT_EQ(where->selectedZone(), QStringLiteral("Ground floor"));  // no real zone: the first
    where->addressField()->setText(QStringLiteral("Near the main gate floor 2"));
    // "Near", "the", "main", "gate", "floor" and "2" make six words, one over the limit, so the
    // error appears and Assign is disabled.
    EXPECT_EQ(where->wordCountLabel()->text(), QStringLiteral("6 / 5 words"));
    EXPECT_EQ(where->errorLabel()->text(), QStringLiteral("Maximum 5 words allowed"));
    EXPECT_FALSE(where->assignButton()->isEnabled());
    where->addressField()->setText(QStringLiteral("   Near  main   gate   "));
    // Runs of spaces count as one separator and those at the ends are ignored, which leaves three
    // words and enables Assign again.
    EXPECT_EQ(where->wordCountLabel()->text(), QStringLiteral("3 / 5 words"));
    EXPECT_TRUE(where->assignButton()->isEnabled());
    // Index 0 is "No Zone", so the registry's zones begin at 1: Ground floor is 1 and Roof is 2.
    emit where->zoneBox()->activated(2);  // Roof
    QTest::mouseClick(where->assignButton(), Qt::LeftButton);
    settle();
    std::optional<ModemAlias> alias = fleet().lookupAlias(QStringLiteral("hs-roof"));
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->zone, QStringLiteral("Roof"));
    // Only the ends are trimmed. The double and triple spaces inside stay as typed, although the
    // word count ignored them.
    EXPECT_EQ(alias->detailedAddress, QStringLiteral("Near  main   gate"));

    // "No Zone" stores an empty zone.
    row = rowOf(QStringLiteral("hs-roof"));
    // The row is looked up again because storing the alias can rebuild the table.
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->inputs().hasRealZone);
    QTest::mouseClick(row->locationButton(), Qt::LeftButton);
    where = dialog<ApLocationDialog>();
    ASSERT_TRUE(where);
    // The stored zone is chosen this time. The first zone is preselected only for an access point
    // that has no real one.
    EXPECT_EQ(where->selectedZone(), QStringLiteral("Roof"));
    emit where->zoneBox()->activated(0);
    EXPECT_EQ(where->selectedZone(), QString());
    where->addressField()->clear();
    QTest::mouseClick(where->assignButton(), Qt::LeftButton);
    settle();
    alias = fleet().lookupAlias(QStringLiteral("hs-roof"));
    // Clearing both fields keeps the alias and stores empty strings in it; the entry is not
    // removed. QString() compares equal to any empty string.
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->zone, QString());
    EXPECT_EQ(alias->detailedAddress, QString());
}

TEST_F(SystemReports, LocationDialogWithoutZonesShowsTheNotice)
{
    // The braces pass an empty list, which is not the same as leaving the argument out: the
    // default would add two zones.
    seed({});
    open();
    // isVisibleTo asks whether the widget would show if the body did, so the answer does not
    // depend on the window itself.
    EXPECT_FALSE(body->zoneSlicer()->isVisibleTo(body.get()));
    SystemReportTableRowWidget* row = body->rowWidgets().front();
    QTest::mouseClick(row->locationButton(), Qt::LeftButton);
    auto* where = dialog<ApLocationDialog>();
    ASSERT_TRUE(where);
    ASSERT_TRUE(where->noZonesNotice());
    EXPECT_TRUE(where->noZonesNotice()->text().startsWith(QStringLiteral("No zones configured yet.")));
    // Without zones there is no Assign button at all, so its getter returns null; Cancel is used
    // to leave.
    EXPECT_FALSE(where->assignButton());
    QTest::mouseClick(where->cancelButton(), Qt::LeftButton);
    settle();
}

// Runs the same steps once per protocol on one page. The body from the first pass stays open in
// the second and reaches the new connection through its gateway function.
TEST_F(SystemReports, RestartOnTheRestAndApiPeers)
{
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "socket API" : "REST");
        if (v6)
            useV6Router();
        // The interface is added in each pass because the pass removes it again further down. Its
        // id is kept, as the script has to name the interface by that id.
        const std::string lobby = model->add("interface", {{"name", "hs-lobby"}}).id;
        ASSERT_TRUE(sync(router->connectToRouter(routerConfig(!v6))));
        if (!body) {
            seed();
            open();
            QTest::keyClicks(body->searchField(), QStringLiteral("lobby"));
            settle();
        }
        messages.clear();
        // Scripts are counted from here, so what an earlier pass ran does not matter.
        const std::size_t scriptsBefore = model->executedScripts().size();
        SystemReportTableRowWidget* row = rowOf(QStringLiteral("hs-lobby"));
        ASSERT_TRUE(row);

        // Cancel and the cross do nothing.
        QTest::mouseClick(row->restartButton(), Qt::LeftButton);
        QTest::mouseClick(dialog<ApRestartConfirmDialog>()->cancelButton(), Qt::LeftButton);
        settle();
        QTest::mouseClick(row->restartButton(), Qt::LeftButton);
        QTest::mouseClick(dialog<ApRestartConfirmDialog>()->closeButton(), Qt::LeftButton);
        settle();
        // Both ways out of the dialog are checked together: no message was shown and no script
        // reached the router.
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(model->executedScripts().size(), scriptsBefore);

        // Confirmed: the ring in place of the button, the script on the interface's id, green.
        // (The REST peer holds its answer a moment, so that the ring can be seen.)
        if (!v6)
            restPeer->addRule(ReplyRule{"POST", "/rest/execute", std::nullopt, {}, 300, ReplyRule::Action::reply, 1});
        confirmRestart(row);
        if (!v6) {
            // The set holds MAC addresses, not keys or display names. The ring is checked only
            // over REST, where the delayed answer leaves time to see it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return body->restarting().contains(row->inputs().stat.macAddress); }, 5000));
            EXPECT_TRUE(row->restartRing()->isVisibleTo(row));
            EXPECT_FALSE(row->restartButton()->isVisibleTo(row));
            // The success message has to wait for the router's answer, which is still held back at
            // this point.
            EXPECT_TRUE(messages.empty());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 20000));
        EXPECT_EQ(messages.back().text, QStringLiteral("\"%1\" restarted. Clients reconnecting...").arg(row->inputs().stat.displayName));
        EXPECT_EQ(messages.back().colour, AppColors::successBright);
        // One confirmation runs exactly one script. The rfind below, with position 0, tests only
        // how the script begins, so anything the socket API client appends after it is accepted.
        ASSERT_EQ(model->executedScripts().size(), scriptsBefore + 1);
        // Both clients act on the interface's id (the socket API client runs it as a script that
        // removes itself afterwards).
        EXPECT_EQ(model->executedScripts().back().rfind("/interface disable " + lobby + "; :delay 4s; /interface enable " + lobby, 0), 0u)
            << model->executedScripts().back();
        // By the time the message is out, the access point has left the set and the button is
        // back, so another restart can be asked for.
        EXPECT_TRUE(body->restarting().isEmpty());
        EXPECT_TRUE(row->restartButton()->isVisibleTo(row));
        EXPECT_FALSE(row->restartRing()->isVisibleTo(row));

        // An interface the router does not have.
        model->remove("interface", lobby);
        messages.clear();
        confirmRestart(row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 20000));
        EXPECT_EQ(messages.back().text, QStringLiteral("Restart failed: Wireless interface not found on router"));
        EXPECT_EQ(messages.back().duration, std::chrono::milliseconds(5000));

        // Disconnected: the offline message, no ring.
        router->disconnectRouter();
        settle();
        messages.clear();
        confirmRestart(row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 5000));
        EXPECT_EQ(messages.back().text, QStringLiteral("Router is offline - cannot restart AP."));
        EXPECT_TRUE(body->restarting().isEmpty());
        // Still only the confirmed restart from above: neither the unknown interface nor the
        // offline router led to a script.
        EXPECT_EQ(model->executedScripts().size(), scriptsBefore + 1);
    }
}

TEST_F(SystemReports, RestartClosedMidwayShowsNothingAndADelegateWithoutTheRightIsRefused)
{
    model->add("interface", {{"name", "hs-lobby"}});
    ASSERT_TRUE(sync(router->connectToRouter(routerConfig())));
    seed();
    open();
    QTest::keyClicks(body->searchField(), QStringLiteral("lobby"));
    settle();
    SystemReportTableRowWidget* row = rowOf(QStringLiteral("hs-lobby"));
    ASSERT_TRUE(row);
    messages.clear();
    restPeer->addRule(ReplyRule{"POST", "/rest/execute", std::nullopt, {}, 300, ReplyRule::Action::reply, 1});
    confirmRestart(row);
    // Makes sure that the restart is really under way before the page is destroyed; otherwise the
    // test could pass without ever closing it midway.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !body->restarting().isEmpty(); }, 5000));
    body.reset();  // the tab goes while the router works
    // Closing the page does not call the restart back: the script still runs on the router. Only
    // the message is dropped, because the page that would show it is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->executedScripts().size() == 1; }, 20000));
    settle();
    EXPECT_TRUE(messages.empty());

    // A delegate without the router right: the button is disabled and a call is refused.
    rbac.setActiveUser(delegateWithoutRouterRight());
    open();
    QTest::keyClicks(body->searchField(), QStringLiteral("lobby"));
    settle();
    row = rowOf(QStringLiteral("hs-lobby"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->restartButton()->isEnabled());
    // A disabled button ignores clicks, so the restart is called directly to show that it checks
    // the right itself. detach starts it without waiting, since it pauses on the dialog that the
    // next line confirms.
    detach(body->restartAp(row->inputs().stat));
    QTest::mouseClick(dialog<ApRestartConfirmDialog>()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 5000));
    EXPECT_EQ(messages.back().text, QStringLiteral("You do not have permission to perform this action."));
    // The one script is from the owner's restart earlier in this test; the refused call added
    // none.
    EXPECT_EQ(model->executedScripts().size(), 1u);
    // Its location dialog offers Assign disabled.
    QTest::mouseClick(row->locationButton(), Qt::LeftButton);
    auto* where = dialog<ApLocationDialog>();
    ASSERT_TRUE(where);
    // Zones exist here, so the button is present but disabled, unlike in the dialog without zones,
    // where it is missing.
    EXPECT_FALSE(where->assignButton()->isEnabled());
}

}  // namespace
}  // namespace kiv::test
