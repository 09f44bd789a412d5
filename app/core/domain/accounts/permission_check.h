#pragma once
// Whether the signed-in user may act under a permission now (the owner always, a read-only role
// never). Services that refuse or skip work by permission are handed one.

#include "core/domain/accounts/system_permission.h"

#include <functional>

namespace kiv {

using PermissionCheck = std::function<bool(SystemPermission)>;

}  // namespace kiv
