// Pictures of the access-point comparison tab in the root view over the seeded business, English
// and Arabic, desktop and the phone preview: the table with a drill-down open while a loop is
// suspected, and each of its dialogs. Saved only when KIV_SCREENSHOT_DIR names a folder; the
// checks hold either way (the tab is reached through the route table's own wiring).

#include "console/root_view_fixture.h"
#include "support/analytics_business_seed.h"

#include "core/data/local/app_database.h"
#include "core/data/local/database_reader.h"
#include "core/domain/accounts/system_role.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/routing/app_routes.h"
#include "core/services/loop_detector.h"
#include "features/network_analytics/dialogs/ap_connected_users_dialog.h"
#include "features/network_analytics/dialogs/ap_location_dialog.h"
#include "features/network_analytics/dialogs/ap_restart_confirm_dialog.h"
#include "features/network_analytics/screens/network_analytics_screen.h"
#include "features/network_analytics/widgets/ap_drill_down_panel.h"
#include "features/network_analytics/widgets/general_dashboard_body.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/network_analytics/widgets/pulsing_dot.h"
#include "features/network_analytics/widgets/report_badges.h"
#include "features/network_analytics/widgets/system_report_table_row_widget.h"
#include "features/network_analytics/widgets/system_reports_body.h"
#include "fleet/fleet_fixture.h"
#include "providers/app_services.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/navigator.h"

#include <QLineEdit>
#include <QToolButton>

namespace kiv::test {
namespace {

// Drives the whole root view to the access-point table and takes pictures of it. SetUp stops the
// clock and seeds the business. For every language and device, open() builds a fresh app, feeds
// the fleet its names and live sessions and clicks through to the second tab. The test then makes
// the loop detector suspicious, opens a row's drill-down and shows its three dialogs one after
// another. The fleet and the loop detector are process-wide singletons, so they are reset around
// the test but keep their state between its four passes.
class SystemReportsScreenshots : public RootViewFixture {
protected:
    void SetUp() override
    {
        // The time is built as local time, which works because the zone member is already in force
        // when SetUp runs. The clock is installed before the fixture and the seed, so the seeded
        // history is laid out relative to 15:30 on that day.
        clock.setMs(QDateTime(QDate(2025, 3, 19), QTime(15, 30)).toMSecsSinceEpoch());
        setClock(&clock);
        ModemFleetService::resetForTests();
        LoopDetector::resetForTests();
        PulsingDot::setAnimationsEnabled(false);
        GeneralDashboardBody::setAnimationsEnabled(false);
        RootViewFixture::SetUp();
        seedAnalyticsBusiness(getIt().get<AppDatabase>(), clock.now());
    }
    void TearDown() override
    {
        // The app goes first, then the reads and fleet jobs it started are waited for, and only
        // then are the singletons reset. The clock is uninstalled last because it is a member of
        // this fixture and must not stay reachable once the fixture is destroyed.
        RootViewFixture::TearDown();
        DatabaseReader::of(getIt().get<AppDatabase>()).waitForRunningReads();
        (void)QTest::qWaitFor([] { return ModemFleetService::instance().pendingJobs() == 0; }, 10000);
        ModemFleetService::resetForTests();
        LoopDetector::resetForTests();
        setClock(nullptr);
    }

