/*
 * Sets up a router session whose gateway is scripted and whose time stands still until a test
 * moves it. SetUp installs the fake clock, builds the service on it and routes its alerts into a
 * list; connect() then brings the session up and waits until its loops rest. From there a test
 * steps time with advance() and reads what was raised through alertsOf(). The clock is
 * process-wide state, so TearDown has to put the real one back after the service is gone.
 */
#pragma once
// A router session over a scripted gateway with the process clock faked: the clock is stepped
// from one due wait to the next, each time after every running loop has come to rest.

#include "core/services/mikrotik_api_service.h"
#include "core/services/user_manager_service.h"
#include "core/utils/detach.h"
#include "core/utils/wakeable_delay.h"
#include "core/utils/clock.h"
#include "router_session/loop_clock.h"
#include "router_session/scripted_gateway.h"
#include "support/test_helpers.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kiv::test {

struct RaisedAlert {
    MikroTikApiService::AlertLevel level;
    QString category;
    QString message;
    QString title;
};

// n valid active-session rows "*1"…, user "u1"…, with the given download counter.
inline RouterRows sessionRows(int n, std::int64_t bytesOut = 0, std::int64_t bytesIn = 0)
{
    RouterRows rows;
    // Ids and users are unique for any n, but addresses repeat after 250 rows and MACs after 80.
    // The MAC's last part runs from 10 to 89, so it keeps two digits.
    for (int i = 1; i <= n; ++i)
        rows.push_back(RouterRow{{".id", "*" + std::to_string(i)},
                                 {"user", "u" + std::to_string(i)},
                                 {"address", "10.5.50." + std::to_string(i % 250 + 1)},
                                 {"mac-address", "AA:BB:CC:00:00:" + std::to_string(10 + i % 80)},
                                 {"uptime", "1m"},
                                 {"bytes-out", bytesOut},
                                 {"bytes-in", bytesIn},
                                 {"server", "hs1"}});
    return rows;
}

class LoopFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the service is built, so that nothing in its construction can pick up
        // the real clock.
        setClock(&fake);
        service = std::make_unique<MikroTikApiService>();
        // Both factories hand out the same scripted gateway, so what a test scripts still applies
        // after a reconnect.
        service->setGatewayFactory({[this] { return gateway; }, [this] { return gateway; }});
        service->setAlertSink([this](MikroTikApiService::AlertLevel level, const QString& category,
                                     const QString& message, const QString& title) {
            alerts.push_back({level, category, message, title});
        });
        config.host = QStringLiteral("192.0.2.1");
        config.username = QStringLiteral("admin");
        config.password = QStringLiteral("pw");
    }

    void TearDown() override
    {
        // The service goes first, then the events it left behind are run, and only then is the
        // clock switched: fake is a member of this fixture, and the process must not keep a
        // pointer to it.
        service.reset();
        settle();
        setClock(nullptr);
    }

    void connect()
    {
        // A failed assertion here leaves just this method; the calling test runs on with the
        // failure recorded.
        ASSERT_TRUE(sync(service->connectRouter(config)));
        rest();
    }

    static void settle() { settleEvents(); }
    void rest() { restLoops(*service); }
    void advance(std::int64_t ms) { advanceLoops(fake, *service, ms); }

    std::vector<RaisedAlert> alertsOf(const QString& category) const
    {
        std::vector<RaisedAlert> out;
        for (const RaisedAlert& a : alerts)
            if (a.category == category)
                out.push_back(a);
        return out;
    }

    // Declared first and so destroyed last, after the members that may still use it.
    FakeClock fake;
    std::shared_ptr<ScriptedGateway> gateway = std::make_shared<ScriptedGateway>();
    std::unique_ptr<MikroTikApiService> service;
    std::vector<RaisedAlert> alerts;
    MikroTikConfig config;
};

}  // namespace kiv::test
