/*
 * Gives each test a fresh router peer on loopback and a client that is not connected yet. SetUp
 * builds the chain in order: peer, storage, pin store, client. A test then calls connectPlain or
 * connectTls, which differ in the port and the TLS flag, and talks through the client or through
 * request. Clients made by newClient share the one pin store, so a certificate pinned through one
 * is known to the next.
 */
#pragma once
// A RouterOS API socket client, its pin store and a RouterOS API peer on loopback.

#include "core/network/mikrotik_v6_socket_client.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/memory_secure_store.h"
#include "core/security/secure_storage_service.h"
#include "core/security/secure_store.h"
#include "support/routeros/api_peer.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace kiv::test {

class ApiFixture : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("admin");
    static inline const QString kPassword = QStringLiteral("s3cret:pass");
    static inline const QString kHost = QStringLiteral("127.0.0.1");

    void SetUp() override
    {
        peer = std::make_unique<RouterOsApiPeer>();
        peer->model().setLogin(kUser, kPassword);
        peer->model().setVersion("6.49.10 (long-term)");
        storage = std::make_shared<SecureStorageService>();
        pins = std::make_shared<TofuCertificateStore>(storage);
        client = newClient();
    }

    std::shared_ptr<MikrotikV6SocketClient> newClient()
    {
        return std::make_shared<MikrotikV6SocketClient>(pins);
    }

    // The password can be replaced to provoke a refused login; host and user stay fixed.
    EmptyResult connectPlain(MikrotikV6SocketClient& c, const QString& password = kPassword)
    {
        return sync(c.connect(kHost, peer->plainPort(), kUser, password, false));
    }
    EmptyResult connectPlain() { return connectPlain(*client); }
    EmptyResult connectTls(MikrotikV6SocketClient& c) { return sync(c.connect(kHost, peer->tlsPort(), kUser, kPassword, true)); }
    EmptyResult connectTls() { return connectTls(*client); }

    // One request through the queue as an operation would send it: the reply, or the failure
    // as a result with the code "TEST_ERROR".
    GatewayResult<ApiReply> request(MikrotikV6SocketClient& c, QStringList words)
    {
        // The words are captured by value, so the closure holds its own copy. A failure thrown by
        // talk is turned into a result by runOperation.
        return sync(c.runOperation<ApiReply>(QStringLiteral("TEST_ERROR"), [&c, words]() -> QCoro::Task<GatewayResult<ApiReply>> {
            co_return GatewayResult<ApiReply>::success(co_await c.talk(words));
        }));
    }
    GatewayResult<ApiReply> request(QStringList words) { return request(*client, std::move(words)); }

    // The cast holds only while the installed SecureStore is the in-memory one.
    static MemorySecureStore& vault() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }

    // Members are destroyed in reverse order, so the fixture lets go of its client before the peer
    // it talks to goes away.
    std::unique_ptr<RouterOsApiPeer> peer;
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<TofuCertificateStore> pins;
    std::shared_ptr<MikrotikV6SocketClient> client;
};

}  // namespace kiv::test
