#pragma once
// A router link that tests script: its state, what the vault connects answer, and a connect that
// waits until the test answers it (answer()), counting every call.

#include "providers/home_router_link.h"

#include "core/utils/wakeable_delay.h"

#include <memory>

namespace kiv::test {

class ScriptedRouterLink : public HomeRouterLink {
    Q_OBJECT
public:
    bool connected = false;
    bool direct = false;
    bool lost = false;  // the session gave the router up
    std::optional<MikroTikConfig> current;
    RouterAutoConnectResult vaultAnswer = RouterAutoConnectResult::notConfigured;
    int autoConnects = 0;
    QList<bool> vaultConnects;  // userInitiated of each
    QList<MikroTikConfig> connects;
    QList<bool> disconnects;  // manual of each

    bool isRouterConnected() const override { return connected; }
    bool isDirectRouterConnected() const override { return direct; }
    std::optional<MikroTikConfig> config() const override { return current; }
    bool routerLost() const override { return lost; }
    QCoro::Task<RouterAutoConnectResult> autoConnectIfNeeded() override
    {
        ++autoConnects;
        co_return vaultAnswer;
    }
    QCoro::Task<RouterAutoConnectResult> connectFromVault(bool userInitiated) override
    {
        vaultConnects << userInitiated;
        co_return vaultAnswer;
    }
    QCoro::Task<bool> connectToRouter(MikroTikConfig config) override
    {
        connects << config;
        auto pending = WakeableDelay::start(std::chrono::hours(1));
        m_pending = pending;
        co_await pending->wait();
        co_return m_answer;
    }
    void disconnectRouter(bool manual) override
    {
        disconnects << manual;
        connected = direct = false;
        emit changed();
    }

    // Ends the connect in flight; a success connects and notifies.
    void answer(bool ok)
    {
        if (ok) {
            connected = direct = true;
            if (!connects.isEmpty())
                current = connects.last();
        }
        m_answer = ok;
        if (auto pending = m_pending.lock())
            pending->wake();
        if (ok)
            emit changed();
    }

private:
    std::weak_ptr<WakeableDelay> m_pending;
    bool m_answer = false;
};

}  // namespace kiv::test
