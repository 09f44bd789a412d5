/*
 * Builds the LanSyncContext that the sync functions work on, either from the process-wide services
 * or from objects the caller passes in. The context holds bare pointers, so those objects must
 * outlive it.
 */
#include "lan_sync_context.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/security/credential_vault.h"

#include <QStandardPaths>

namespace kiv {

LanSyncContext LanSyncContext::process()
{
    // Shared by the contexts made here, so a digest found through one serves the next.
    static const auto cache = std::make_shared<LanSyncVaultDigestCache>();
    LanSyncContext context;
    context.database = &getIt().get<AppDatabase>();
    context.preferences = &Preferences::instance();
    if (getIt().isRegistered<CredentialVault>())
        context.vault = &getIt().get<CredentialVault>();
    context.appSupportFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    context.vaultDigestCache = cache;
    return context;
}

LanSyncContext LanSyncContext::of(AppDatabase& database, Preferences& preferences, CredentialVault* vault,
                                  const QString& appSupportFolder)
{
    return {&database, &preferences, vault, appSupportFolder, std::make_shared<LanSyncVaultDigestCache>()};
}

}  // namespace kiv
