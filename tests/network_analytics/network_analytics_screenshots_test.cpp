// Pictures of the network analytics screen in the root view over the seeded business, English and
// Arabic, desktop and the phone preview (and the phone lying sideways with its compact tiles):
// each period with its gap, the loop alarm, and the live bar not connected and connected. Saved
// only when KIV_SCREENSHOT_DIR names a folder; the layout checks hold either way.

#include "console/root_view_fixture.h"
#include "support/analytics_business_seed.h"

#include "core/data/local/app_database.h"
#include "core/data/local/database_reader.h"
#include "core/domain/accounts/system_role.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/routing/app_routes.h"
#include "core/services/loop_detector.h"
#include "features/network_analytics/data/general_dashboard_state.h"
#include "features/network_analytics/screens/network_analytics_screen.h"
#include "features/network_analytics/widgets/general_dashboard_body.h"
#include "features/network_analytics/widgets/pulsing_dot.h"
#include "fleet/fleet_fixture.h"
#include "providers/app_services.h"
#include "widgets/live_metric_tile.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QScrollArea>

namespace kiv::test {
namespace {

// Walks the analytics page inside the full app over seeded data and takes pictures on the way,
// checking layout and state as it goes. Each pass calls open(), which rebuilds the app for one
// language and device, opens the page by its route and waits until names, sessions and the day's
// figures are in. The test then changes period, floods the loop detector or connects the router,
// waiting for each change to finish before the next picture. The clock, fleet service, loop
// detector and device preview are shared by the whole process, so their state is reset around
// tests or passes.
class NetworkAnalyticsScreenshots : public RootViewFixture {
protected:
    void SetUp() override
    {
        // Read as local time. The zone member is built before SetUp runs, so this is 15:30 in
        // Riyadh, 12:30 UTC, on any machine.
        clock.setMs(QDateTime(QDate(2025, 3, 19), QTime(15, 30)).toMSecsSinceEpoch());
        // Installed before the services and the app are built, so they start on the fixed time.
        setClock(&clock);
        ModemFleetService::resetForTests();
        LoopDetector::resetForTests();
        PulsingDot::setAnimationsEnabled(false);
        GeneralDashboardBody::setAnimationsEnabled(false);
        RootViewFixture::SetUp();
        AppDatabase& db = getIt().get<AppDatabase>();
        // Seeded from the same clock that the page reads, so the rows fall inside the periods
        // being shown.
        seedAnalyticsBusiness(db, clock.now());
    }
    void TearDown() override
    {
        RootViewFixture::TearDown();
        // Reads and fleet jobs can outlast the app. Both are waited for, the jobs for up to 10 s,
        // before the singletons they use are reset.
        DatabaseReader::of(getIt().get<AppDatabase>()).waitForRunningReads();
        (void)QTest::qWaitFor([] { return ModemFleetService::instance().pendingJobs() == 0; }, 10000);
        ModemFleetService::resetForTests();
        LoopDetector::resetForTests();
        // Last, since the clock is a member of this fixture: the global pointer must not outlive
        // it, and the steps above may still ask for the time.
        setClock(nullptr);
    }

