#pragma once
// The analytics screens' fixture: a fixed local time zone, the process clock stopped on Wednesday
// 19 March 2025, 15:30, a fresh fleet and loop detector, a database in the test's folder with the
// seeded business when asked, and a way to move the clock while the database answers.

#include "fleet/fleet_fixture.h"
#include "local_data/local_data_helpers.h"
#include "support/analytics_business_seed.h"
#include "support/routeros/router_peers_fixture.h"
#include "support/screen_helpers.h"

#include "core/data/local/app_database.h"
#include "core/data/local/database_reader.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/services/loop_detector.h"
#include "features/network_analytics/data/general_dashboard_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace kiv::test {

template <typename Base = ::testing::Test>
class AnalyticsFixture : public Base {
protected:
    static QDateTime startTime() { return QDateTime(QDate(2025, 3, 19), QTime(15, 30)); }

    void SetUp() override
    {
        Base::SetUp();
        clock.setMs(startTime().toMSecsSinceEpoch());
        setClock(&clock);
        ModemFleetService::resetForTests();
        LoopDetector::resetForTests();
    }
    void TearDown() override
    {
        settleDatabase();
        ModemFleetService::resetForTests();
        LoopDetector::resetForTests();
        db.reset();
        setClock(nullptr);
        Base::TearDown();
    }

    ModemFleetService& fleet() { return ModemFleetService::instance(); }
    AppDatabase& database()
    {
        if (!db)
            db = std::make_unique<AppDatabase>(dbFolder());
        return *db;
    }
    // The database attached to the fleet, with the seeded history and live sessions or empty.
    void attach(bool seeded)
    {
        if (seeded)
            seedAnalyticsBusiness(database(), clock.now());
        fleet().init(database());
        ASSERT_TRUE(QTest::qWaitFor([this] { return fleet().pendingJobs() == 0; }, 20000));
        if (seeded) {
            nameSeededAccessPoints(fleet());
            fleet().updateRealSessions(seededLiveSessions(clock.now()));
            ASSERT_TRUE(QTest::qWaitFor([this] { return fleet().pendingJobs() == 0; }, 20000));
        }
    }
    void settleDatabase()
    {
        if (db)
            DatabaseReader::of(*db).waitForRunningReads();
        (void)QTest::qWaitFor([] { return ModemFleetService::instance().pendingJobs() == 0; }, 10000);
        settle();
    }
    // Waits until the state has no fetch in flight.
    static bool idle(const GeneralDashboardState& state)
    {
        return QTest::qWaitFor([&] { return state.pendingFetches() == 0; }, 20000);
    }
    // Moves the clock `ms` in steps of 50 ms, letting each step's work finish.
    void step(const GeneralDashboardState& state, std::int64_t ms)
    {
        for (std::int64_t done = 0; done < ms; done += 50) {
            clock.advanceMs(std::min<std::int64_t>(50, ms - done));
            settle();
            ASSERT_TRUE(idle(state));
            settle();
        }
    }

    ScopedTimeZone zone{"Asia/Riyadh"};
    FakeClock clock;
    std::unique_ptr<AppDatabase> db;
};

}  // namespace kiv::test
