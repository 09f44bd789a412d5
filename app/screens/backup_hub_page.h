#pragma once
// The backup centre as the system management hub opens it (it has no route of its own): the
// hub screen over the tree's settings, users and router backup holders, the database archives
// and the process's Drive.

#include "screens/app_route_table.h"

#include <memory>

namespace kiv {

Navigator::PageFactory backupHubPage(std::shared_ptr<const RouteContext> ctx);

}  // namespace kiv
