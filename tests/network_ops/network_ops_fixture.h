#pragma once
// The network operations tests' fixture: the wire-level router peers, the process clock stopped
// on Wednesday 19 March 2025, 15:30 (Asia/Riyadh), the router holder (with its quota watchdog)
// made over the REST peer, and the signed-in user (the owner unless a test signs in another).

#include "fleet/fleet_fixture.h"
#include "support/routeros/router_peers_fixture.h"
#include "support/screen_helpers.h"
#include "support/test_helpers.h"

#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/domain/accounts/system_role.h"
#include "core/domain/accounts/system_user.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/security/rbac_session.h"
#include "core/services/mikrotik_api_service.h"
#include "core/services/quota_watchdog_service.h"
#include "core/utils/clock.h"
#include "providers/router_config_provider.h"

#include <gtest/gtest.h>

#include <memory>

namespace kiv::test {

class NetworkOpsFixture : public RouterPeersFixture {
protected:
    static QDateTime startTime() { return QDateTime(QDate(2025, 3, 19), QTime(15, 30)); }

    void SetUp() override
    {
        registerDependencies(getIt());
        RouterPeersFixture::SetUp();
        clock.setMs(startTime().toMSecsSinceEpoch());
        setClock(&clock);
        ModemFleetService::resetForTests();
        signIn(SystemRole::owner());
        router = std::make_unique<RouterConfigProvider>();
        router->apiService()->setPortMap(portMap());
    }
    void TearDown() override
    {
        stopRouter();
        ModemFleetService::resetForTests();
        RbacSession::resetForTests();
        setClock(nullptr);
        RouterPeersFixture::TearDown();
    }

    // The router holder goes first: its watchdog evaluation of a list, still waiting on the
    // database, then stops before it reads the card holder.
    void stopRouter()
    {
        if (!router)
            return;
        // The session's history backfill waits 15 s after a connect: let it find the router gone.
        router->disconnectRouter();
        clock.advanceMs(16'000);
        settle();
        router.reset();
        settle();
    }
    static void signIn(const SystemRole& role)
    {
        SystemUser u;
        u.id = QStringLiteral("u_") + role.id;
        u.displayName = QStringLiteral("Ali");
        u.role = role;
        RbacSession::setActiveUser(u);
    }
    void connectRouter() { ASSERT_TRUE(sync(router->connectToRouter(routerConfig()))); }
    // An active hotspot session on the router; its ".id".
    std::string addSession(const std::string& user, const std::string& mac, const std::string& profile = "Gold")
    {
        RouterModel::Row row{{"user", user},         {"address", "10.5.50.7"}, {"mac-address", mac},
                             {"uptime", "1h2m3s"},   {"bytes-in", "1000"},     {"bytes-out", "2000"},
                             {"server", "hotspot1"}, {"profile", profile}};
        return model->add("ip/hotspot/active", row).id;
    }
    QuotaWatchdogService& watchdog() { return *router->quotaWatchdog(); }

    ScopedTimeZone zone{"Asia/Riyadh"};
    FakeClock clock;
    std::unique_ptr<RouterConfigProvider> router;
};

}  // namespace kiv::test
