/*
 * Checks that registering the modules leaves both network services unbuilt, and that the first
 * fetch of the gateway builds it together with the pin store.
 */
#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/router_gateway.h"
#include "core/network/tofu_certificate_store.h"

#include <gtest/gtest.h>

using namespace kiv;

TEST(NetworkModule, RegistersThePinStoreAndARestGatewayLazily)
{
    ServiceLocator locator;
    SecurityModule::registerIn(locator);
    NetworkModule::registerIn(locator);
    EXPECT_TRUE(locator.isRegistered<TofuCertificateStore>());
    EXPECT_TRUE(locator.isRegistered<RouterGateway>());
    EXPECT_FALSE(locator.isBuilt<RouterGateway>());
    EXPECT_FALSE(locator.isBuilt<TofuCertificateStore>());

    // This get is what triggers the building, so the isBuilt checks above have to run before it.
    // The second get must return the same object, still without a connection.
    auto* client = dynamic_cast<MikrotikApiClient*>(&locator.get<RouterGateway>());
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(locator.isBuilt<TofuCertificateStore>());
    EXPECT_EQ(&locator.get<RouterGateway>(), client);
    EXPECT_EQ(client->state(), GatewayConnectionState::disconnected);
    EXPECT_FALSE(client->isConnected());
    EXPECT_FALSE(client->detectedVersion());
    EXPECT_FALSE(locator.get<TofuCertificateStore>().mismatchDetected());
}
