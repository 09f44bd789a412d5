#pragma once
// The connected router as the router backups take it: the router holder's current settings
// while it is connected, nothing otherwise. Safe when the holder goes first.

#include "features/backups/data/mikrotik_backup_provider.h"

namespace kiv {

class RouterConfigProvider;

RouterBackupSource routerBackupSource(RouterConfigProvider& router);

}  // namespace kiv
