#pragma once
// What the cards hub's tabs use of the process's services, handed to the hub by the route table
// (tests hand their own): the signed-in user's permissions and whether that is the owner, the
// preference store, the branding read for the sheets' logo, the opener of the cards folder, the
// designer's file picker, the progress of the pushes of cards to the router, the approvals a
// delegate's delete waits in, and the source of new blueprints' ids.

#include "core/domain/accounts/permission_check.h"

#include <functional>
#include <memory>

namespace kiv {

class ApprovalService;
class BrandingRepository;
class ClockIdSource;
class CardPushProgress;
class FilePicker;
class Preferences;
class UrlOpener;

struct CardsHubServices {
    PermissionCheck may;
    Preferences& preferences;
    // None: the sheets print no logo.
    std::function<std::shared_ptr<BrandingRepository>()> branding;
    UrlOpener& urlOpener;
    std::shared_ptr<FilePicker> filePicker;
    CardPushProgress& cardPush;
    std::function<bool()> isOwner;
    ApprovalService& approvals;
    ClockIdSource& ids;
};

}  // namespace kiv
