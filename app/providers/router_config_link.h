/*
 * Lets the home page read and steer the router session through an abstract interface, by plain
 * forwarding.
 */
#pragma once
// The home page's router link over the router configuration holder.

#include "providers/home_router_link.h"

#include <QPointer>

namespace kiv {

class RouterConfigProvider;

class RouterConfigLink : public HomeRouterLink {
    Q_OBJECT
public:
    explicit RouterConfigLink(RouterConfigProvider& provider, QObject* parent = nullptr);

    bool isRouterConnected() const override;
    bool isDirectRouterConnected() const override;
    std::optional<MikroTikConfig> config() const override;
    bool routerLost() const override;
    QCoro::Task<RouterAutoConnectResult> autoConnectIfNeeded() override;
    QCoro::Task<RouterAutoConnectResult> connectFromVault(bool userInitiated) override;
    QCoro::Task<bool> connectToRouter(MikroTikConfig config) override;
    void disconnectRouter(bool manual) override;

private:
    // Not owned. It turns null by itself when the holder is destroyed, which is why the forwarding
    // methods test it before use.
    QPointer<RouterConfigProvider> m_provider;
};

}  // namespace kiv
