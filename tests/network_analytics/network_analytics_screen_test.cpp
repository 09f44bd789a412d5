// The network analytics screen on the real router holder connected to the REST peer: tab changes
// resume the router's monitoring and move the dashboard's active signal, the user jump opens the
// users tab with its target set, the first frame attaches the database, and the live bar's tiles
// follow the router, connected and not.

#include "analytics_fixture.h"

#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/services/mikrotik_api_service.h"
#include "features/network_analytics/screens/network_analytics_screen.h"
#include "features/network_analytics/widgets/analytics_stand_in_body.h"
#include "features/network_analytics/widgets/general_dashboard_body.h"
#include "features/network_analytics/widgets/pulsing_dot.h"
#include "providers/network_ops_jump_target.h"
#include "providers/router_config_provider.h"
#include "support/routeros/router_peers_fixture.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/live_metric_tile.h"
#include "widgets/navigator.h"

#include <QSignalSpy>

namespace kiv::test {
namespace {

using Screen = kiv::NetworkAnalyticsScreen;

class NetworkAnalyticsScreen : public AnalyticsFixture<RouterPeersFixture> {
protected:
    void SetUp() override
    {
        registerDependencies(getIt());
        AnalyticsFixture::SetUp();
        // These switches are static, so they are set before any screen exists and hold for every
        // dot and dashboard built later.
        PulsingDot::setAnimationsEnabled(false);
        GeneralDashboardBody::setAnimationsEnabled(false);
        router = std::make_unique<RouterConfigProvider>();
        // The session has to know the peer's ports before a test calls connectToRouter.
        router->apiService()->setPortMap(portMap());
    }
    void TearDown() override
    {
        // The screen goes first, because it was given the router and its session to work on.
        screen.reset();
        // The session's history backfill waits 15 s after a connect: let it find the router gone.
        router->disconnectRouter();
        // Sixteen seconds puts the clock one second past that wait. The settle() after it lets the
        // woken backfill run while the provider still exists, and only then is the provider
        // released.
        clock.advanceMs(16'000);
        settle();
        router.reset();
        settle();
        AnalyticsFixture::TearDown();
    }

    // The screen with stand-in bodies that record the jump they were given.
    Screen* open(int initialTab = 0)
    {
        Screen::Services services{*router, fleet(), LoopDetector::instance(), locale, navigator};
        // The monitoring session belongs to the router provider, and the database and jump target
        // are handed over by address, so they must outlive the screen.
        services.monitoring = router->apiService();
        services.database = &database();
        services.jumpTarget = &jumpTarget;
        Screen::Bodies bodies;
        // Keeping the callback lets a test make the jump itself, without a real reports page to
        // click in.
        bodies.systemReports = [this](Screen::UserJump j) {
            jump = std::move(j);
            return new AnalyticsStandInBody(QStringLiteral("SystemReportsBody"));
        };
        bodies.networkOperations = [] { return new AnalyticsStandInBody(QStringLiteral("NetworkOperationsBody")); };
        screen = std::make_unique<Screen>(services, std::move(bodies), initialTab);
        // At this width the live bar uses its regular tiles, which the width test takes as its
        // starting point.
        screen->resize(1280, 800);
        screen->show();
        settle();
        return screen.get();
    }
    // Looks the tile up afresh on each call, so the text is the one shown now. The key must belong
    // to a tile on the open screen, since the result is used at once.
    QString tileValue(const char* key) const
    {
        return findByKey<LiveMetricTile>(screen.get(), QStringLiteral("na_tile_") + QLatin1String(key))->data().value;
    }
    void tapTab(int index)
    {
        KivSegmentedSlicer* strip = findByKey<KivTabControllerSlicer>(screen.get(), QStringLiteral("na_tab_strip"))->slicer();
        // A real click in the middle of the segment, so the change runs through the strip's own
        // mouse handling and not through a setter on the screen.
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->segmentRect(index).center().toPoint());
        settle();
    }
    // Moves the clock a second at a time until `done`.
    bool advanceUntil(const std::function<bool()>& done, int seconds = 30)
    {
        // Two clocks are at work. Each round moves the fake clock one second, so timed polls fall
        // due, then gives the peer's answers up to 200 ms of real time to arrive. The default 30
        // rounds therefore cost about six real seconds at most, and nothing if the condition
        // already holds.
        for (int i = 0; i < seconds && !done(); ++i) {
            clock.advanceMs(1000);
            (void)QTest::qWaitFor(done, 200);
        }
        // Asked once more, because the loop can also end by running out of rounds.
        return done();
    }

