#pragma once
// The router configuration that the credential vault holds, as the home banner offers it: none
// without a host; SSL from the stored flag, or by the port when no flag is stored; a missing or
// unreadable port by the SSL flag (443 with, 8728 without); user "admin" when none is stored.

#include "core/services/mikrotik_config.h"

#include <QMap>
#include <QString>

#include <optional>

namespace kiv {

std::optional<MikroTikConfig> savedRouterConfig(const QMap<QString, std::optional<QString>>& stored);

}  // namespace kiv
