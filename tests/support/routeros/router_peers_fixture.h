#pragma once
// One router model served by the wire-level RouterOS peers (REST over TLS and plain HTTP, the
// socket API over TCP and TLS), with the secure storage and certificate pins that the router
// clients use registered in the locator. Fixtures that connect a router session build on it.

#include "core/di/service_locator.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/secure_storage_service.h"
#include "core/services/mikrotik_config.h"
#include "support/routeros/api_peer.h"
#include "support/routeros/rest_peer.h"
#include "support/routeros/router_model.h"

#include <QHash>

#include <gtest/gtest.h>

#include <memory>

namespace kiv::test {

class RouterPeersFixture : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("admin");
    static inline const QString kPassword = QStringLiteral("router-pw");

    void SetUp() override
    {
        model = std::make_shared<RouterModel>();
        model->setLogin(kUser, kPassword);
        restPeer = std::make_unique<RouterOsRestPeer>(model);
        apiPeer = std::make_unique<RouterOsApiPeer>(model);
        storage = std::make_shared<SecureStorageService>();
        getIt().registerSingleton<SecureStorageService>(storage);
        pins = std::make_shared<TofuCertificateStore>(storage);
        getIt().registerSingleton<TofuCertificateStore>(pins);
    }

    // The router's well-known ports (REST 443 and 80, API 8728 and 8729) on the peers' ports.
    QHash<int, int> portMap() const
    {
        return {{443, restPeer->tlsPort()},
                {80, restPeer->plainPort()},
                {8728, apiPeer->plainPort()},
                {8729, apiPeer->tlsPort()}};
    }

    // The settings a console connects with to the peers (their ports through portMap()).
    static MikroTikConfig routerConfig(bool useSsl = true)
    {
        MikroTikConfig config;
        config.host = QStringLiteral("127.0.0.1");
        config.port = 443;
        config.username = kUser;
        config.password = kPassword;
        config.useSSL = useSsl;
        return config;
    }

    // A RouterOS 6 router: no REST service, the socket API only.
    void useV6Router()
    {
        model->setVersion("6.49.10 (long-term)");
        model->setRestEnabled(false);
    }

    std::shared_ptr<RouterModel> model;
    std::unique_ptr<RouterOsRestPeer> restPeer;
    std::unique_ptr<RouterOsApiPeer> apiPeer;
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<TofuCertificateStore> pins;
};

}  // namespace kiv::test
