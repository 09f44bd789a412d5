/*
 * Makes a callable that reads the router holder afresh on each call and copies its connection
 * settings out; the QPointer turns null when the holder is destroyed, which yields nothing.
 */
#include "router_backup_source.h"

#include "providers/router_config_provider.h"

#include <QPointer>

namespace kiv {

RouterBackupSource routerBackupSource(RouterConfigProvider& router)
{
    QPointer<RouterConfigProvider> link = &router;
    return [link]() -> std::optional<RouterBackupConnection> {
        if (!link || !link->isRouterConnected() || !link->config())
            return std::nullopt;
        const MikroTikConfig& config = *link->config();
        return RouterBackupConnection{config.host, config.port, config.username, config.password, config.version};
    };
}

}  // namespace kiv
