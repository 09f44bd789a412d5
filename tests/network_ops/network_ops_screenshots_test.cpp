// Pictures of the users activity tab in the root view over the seeded business, the router on the
// REST peer with a few hundred sessions (some without a card template), failed logins and a RAM
// alert; the watchdog log; each dialog. English and Arabic, desktop and the phone preview. Saved
// only when KIV_SCREENSHOT_DIR names a folder; the layout checks hold either way.

#include "console/root_view_fixture.h"
#include "support/analytics_business_seed.h"
#include "support/card_template_fixture.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/database_reader.h"
#include "core/domain/accounts/system_role.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/routing/app_routes.h"
#include "core/services/loop_detector.h"
#include "core/services/quota_watchdog_service.h"
#include "core/services/router_status.h"
#include "core/utils/detach.h"
#include "features/network_analytics/screens/card_type_filter_dialog.h"
#include "features/network_analytics/screens/network_analytics_screen.h"
#include "features/network_analytics/widgets/general_dashboard_body.h"
#include "features/network_analytics/widgets/pulsing_dot.h"
#include "features/system_management/models/network_ops_session_model.h"
#include "features/system_management/screens/network_operations_body.h"
#include "features/system_management/screens/network_ops_detail_dialogs.h"
#include "fleet/fleet_fixture.h"
#include "providers/app_services.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"

#include <QTableView>