    // The root view on the analytics page; `device` is none for the desktop window.
    kiv::NetworkAnalyticsScreen* open(const QString& lang, const char* device)
    {
        SystemUser owner;
        owner.id = QStringLiteral("owner_1");
        owner.displayName = QStringLiteral("Ali");
        owner.role = SystemRole::owner();
        RbacSession::setActiveUser(owner);
        // The previous pass's app is gone before the device changes, so no live window sees the
        // switch.
        app.reset();
        // The last pass's device would otherwise stay in force; with no device given, the reset
        // alone brings back the desktop window.
        DevicePreview::resetForTests();
        if (device)
            DevicePreview::configure({QStringLiteral("--device=") + QLatin1String(device)});
        MyApp::Options options;
        options.connectivity = std::make_unique<FakeConnectivityMonitor>(false);
        app = std::make_unique<MyApp>(processAppServices(), std::move(options));
        app->tree().read<RouterConfigProvider>().apiService()->setPortMap(portMap());
        settle();
        LocaleProvider& locale = app->tree().read<LocaleProvider>();
        locale.setLocale(lang);
        // The language does not have to be in force when setLocale returns, so it is awaited
        // before the page is built.
        EXPECT_TRUE(waitUntil([&] { return locale.languageCode() == lang; }));
        app->resize(1280, 800);
        app->show();
        app->activateWindow();
        QApplication::setActiveWindow(app.get());
        settle();
        ModemFleetService& fleet = ModemFleetService::instance();
        app->navigator().pushNamed(routes::networkDashboard);
        auto* screen = qobject_cast<kiv::NetworkAnalyticsScreen*>(app->navigator().currentWidget());
        EXPECT_TRUE(screen);
        // A fatal assertion cannot be used in a function that returns a value, so null goes back
        // and the caller's ASSERT_TRUE stops the test.
        if (!screen)
            return nullptr;
        // The screen attaches the database after its first frame; then the names and live sessions.
        EXPECT_TRUE(waitUntil([&] { return fleet.database() != nullptr && fleet.pendingJobs() == 0; }, 20000));
        // The names are given before the live sessions are reported, and the wait below covers the
        // jobs of both steps.
        nameSeededAccessPoints(fleet);
        fleet.updateRealSessions(seededLiveSessions(clock.now()));
        EXPECT_TRUE(waitUntil([&] { return fleet.pendingJobs() == 0; }, 20000));
        // Finishes on the day period with its fetch complete, so the caller's first picture needs
        // no further wait.
        tapPeriod(screen, "day");
        return screen;
    }
    void tapPeriod(kiv::NetworkAnalyticsScreen* screen, const char* key)
    {
        GeneralDashboardState& state = screen->dashboard()->state();
        QTest::mouseClick(findByKey<QAbstractButton>(screen, QStringLiteral("gd_pill_") + QLatin1String(key)), Qt::LeftButton);
        // Both conditions are needed for a finished picture: no fetch outstanding and the loading
        // state over.
        EXPECT_TRUE(waitUntil([&] { return state.pendingFetches() == 0 && !state.loading(); }, 20000));
        settle();
    }
    void shoot(const QString& name, const QString& lang, int width)
    {
        settle();
        saveScreenshot(app.get(), name, lang, width);
    }
    static void flood(double ratio)
    {
        // Router packet counters only climb, so these are static and run on from one call to the
        // next, across passes and tests. Starting again from zero would look like counters falling
        // back.
        static std::int64_t packets = 0;
        static std::int64_t broadcasts = 0;
        // Growth can only be seen between two readings, hence two polls. With a ratio of 0.6 each
        // adds 10,000 packets and 6,000 broadcasts, so 60 % of the new traffic is broadcast.
        for (int i = 0; i < 2; ++i) {
            packets += 10'000;
            broadcasts += std::int64_t(10'000 * ratio);
            RouterRow row = RouterRow::object();
            row["name"] = "ether3";
            row["rx-packet"] = std::to_string(packets);
            row["rx-broadcast"] = std::to_string(broadcasts);
            LoopDetector::instance().poll({row});
        }
    }

    // Declared before the clock and in force for the whole test, as the period edges and the hours
    // in the pictures depend on the local zone.
    ScopedTimeZone zone{"Asia/Riyadh"};
    FakeClock clock;
};

TEST_F(NetworkAnalyticsScreenshots, PeriodsAlarmAndLiveBarInBothLanguagesAndDevices)
{
    // Two devices by two languages make four passes, with the null entry standing for the desktop
    // window.
    for (const char* device : {static_cast<const char*>(nullptr), "phone"}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (device ? " phone" : " desktop"));
            const int width = device ? 412 : 1280;
            kiv::NetworkAnalyticsScreen* screen = open(lang, device);
            ASSERT_TRUE(screen);
            // A minimum width above the width actually given would mean squeezed or cut content,
            // so this holds in both languages.
            EXPECT_LE(screen->minimumSizeHint().width(), screen->width());
            // The cards stand inside the dashboard's width: nothing runs off its side.
            auto* scroll = findByKey<QScrollArea>(screen, QStringLiteral("gd_scroll"));
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
            shoot(QStringLiteral("network_dashboard_day"), lang, width);
            for (const char* period : {"week", "month", "year"}) {
                tapPeriod(screen, period);
                GeneralDashboardState& state = screen->dashboard()->state();
                // The seeded business has a gap that falls in each of these three longer periods;
                // the day is not asked for one.
                EXPECT_TRUE(std::find(state.userGaps().begin(), state.userGaps().end(), true) != state.userGaps().end()) << period;
                shoot(QStringLiteral("network_dashboard_") + QLatin1String(period), lang, width);
            }
            flood(0.6);
            settle();
            EXPECT_TRUE(findByKey<QWidget>(screen, QStringLiteral("gd_loop_banner"))->isVisible());
            shoot(QStringLiteral("network_dashboard_loop"), lang, width);
            // Polls with no broadcasts follow the alarm picture, so the storm is over before the
            // router connects.
            flood(0.0);

            RouterConfigProvider& router = app->tree().read<RouterConfigProvider>();
            // Connecting comes this late because the pictures above show the live bar without a
            // router.
            ASSERT_TRUE(sync(router.connectToRouter(routerConfig())));
            LiveMetricTile* cpu = findByKey<LiveMetricTile>(screen, QStringLiteral("na_tile_cpu_usage"));
            // Steps the fake clock a second at a time, with up to 200 ms of real time for the
            // answer, until the CPU tile holds a percentage. It gives up after 30 rounds, and the
            // check below then fails.
            for (int i = 0; i < 30 && !cpu->data().value.endsWith(QLatin1Char('%')); ++i) {
                clock.advanceMs(1000);
                (void)QTest::qWaitFor([&] { return cpu->data().value.endsWith(QLatin1Char('%')); }, 200);
            }
            EXPECT_TRUE(cpu->data().value.endsWith(QLatin1Char('%')));
            shoot(QStringLiteral("network_dashboard_connected"), lang, width);
            // Disconnected before the clock is moved on, so the waiting backfill wakes to a closed
            // session. The settle() that follows lets it finish before the next pass destroys this
            // app.
            router.disconnectRouter(true);
            // The session's history backfill waits 15 s after a connect: let it find the router gone.
            clock.advanceMs(16'000);
            settle();
        }
    }
}

TEST_F(NetworkAnalyticsScreenshots, PhoneLyingSidewaysHasCompactTilesAndTheStripInTheHeader)
{
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        kiv::NetworkAnalyticsScreen* screen = open(lang, "phoneland");
        ASSERT_TRUE(screen);
        // The sideways phone takes the lowest form of tile, a compact row 46 high, where the
        // upright compact form is 70.
        EXPECT_TRUE(screen->liveBarArrangement().compact);
        EXPECT_EQ(screen->tile(0)->form(), LiveMetricTile::Form::compactRow);
        EXPECT_EQ(screen->tile(0)->height(), 46);
        // What is checked is that the strip's own row is hidden; its place in the header is left
        // to the picture.
        EXPECT_FALSE(findByKey<QWidget>(screen, QStringLiteral("na_strip_row"))->isVisible());
        shoot(QStringLiteral("network_dashboard_landscape"), lang, 915);
    }
}

}  // namespace
}  // namespace kiv::test
