/*
 * Gives a test a REST client and a loopback router peer that accepts its login, built anew in
 * SetUp. The client and the pin store share one secure storage object, and connectTls joins client
 * and peer over the peer's TLS port, so it needs SetUp to have run.
 */
#pragma once
// A REST client, its pin store and secure storage, and a RouterOS REST peer on loopback.

#include "core/network/mikrotik_api_client.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/memory_secure_store.h"
#include "core/security/secure_storage_service.h"
#include "core/security/secure_store.h"
#include "support/routeros/rest_peer.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace kiv::test {

inline const QString kRouterUser = QStringLiteral("admin");
inline const QString kRouterPassword = QStringLiteral("s3cret:pass");
inline const QString kLoopback = QStringLiteral("127.0.0.1");

class RestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer = std::make_unique<RouterOsRestPeer>();
        peer->model().setLogin(kRouterUser, kRouterPassword);
        storage = std::make_shared<SecureStorageService>();
        pins = std::make_shared<TofuCertificateStore>(storage);
        client = newClient();
    }

    // A further client gets the same pins and storage objects as the first.
    std::shared_ptr<MikrotikApiClient> newClient() { return std::make_shared<MikrotikApiClient>(pins, storage); }

    EmptyResult connectTls(MikrotikApiClient& c, RouterOsRestPeer& p, const QString& host = kLoopback)
    {
        return sync(c.connect(host, p.tlsPort(), kRouterUser, kRouterPassword, true));
    }
    EmptyResult connectTls() { return connectTls(*client, *peer); }

    // The cast is unchecked: it holds only while the process-wide store is the in-memory one.
    static MemorySecureStore& vault() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }
    static QString pinKey(const QString& host, quint16 port) { return TofuCertificateStore::key(host, port); }

    // Declared first and so destroyed last, after the fixture's own hold on the client is gone.
    std::unique_ptr<RouterOsRestPeer> peer;
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<TofuCertificateStore> pins;
    std::shared_ptr<MikrotikApiClient> client;
};

}  // namespace kiv::test