namespace kiv::test {
namespace {

// Builds a whole app over a seeded business and a fake router, brings it to the users activity
// tab, and photographs that tab, its dialogs and the watchdog log. SetUp fixes the clock and seeds
// the data once. The test then calls open() for each device and language pair, which builds a
// fresh app on the same seeds and returns the tab's body. From there the test drives the body
// directly and calls shoot() after each change of state. The clock, the router model and the
// current app are shared, so nothing taken from one app may be used after the next open().
class NetworkOpsScreenshots : public RootViewFixture {
protected:
    void SetUp() override
    {
        // Read as local time, so it depends on the zone member already being in force: 15:30 in
        // Riyadh is 12:30 UTC. The clock is installed before the base SetUp and the seeding, so
        // both already run on the fake time.
        clock.setMs(QDateTime(QDate(2025, 3, 19), QTime(15, 30)).toMSecsSinceEpoch());
        setClock(&clock);
        // This state outlives a fixture, so it is cleared before the app is built here and again
        // in TearDown, or sessions and jobs of another test could leak in.
        ModemFleetService::resetForTests();
        LoopDetector::resetForTests();
        // A picture taken in mid animation would differ from run to run.
        PulsingDot::setAnimationsEnabled(false);
        GeneralDashboardBody::setAnimationsEnabled(false);
        RootViewFixture::SetUp();
        seedAnalyticsBusiness(getIt().get<AppDatabase>(), clock.now());
        seedRouter();
    }
    void TearDown() override
    {
        // The app is missing when a test ends before open() has built one.
        if (app) {
            app->tree().read<RouterConfigProvider>().disconnectRouter(true);
            // Timers that run on the fake clock only come due when it moves; the jump and the
            // settle let work left by the disconnect finish while the app still exists.
            clock.advanceMs(16'000);
            settle();
        }
        RootViewFixture::TearDown();
        // Background reads and fleet jobs must end before the singletons are reset and the clock
        // is taken away. The fleet wait gives up after 10 seconds without failing the test.
        DatabaseReader::of(getIt().get<AppDatabase>()).waitForRunningReads();
        (void)QTest::qWaitFor([] { return ModemFleetService::instance().pendingJobs() == 0; }, 10000);
        ModemFleetService::resetForTests();
        LoopDetector::resetForTests();
        // The clock is a member of this fixture, so the global pointer to it must not outlive the
        // test.
        setClock(nullptr);
    }
    // 240 sessions of seeded cards, 12 of them unknown to the console; failed logins of three users.
    void seedRouter()
    {
        // Indexed below with i % 8 and no bounds check, so at least eight keys are needed.
        const std::vector<QString> aps = AnalyticsBusiness::apKeys();
        for (int i = 1; i <= 240; ++i) {
            // Every 20th session gets a guest name instead of a card number. Of these 12, the six
            // at multiples of 40 also have no MAC address and an empty profile, while the other
            // six carry a profile that no template has.
            const bool unknown = i % 20 == 0;
            RouterModel::Row row{{"user", unknown ? ("guest" + std::to_string(i)) : std::to_string(480000 + i)},
                                 {"address", "10.5.50." + std::to_string(i)},
                                 {"mac-address", i % 40 == 0 ? std::string() : QStringLiteral("02:1A:%1:00:%2:%3").arg(i % 7).arg(i / 100, 2, 10, QLatin1Char('0')).arg(i % 100, 2, 10, QLatin1Char('0')).toStdString()},
                                 {"uptime", std::to_string(i % 2) + "h" + std::to_string(i % 60) + "m"},
                                 {"bytes-in", std::to_string(40'000'000LL * (i % 9))},
                                 {"bytes-out", std::to_string(4'000'000LL * (i % 5))},
                                 {"server", aps[std::size_t(i % 8)].toStdString()},
                                 {"profile", unknown ? (i % 40 == 0 ? "" : "trial-pack") : (i % 3 == 0 ? "Gold" : "Day")}};
            model->add("ip/hotspot/active", row);
        }
        const QString at = clock.now().addSecs(-600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Nine log lines for three users. The body is expected to show one entry per user, which
        // is why open() checks for 3. Only 489911, with 6 attempts, passes the threshold of 5 that
        // the test uses to pick a dialog.
        for (const auto& [user, times] : {std::pair{"489911", 6}, std::pair{"490020", 2}, std::pair{"unknown-pin", 1}})
            for (int k = 0; k < times; ++k)
                model->add("log", {{"time", at.toStdString()}, {"topics", "hotspot,info,debug"},
                                   {"message", std::string(user) + " login failed: invalid password via hs-cafe"}});
    }

    // Returns null if the dashboard route does not lead to the expected screen. ASSERT macros need
    // a void function, so failures are recorded with EXPECT here and the caller asserts on the
    // pointer. The body belongs to the current app and dies with it at the next open().
    NetworkOperationsBody* open(const QString& lang, const char* device)
    {
        SystemUser owner;
        owner.id = QStringLiteral("owner_1");
        owner.displayName = QStringLiteral("Ali");
        owner.role = SystemRole::owner();
        RbacSession::setActiveUser(owner);
        // The names must equal the profiles written by seedRouter(), Gold and Day.
        CardTemplate gold = goldCardTemplate(QStringLiteral("Gold"), QStringLiteral("t-gold"));
        CardTemplate day = goldCardTemplate(QStringLiteral("Day"), QStringLiteral("t-day"));
        // The heaviest seeded traffic stays under this limit: card 480044 has 320 MB in and 16 MB
        // out, 336 MB against 500.
        day.dataLimit = 500;
        day.dataUnit = QStringLiteral("MB");
        day.activePeriod = 1;
        day.activePeriodUnit = QStringLiteral("Days");
        day.totalValidity = 2;
        day.validityUnit = QStringLiteral("Days");
        // Stored before the app is built, so the templates are there when it first reads them.
        Preferences::instance().setString(CardTemplate::kPreferenceKey,
                                          QString::fromStdString(nlohmann::ordered_json::array({gold.toJson(), day.toJson()}).dump()));
        // The old app goes first, so that the device preview is not changed under a living window.
        app.reset();
        DevicePreview::resetForTests();
        if (device)
            DevicePreview::configure({QStringLiteral("--device=") + QLatin1String(device)});
        MyApp::Options options;
        options.connectivity = std::make_unique<FakeConnectivityMonitor>(false);
        app = std::make_unique<MyApp>(processAppServices(), std::move(options));
        RouterConfigProvider& router = app->tree().read<RouterConfigProvider>();
        // Must precede connectToRouter() below, so that the connection already goes through the
        // fixture's ports.
        router.apiService()->setPortMap(portMap());
        settle();
        LocaleProvider& locale = app->tree().read<LocaleProvider>();
        locale.setLocale(lang);
        EXPECT_TRUE(waitUntil([&] { return locale.languageCode() == lang; }));
        app->resize(1280, 900);
        app->show();
        app->activateWindow();
        QApplication::setActiveWindow(app.get());
        settle();
        EXPECT_TRUE(sync(router.connectToRouter(routerConfig())));
        app->navigator().pushNamed(routes::networkDashboard);
        auto* screen = qobject_cast<kiv::NetworkAnalyticsScreen*>(app->navigator().currentWidget());
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        auto* body = qobject_cast<NetworkOperationsBody*>(screen->tabBody(2));
        EXPECT_TRUE(body);
        screen->jumpToUser(QString());  // opens the tab; an empty search
        // The console's own watchdog may kick a few sessions over their limits meanwhile.
        const auto ready = [&] { return body->sessions().size() >= 200 && !body->failedAuths().empty(); };
        // Each round moves the fake clock one second, to let polling come due, then gives real
        // events up to 200 ms. That is at most 60 fake seconds and about 12 real ones; the floor
        // of 200 sessions leaves room for 40 of the 240 to be kicked.
        for (int i = 0; i < 60 && !ready(); ++i) {
            clock.advanceMs(1000);
            (void)QTest::qWaitFor(ready, 200);
        }
        EXPECT_GE(body->sessions().size(), 200u);
        EXPECT_EQ(body->failedAuths().size(), 3u);
        return body;
    }
    // Settles first, so that pending events and layout are done before the widget is captured.
    void shoot(QWidget* what, const QString& name, const QString& lang, int width)
    {
        settle();
        saveScreenshot(what, name, lang, width);
    }
    template <typename D>
    D* waitForDialog(QWidget* parent)
    {
        // Looked up anew on each poll, because the dialog may not exist yet at the first one. It
        // must be a descendant of parent, and the result is null if none turned up within 3
        // seconds.
        D* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = parent->findChild<D*>()) && d->isVisible(); }, 3000));
        return d;
    }

