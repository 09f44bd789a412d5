#pragma once
// Router sessions over the wire-level RouterOS peers (REST over TLS, the socket API over TCP),
// serving one router model, for the card work of the session and the provisioning queue.

#include "core/di/service_locator.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/mikrotik_v6_socket_client.h"
#include "core/network/router_gateway.h"
#include "core/services/mikrotik_api_service.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "support/routeros/router_peers_fixture.h"
#include "support/test_helpers.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>

namespace kiv::test {

enum class PeerKind { rest, api };

inline const char* peerName(PeerKind kind) { return kind == PeerKind::rest ? "rest" : "api"; }

class CardPeersFixture : public RouterPeersFixture {
protected:
    void TearDown() override
    {
        if (service)
            service->dispose();
        service.reset();
        settle();
        setClock(nullptr);
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // A client of the kind connected to its peer: REST over TLS, the socket API over TCP.
    std::shared_ptr<RouterGateway> connectedClient(PeerKind kind)
    {
        std::shared_ptr<RouterGateway> client;
        EmptyResult r;
        if (kind == PeerKind::rest) {
            client = std::make_shared<MikrotikApiClient>(pins, storage);
            r = sync(client->connect(QStringLiteral("127.0.0.1"), restPeer->tlsPort(), kUser, kPassword, true));
        } else {
            client = std::make_shared<MikrotikV6SocketClient>(pins);
            r = sync(client->connect(QStringLiteral("127.0.0.1"), apiPeer->plainPort(), kUser, kPassword, false));
        }
        EXPECT_TRUE(r.ok) << r.message.value_or(QString()).toStdString();
        return client;
    }

    // A session over a client connected beforehand (the locator's gateway): no loops run, so
    // a fake clock sees only the session's own waits.
    MikroTikApiService& sessionOver(PeerKind kind)
    {
        getIt().registerSingleton<RouterGateway>(connectedClient(kind));
        service = std::make_unique<MikroTikApiService>();
        getIt().unregister<RouterGateway>();
        return *service;
    }

    // A session (the one made beforehand, else a new one) connected as the console connects:
    // the REST port first, the API fallback; its loops paused.
    MikroTikApiService& connectedSession(bool useSsl = true)
    {
        if (!service)
            service = std::make_unique<MikroTikApiService>();
        service->setPortMap(portMap());
        EXPECT_TRUE(sync(service->connectRouter(routerConfig(useSsl))));
        return *service;
    }

    // Runs `task` under the fake clock: each time the task waits on the clock, `onPause` sees
    // the wait's length, then the clock moves to its end. Answers the error the task ended with.
    std::exception_ptr runPaced(QCoro::Task<void> task, const std::function<void(std::int64_t pauseMs)>& onPause)
    {
        auto done = std::make_shared<bool>(false);
        auto error = std::make_shared<std::exception_ptr>();
        detach([](QCoro::Task<void> t, std::shared_ptr<bool> d, std::shared_ptr<std::exception_ptr> e) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
        }(std::move(task), done, error));
        runPacedUntil([done] { return *done; }, onPause);
        return *error;
    }

    // Moves the fake clock from one wait to the next until `done`.
    void runPacedUntil(const std::function<bool()>& done, const std::function<void(std::int64_t pauseMs)>& onPause,
                       int idleLimitMs = 30000)
    {
        for (;;) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return done() || fake.pendingTimers() > 0; }, idleLimitMs));
            if (done() || fake.pendingTimers() == 0)
                break;
            const std::int64_t pause = fake.msToNextTimer();
            onPause(pause);
            fake.advanceMs(pause);
        }
    }

    FakeClock fake;
    std::unique_ptr<MikroTikApiService> service;
};

}  // namespace kiv::test
