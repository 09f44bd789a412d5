/*
 * Forwards the home page's router calls to the configuration holder while that holder lives. Once
 * it is gone, the link answers as if no router were there: not connected, no config, failed
 * attempts. The holder's change signal is passed on as the link's own, so listeners need only know
 * the link.
 */
#include "router_config_link.h"

#include "providers/router_config_provider.h"

namespace kiv {

RouterConfigLink::RouterConfigLink(RouterConfigProvider& provider, QObject* parent)
    : HomeRouterLink(parent), m_provider(&provider)
{
    connect(&provider, &RouterConfigProvider::changed, this, &HomeRouterLink::changed);
}

bool RouterConfigLink::isRouterConnected() const { return m_provider && m_provider->isRouterConnected(); }

bool RouterConfigLink::isDirectRouterConnected() const { return m_provider && m_provider->isDirectRouterConnected(); }

std::optional<MikroTikConfig> RouterConfigLink::config() const
{
    return m_provider ? m_provider->config() : std::nullopt;
}

bool RouterConfigLink::routerLost() const { return m_provider && m_provider->routerLost(); }

QCoro::Task<RouterAutoConnectResult> RouterConfigLink::autoConnectIfNeeded()
{
    // The tracked pointer is null once the holder is destroyed, so it is tested before each use;
    // the caller then gets an ordinary failed result.
    if (!m_provider)
        co_return RouterAutoConnectResult::failed;
    co_return co_await m_provider->autoConnectIfNeeded();
}

QCoro::Task<RouterAutoConnectResult> RouterConfigLink::connectFromVault(bool userInitiated)
{
    if (!m_provider)
        co_return RouterAutoConnectResult::failed;
    co_return co_await m_provider->connectFromVault(userInitiated);
}

QCoro::Task<bool> RouterConfigLink::connectToRouter(MikroTikConfig config)
{
    if (!m_provider)
        co_return false;
    co_return co_await m_provider->connectToRouter(std::move(config));
}

void RouterConfigLink::disconnectRouter(bool manual)
{
    if (m_provider)
        m_provider->disconnectRouter(manual);
}

}  // namespace kiv