    ScopedTimeZone zone{"Asia/Riyadh"};
    FakeClock clock;
};

TEST_F(NetworkOpsScreenshots, MonitorLogAndDialogsInBothLanguagesAndDevices)
{
    // The cast gives both list elements the type const char*; a bare nullptr would have a type of
    // its own and the list would not compile. Null stands for the desktop.
    for (const char* device : {static_cast<const char*>(nullptr), "phone"}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (device ? " phone" : " desktop"));
            // Passed on to the screenshot only; open() sizes the window to 1280 by 900 on both
            // devices.
            const int width = device ? 412 : 1280;
            NetworkOperationsBody* body = open(lang, device);
            ASSERT_TRUE(body);
            shoot(app.get(), QStringLiteral("network_ops_monitor"), lang, width);

            // The RAM alert: its dialog, then the banner.
            RouterStatus status;
            status.totalMemory = 1000;
            // 90 of 1000 free means 910 used, or 91 %.
            status.freeMemory = 90;
            emit app->tree().read<RouterConfigProvider>().apiService()->statusSampled(status);
            auto* ram = waitForDialog<ConfirmDialog>(body);
            ASSERT_TRUE(ram);
            shoot(ram, QStringLiteral("network_ops_ram_dialog"), lang, width);
            ram->cancelButton()->click();
            body->setFilter(QStringLiteral("unknown"));
            // The router's own next sample may have come meanwhile: the alert as it stands at 91 %.
            emit app->tree().read<RouterConfigProvider>().apiService()->statusSampled(status);
            shoot(app.get(), QStringLiteral("network_ops_ram_banner_unknown"), lang, width);
            // The second sample may or may not bring the dialog up again; if it did, it is closed
            // so that it does not cover the next pictures.
            if (auto* again = body->findChild<ConfirmDialog*>(); again && again->isVisible())
                again->cancelButton()->click();
            body->setFilter(QStringLiteral("all"));
            body->setPage(29);  // the last page: its sessions and the failed logins
            shoot(app.get(), QStringLiteral("network_ops_failed"), lang, width);

            // The dialogs.
            const NetworkOpsSessionModel& rows = body->sessionModel();
            for (int r = 0; r < rows.rowCount(); ++r)
                if (const NetworkOpsFailedAuth* f = rows.failedAt(r); f && f->attempts >= 5) {
                    // The dialog stays open until it is rejected below, so its result is detached;
                    // waiting for it here would never reach the picture.
                    detach(showFailedAuthDialog(body, *f, app->tree().read<LocaleProvider>()));
                    auto* d = waitForDialog<FailedAuthDialog>(body);
                    ASSERT_TRUE(d);
                    shoot(d, QStringLiteral("network_ops_failed_auth_dialog"), lang, width);
                    d->reject();
                    break;
                }
            for (const NetworkOpsSession& s : body->sessions())
                if (!s.matched) {
                    // One unmatched session is enough. The break below also ends the walk over the
                    // sessions once events have run, as those may have refreshed the list.
                    detach(showUnknownSessionDialog(body, s, app->tree().read<LocaleProvider>()));
                    auto* d = waitForDialog<UnknownSessionDialog>(body);
                    ASSERT_TRUE(d);
                    shoot(d, QStringLiteral("network_ops_unknown_dialog"), lang, width);
                    d->reject();
                    break;
                }
            body->openCardTypeFilter();
            auto* filter = waitForDialog<CardTypeFilterDialog>(body);
            ASSERT_TRUE(filter);
            shoot(filter, QStringLiteral("network_ops_card_filter"), lang, width);
            filter->reject();
            settle();

            // The watchdog log with kicks of every kind.
            QuotaWatchdogService& watchdog = *app->tree().read<RouterConfigProvider>().quotaWatchdog();
            // One kind per kick; the loop bound of 6 must match this list.
            const char* kinds[] = {"data", "time", "validity", "block", "unblocked", "purge_failed"};
            for (int i = 0; i < 6; ++i)
                watchdog.pushKick({QString::number(480010 + i), QStringLiteral("02:1A:00:00:00:1%1").arg(i),
                                   QString::fromLatin1(kinds[i]), QStringLiteral("Quota reached (card #%1)").arg(i + 1),
                                   clock.now().addSecs(-i * 900)});
            body->setInnerTab(1);
            shoot(app.get(), QStringLiteral("network_ops_watchdog_log"), lang, width);
            body->setInnerTab(0);
        }
    }
}

}  // namespace
}  // namespace kiv::test
