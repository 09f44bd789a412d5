#pragma once
// The services the route table hands the cards hub, as a test's own start-up hands them: the
// signed-in user's permissions, the preference store and the locator's branding.

#include "support/session_permissions.h"

#include "core/config/preferences.h"
#include "core/di/service_locator.h"
#include "core/platform/file_picker.h"
#include "core/platform/url_opener.h"
#include "core/repositories/branding_repository.h"
#include "features/cards/screens/cards_hub_services.h"
#include "features/cards/screens/tabs/blueprint_settings_tab.h"
#include "core/services/card_push_progress.h"
#include "core/utils/clock_id_source.h"
#include "features/accounts/data/approval_service.h"

namespace kiv::test {

inline CardsHubServices hubServices(std::shared_ptr<FilePicker> filePicker = nullptr)
{
    return {sessionPermissions(), Preferences::instance(),
            []() -> std::shared_ptr<BrandingRepository> {
                return getIt().isRegistered<BrandingRepository>() ? getIt().getShared<BrandingRepository>() : nullptr;
            },
            UrlOpener::instance(), std::move(filePicker), CardPushProgress::instance(), [] { return RbacSession::isOwner(); },
            ApprovalService::instance(), ClockIdSource::instance()};
}

// What the hub hands its blueprint tab, the same way.
inline BlueprintSettingsTab::Services blueprintTabServices()
{
    return {sessionPermissions(), [] { return RbacSession::isOwner(); }, ApprovalService::instance(), ClockIdSource::instance()};
}

}  // namespace kiv::test