    LocaleProvider locale;
    Navigator navigator;
    NetworkOpsJumpTarget jumpTarget;
    std::unique_ptr<RouterConfigProvider> router;
    // Declared after the objects it works on, so it would also be destroyed before them if it were
    // still open.
    std::unique_ptr<Screen> screen;
    // Empty until open() has built the reports body.
    Screen::UserJump jump;
};

TEST_F(NetworkAnalyticsScreen, TabChangesResumeMonitoringAndMoveTheActiveSignal)
{
    // Connected before the screen opens, so there is a live session for the first frame to resume.
    ASSERT_TRUE(sync(router->connectToRouter(routerConfig())));
    MikroTikApiService& session = *router->apiService();
    open();
    settle();
    EXPECT_FALSE(session.isPaused());  // the first frame resumes it
    // The reports body already exists while the first tab is showing; its active state, not its
    // existence, tells whether it is on screen.
    auto* reports = qobject_cast<AnalyticsStandInBody*>(screen->tabBody(1));
    ASSERT_TRUE(reports);
    EXPECT_TRUE(screen->dashboard()->state().isActive());
    EXPECT_FALSE(reports->isActive());

    // Ends on the first tab again, so the dashboard is seen both losing and regaining its signal.
    for (int tab : {1, 2, 0}) {
        // Paused anew in each round, so a running session afterwards can only come from this tab
        // change.
        session.pauseMonitoring();
        tapTab(tab);
        EXPECT_EQ(screen->currentTab(), tab);
        EXPECT_FALSE(session.isPaused()) << tab;
        EXPECT_EQ(screen->activeIndex(), tab);
        EXPECT_EQ(screen->dashboard()->state().isActive(), tab == 0);
        // On tab 2 neither of the two is active.
        EXPECT_EQ(reports->isActive(), tab == 1);
    }
}

TEST_F(NetworkAnalyticsScreen, UserJumpOpensTheUsersTabWithItsTarget)
{
    open();
    // Fatal, since an empty callback could not be called below.
    ASSERT_TRUE(jump);
    // The jump starts from the reports tab, the place it is made from in use.
    tapTab(1);
    jump(QStringLiteral("480007"));
    settle();
    EXPECT_EQ(screen->currentTab(), 2);
    EXPECT_EQ(jumpTarget.value(), std::optional<QString>(QStringLiteral("480007")));
    // The strip has to follow a tab change that did not come from a click on it.
    EXPECT_EQ(findByKey<KivTabControllerSlicer>(screen.get(), QStringLiteral("na_tab_strip"))->slicer()->selectedIndex(), 2);
}

TEST_F(NetworkAnalyticsScreen, FirstFrameAttachesTheDatabaseAndReloadsTheFleetLater)
{
    // The spy is set up before the screen opens, so no revision from the opening is missed.
    QSignalSpy revisions(&fleet(), &ModemFleetService::revisionChanged);
    open(7);  // clamped to the last tab
    EXPECT_EQ(screen->currentTab(), 2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return fleet().database() == &database(); }, 5000));
    // Counted only after the database is attached, so revisions up to that point do not pass for
    // the later reload.
    const int before = int(revisions.count());
    // The reload is due 300 ms on: at 299 ms nothing may have changed, and one more millisecond
    // sets it off.
    clock.advanceMs(299);
    settle();
    EXPECT_EQ(revisions.count(), before);
    clock.advanceMs(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return revisions.count() > before; }, 2000));
    // Closed explicitly, because open() builds the new screen before it lets go of the old one,
    // and two would be alive at once.
    screen.reset();
    open(-3);
    EXPECT_EQ(screen->currentTab(), 0);
}

TEST_F(NetworkAnalyticsScreen, TilesFollowTheRouterConnectedAndNot)
{
    open();
    const QString lrm(QChar(0x200E));
    EXPECT_EQ(tileValue("cpu_usage"), QStringLiteral("N/A"));
    EXPECT_EQ(tileValue("ram_usage"), QString(QChar(0x2014)));
    // With no access points known the count still reads 0 / 0 and not a placeholder.
    EXPECT_EQ(tileValue("active_aps"), lrm + QStringLiteral("0 / 0"));
    // Kept to check later that the same widget is still in use.
    LiveMetricTile* cpu = findByKey<LiveMetricTile>(screen.get(), QStringLiteral("na_tile_cpu_usage"));

    ASSERT_TRUE(sync(router->connectToRouter(routerConfig())));
    // A percent sign marks a real reading, as neither placeholder, N/A or the dash, has one.
    ASSERT_TRUE(advanceUntil([&] { return tileValue("cpu_usage").endsWith(QLatin1Char('%')); }));
    EXPECT_TRUE(tileValue("ram_usage").endsWith(QLatin1Char('%')));
    EXPECT_EQ(findByKey<LiveMetricTile>(screen.get(), QStringLiteral("na_tile_cpu_usage")), cpu);  // updated in place
    // Compared with the provider's own count, so the test does not depend on how many users the
    // peer reports.
    EXPECT_EQ(tileValue("live_users"), QString::number(router->liveUsers()));

    router->disconnectRouter(true);
    settle();
    EXPECT_EQ(tileValue("cpu_usage"), QStringLiteral("N/A"));
    EXPECT_EQ(tileValue("failed_logins"), QString(QChar(0x2014)));
}

TEST_F(NetworkAnalyticsScreen, LiveBarArrangesItsTilesByWidth)
{
    open();
    EXPECT_FALSE(screen->liveBarArrangement().scrolls);
    EXPECT_EQ(screen->tile(0)->form(), LiveMetricTile::Form::regular);
    EXPECT_EQ(screen->tile(0)->height(), 90);
    // The 108 by 70 tiles expected here belong to widths under 520, so the bar itself gets less
    // than the window's 560.
    screen->resize(560, 800);
    settle();
    EXPECT_TRUE(screen->liveBarArrangement().compact);
    EXPECT_TRUE(LiveMetricCompactScope::of(screen->tile(0)));
    EXPECT_EQ(screen->tile(0)->form(), LiveMetricTile::Form::compact);
    EXPECT_EQ(screen->tile(0)->width(), 108);
    EXPECT_EQ(screen->tile(0)->height(), 70);
    // Widened again to show that the compact scope is lifted and not just set once.
    screen->resize(1280, 800);
    settle();
    EXPECT_FALSE(LiveMetricCompactScope::of(screen->tile(0)));
    EXPECT_EQ(screen->tile(0)->form(), LiveMetricTile::Form::regular);
}

}  // namespace
}  // namespace kiv::test
