#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/security/credential_vault.h"

namespace kiv {

void NetworkModule::registerIn(ServiceLocator& locator)
{
    locator.registerLazySingleton<CredentialVault>([] { return std::make_shared<CredentialVault>(); });
}

}  // namespace kiv