    // The root view on the analytics page's second tab; `device` is none for the desktop window.
    SystemReportsBody* open(const QString& lang, const char* device)
    {
        // This function returns a value, so the ASSERT macros cannot be used in it. Failures are
        // recorded with EXPECT and a null result, and the caller's ASSERT_TRUE(body) ends the
        // test.
        SystemUser owner;
        owner.id = QStringLiteral("owner_1");
        owner.displayName = QStringLiteral("Ali");
        owner.role = SystemRole::owner();
        RbacSession::setActiveUser(owner);
        // The previous pass's app is destroyed before the preview settings change, so no living
        // window sees the device switch. With a null device nothing is configured after the reset,
        // which gives the desktop layout.
        app.reset();
        DevicePreview::resetForTests();
        if (device)
            DevicePreview::configure({QStringLiteral("--device=") + QLatin1String(device)});
        MyApp::Options options;
        options.connectivity = std::make_unique<FakeConnectivityMonitor>(false);
        app = std::make_unique<MyApp>(processAppServices(), std::move(options));
        settle();
        LocaleProvider& locale = app->tree().read<LocaleProvider>();
        locale.setLocale(lang);
        EXPECT_TRUE(waitUntil([&] { return locale.languageCode() == lang; }));
        ClientsProvider& clients = app->tree().read<ClientsProvider>();
        // The list is emptied first so that every pass has exactly these two zones, whatever an
        // earlier pass left behind.
        clients.clearCustomLocations();
        clients.addCustomLocation(QStringLiteral("Ground floor"));
        clients.addCustomLocation(QStringLiteral("Roof"));
        app->resize(1280, 800);
        app->show();
        settle();
        ModemFleetService& fleet = ModemFleetService::instance();
        app->navigator().pushNamed(routes::networkDashboard);
        auto* screen = qobject_cast<kiv::NetworkAnalyticsScreen*>(app->navigator().currentWidget());
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        // Opening the page is what gets the fleet its database. Names and sessions are fed only
        // once that is attached and its queued jobs are done, and the jobs they cause are waited
        // for in turn.
        EXPECT_TRUE(waitUntil([&] { return fleet.database() != nullptr && fleet.pendingJobs() == 0; }, 20000));
        nameSeededAccessPoints(fleet);
        fleet.updateRealSessions(seededLiveSessions(clock.now()));
        EXPECT_TRUE(waitUntil([&] { return fleet.pendingJobs() == 0; }, 20000));
        KivSegmentedSlicer* strip = findByKey<KivTabControllerSlicer>(screen, QStringLiteral("na_tab_strip"))->slicer();
        // Segments count from 0, so segment 1 is the second tab, the same index that tabBody()
        // takes below.
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->segmentRect(1).center().toPoint());
        settle();
        auto* body = qobject_cast<SystemReportsBody*>(screen->tabBody(1));
        EXPECT_TRUE(body);
        if (!body)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return body->isReady(); }, 5000));
        settle();
        return body;
    }
    void shoot(QWidget* what, const QString& name, const QString& lang, int width)
    {
        settle();
        saveScreenshot(what, name, lang, width);
    }
    // Waits up to 10 s for a visible dialog of type D among the descendants of body. The
    // visibility test passes over a dialog that was closed but not yet deleted. On a timeout the
    // result is null, which the callers check.
    template <typename D>
    D* dialogOf(QWidget* body)
    {
        D* found = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (D* d : body->findChildren<D*>())
                    if (d->isVisible())
                        found = d;
                return found != nullptr;
            },
            10000));
        return found;
    }
    // A suspected loop: a quarter to a half of ether3's packets are broadcasts.
    static void suspectLoop()
    {
        // The counters are static because the detector is not reset between passes: like a
        // router's own totals they only grow, never falling back to 0 when the next pass begins.
        static std::int64_t packets = 0;
        static std::int64_t broadcasts = 0;
        // The first call polls 10,000 packets with 3,500 broadcasts, then 20,000 with 7,000.
        // Between the two polls 3,500 of 10,000 packets are broadcasts, which is 35% and inside
        // the suspect range.
        for (int i = 0; i < 2; ++i) {
            packets += 10'000;
            broadcasts += 3'500;
            RouterRow row = RouterRow::object();
            row["name"] = "ether3";
            row["rx-packet"] = std::to_string(packets);
            row["rx-broadcast"] = std::to_string(broadcasts);
            LoopDetector::instance().poll({row});
        }
    }

    ScopedTimeZone zone{"Asia/Riyadh"};
    FakeClock clock;
};

TEST_F(SystemReportsScreenshots, TableDrillDownAndDialogsInBothLanguagesAndDevices)
{
    for (const char* device : {static_cast<const char*>(nullptr), "phone"}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (device ? " phone" : " desktop"));
            const int width = device ? 412 : 1280;
            SystemReportsBody* body = open(lang, device);
            ASSERT_TRUE(body);
            suspectLoop();
            // The status is read after these 90 seconds, so the warning has to outlast them. The
            // advance also adds up over the passes, and open() takes its session times from the
            // moved clock.
            clock.advanceMs(90'000);
            settle();
            EXPECT_EQ(LoopDetector::instance().lastStatus(), LoopStatus::warning);
            // Builds the rows anew with the warning in force. The row pointers are taken only
            // after this.
            body->rebuild();
            SystemReportTableRowWidget* lobby = nullptr;
            for (SystemReportTableRowWidget* row : body->rowWidgets())
                if (row->inputs().stat.apKey == QStringLiteral("hs-lobby"))
                    lobby = row;
            ASSERT_TRUE(lobby);
            QTest::mouseDClick(lobby->rowArea(), Qt::LeftButton);
            settle();
            ASSERT_TRUE(lobby->drillDown());
            // The history is read in the background; without this wait the picture could show the
            // loading state.
            EXPECT_TRUE(waitUntil([&] { return !lobby->drillDown()->isLoading(); }, 20000));
            if (lang == QStringLiteral("en"))
                EXPECT_EQ(lobby->loopRing()->word(), QStringLiteral("Suspect"));
            settle();
            // The picture below is of the whole window, so the panel has to be scrolled into view
            // first.
            body->scrollTo(lobby->drillDown());
            // Nothing of the page runs off the phone's side but the wide table, which scrolls.
            EXPECT_LE(body->minimumSizeHint().width(), body->width());
            shoot(app.get(), QStringLiteral("network_dashboard_reports"), lang, width);

            // Each dialog is photographed alone and then rejected, so that it is out of the way
            // before the next button is clicked. Rejecting the last one also means that no restart
            // is confirmed.
            QTest::mouseClick(lobby->usersButton(), Qt::LeftButton);
            if (auto* users = dialogOf<ApConnectedUsersDialog>(body)) {
                shoot(users, QStringLiteral("network_dashboard_reports_users"), lang, width);
                users->reject();
            }
            QTest::mouseClick(lobby->locationButton(), Qt::LeftButton);
            if (auto* where = dialogOf<ApLocationDialog>(body)) {
                shoot(where, QStringLiteral("network_dashboard_reports_location"), lang, width);
                where->reject();
            }
            QTest::mouseClick(lobby->restartButton(), Qt::LeftButton);
            if (auto* ask = dialogOf<ApRestartConfirmDialog>(body)) {
                shoot(ask, QStringLiteral("network_dashboard_reports_restart"), lang, width);
                ask->reject();
            }
            // Lets the last dialog finish closing before the next pass destroys the app.
            settle();
        }
    }
}

}  // namespace
}  // namespace kiv::test
