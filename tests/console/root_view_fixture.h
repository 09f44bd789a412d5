#pragma once
// The whole root view from a fresh profile, its router holder aimed at the wire-level RouterOS
// peers: English or Arabic, the desktop window or the phone preview.

#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_preview.h"
#include "core/security/rbac_session.h"
#include "core/services/mikrotik_api_service.h"
#include "providers/provider_tree.h"
#include "providers/router_config_provider.h"
#include "screens/my_app.h"
#include "support/fake_connectivity_monitor.h"
#include "support/routeros/router_peers_fixture.h"
#include "support/screen_helpers.h"

#include <QApplication>

#include <memory>

namespace kiv::test {

class RootViewFixture : public RouterPeersFixture {
protected:
    void SetUp() override
    {
        registerDependencies(getIt());
        RouterPeersFixture::SetUp();
    }
    void TearDown() override
    {
        app.reset();
        RbacSession::resetForTests();
        DevicePreview::resetForTests();
        settle();
    }

    // A new root view at 1280 × 720 in the language (the one a previous round stored loads
    // first, then this one).
    void startApp(const QString& lang, bool phone)
    {
        app.reset();
        DevicePreview::resetForTests();
        if (phone)
            DevicePreview::configure({QStringLiteral("--device=phone")});
        MyApp::Options options;
        options.connectivity = std::make_unique<FakeConnectivityMonitor>(false);
        app = std::make_unique<MyApp>(processAppServices(), std::move(options));
        app->tree().read<RouterConfigProvider>().apiService()->setPortMap(portMap());
        settle();
        LocaleProvider& locale = app->tree().read<LocaleProvider>();
        locale.setLocale(lang);
        EXPECT_TRUE(waitUntil([&] { return locale.languageCode() == lang; }));
        app->resize(1280, 720);
        app->show();
        app->activateWindow();
        QApplication::setActiveWindow(app.get());
        settle();
    }

    std::unique_ptr<MyApp> app;
};

}  // namespace kiv::test
