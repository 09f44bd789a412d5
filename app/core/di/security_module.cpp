/*
 * Registers four default-constructed services, none of which is handed the locator. The network
 * module's factories look up SecureStorageService, so this must have run before the first gateway
 * or pin store is looked up, though not before that module registers.
 */
#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/security/cryptography_service.h"
#include "core/security/ledger_rbac_service.h"
#include "core/security/operator_session.h"
#include "core/security/secure_storage_service.h"

namespace kiv {

void SecurityModule::registerIn(ServiceLocator& locator)
{
    locator.registerLazySingleton<SecureStorageService>([] { return std::make_shared<SecureStorageService>(); });
    locator.registerLazySingleton<CryptographyService>([] { return std::make_shared<CryptographyService>(); });
    locator.registerLazySingleton<LedgerRbacService>([] { return std::make_shared<LedgerRbacService>(); });
    locator.registerLazySingleton<OperatorSession>([] { return std::make_shared<OperatorSession>(); });
}

}  // namespace kiv
