/*
 * Checks what start-up does and in which order, for a normal start, a preview start and a failing
 * server, and how the device argument is read. Trace gives appMain steps that write down their
 * names in place of real servers and windows, and the tests compare that list with the expected
 * one. What start-up leaves in the service locator and the static preview state is read
 * afterwards.
 */
#include "core/config/preferences.h"
#include "core/demo/demo_mode_service.h"
#include "core/demo/mock_router_gateway.h"
#include "core/di/service_locator.h"
#include "core/preview/device_preview.h"
#include "core/security/credential_vault.h"
#include "core/security/secure_storage_service.h"
#include "core/startup/app_startup.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

using namespace kiv;
using kiv::test::LogCapture;
using kiv::test::sync;

namespace {
struct Trace {
    QStringList steps;
    StartupSteps make(bool vendingFails = false)
    {
        StartupSteps s;
        // The step is noted before the throw, so a failed start still shows in steps. The lambdas
        // hold this, so the Trace has to outlive the appMain run.
        s.startVendingApiDaemon = [this, vendingFails]() -> QCoro::Task<void> {
            steps << "vending";
            if (vendingFails)
                throw std::runtime_error("port 8080 in use");
            co_return;
        };
        s.startLanSyncServer = [this]() -> QCoro::Task<void> {
            steps << "lan";
            co_return;
        };
        s.installUiHook = [this](auto) { steps << "hooks"; };
        s.runRootView = [this] { steps << "root"; };
        return s;
    }
};
}  // namespace

TEST(AppStartup, NormalStartRegistersServicesStartsServersThenShowsTheRootView)
{
    Trace trace;
    sync(appMain({}, trace.make()));
    EXPECT_EQ(trace.steps, (QStringList{"vending", "lan", "hooks", "root"}));
    EXPECT_FALSE(DevicePreview::isPreviewMode());
    EXPECT_TRUE(getIt().isRegistered<SecureStorageService>());
    EXPECT_TRUE(getIt().isRegistered<CredentialVault>());
    EXPECT_FALSE(getIt().isBuilt<SecureStorageService>());  // registered, built on first lookup
}

TEST(AppStartup, PreviewStartsNoServerButLoadsTheDemoFlag)
{
    // Has to be stored before appMain runs, since start-up loads the flag from there and injects
    // the mock gateway because of it.
    Preferences::instance().setBool(DemoModeService::kPreferenceKey, true);
    LogCapture log;
    Trace trace;
    sync(appMain({"--device=phone"}, trace.make()));
    EXPECT_EQ(trace.steps, (QStringList{"hooks", "root"}));
    EXPECT_TRUE(DevicePreview::isPreviewMode());
    EXPECT_TRUE(DemoModeService::instance().isEnabled());
    EXPECT_TRUE(log.contains(QStringLiteral("[DemoModeService] demo mode loaded: true")));
    EXPECT_TRUE(log.contains(QStringLiteral("[main] Demo mode active \u2014 MockRouterGateway injected")));
    EXPECT_NE(std::dynamic_pointer_cast<MockRouterGateway>(getIt().getShared<RouterGateway>()), nullptr);
}

TEST(AppStartup, AServerFailureIsPrintedAndStartUpGoesOn)
{
    LogCapture log;
    Trace trace;
    sync(appMain({}, trace.make(/*vendingFails=*/true)));
    EXPECT_EQ(trace.steps, (QStringList{"vending", "lan", "hooks", "root"}));
    EXPECT_TRUE(log.contains(QStringLiteral("[main] VendingApiDaemon failed to start: port 8080 in use")));
}

TEST(DevicePreview, ConfigureReadsOnlyTheFirstDeviceArgument)
{
    // The value is trimmed and matched in any case, but --device= itself must be in lower case.
    // The first such argument decides even when it gives no device: desktop leaves the index empty
    // and the later phone is not tried.
    const struct {
        QStringList args;
        std::optional<int> index;
        bool landscape;
    } cases[] = {
        {{}, std::nullopt, false},
        {{"--device= Tablet "}, 4, false},
        {{"--device=IPADLAND"}, 5, true},
        {{"--device=phoneland"}, 0, true},
        {{"--device=desktop", "--device=phone"}, std::nullopt, false},
        {{"--device=toaster"}, std::nullopt, false},
        {{"--Device=phone"}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The preview state is static, so without a reset a row could pass on what the row before
        // it left behind.
        DevicePreview::resetForTests();
        DevicePreview::configure(c.args);
        EXPECT_EQ(DevicePreview::deviceIndex(), c.index) << c.args.join(' ').toStdString();
        EXPECT_EQ(DevicePreview::isLandscape(), c.landscape) << c.args.join(' ').toStdString();
    }
}
