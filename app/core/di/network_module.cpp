#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/mikrotik_backup/mikrotik_backup_adapter_factory.h"
#include "core/network/router_gateway.h"
#include "core/network/ssh_host_key_store.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/credential_vault.h"
#include "core/security/secure_storage_service.h"

namespace kiv {

void NetworkModule::registerIn(ServiceLocator& locator)
{
    locator.registerLazySingleton<CredentialVault>([] { return std::make_shared<CredentialVault>(); });
    // One pin store for the process; the gateway is a REST client until demo mode or the
    // session service replaces it.
    locator.registerLazySingleton<TofuCertificateStore>(
        [&locator] { return std::make_shared<TofuCertificateStore>(locator.getShared<SecureStorageService>()); });
    // SSH host keys are pinned beside the certificates; the SSH console and the router backups
    // share the one store.
    locator.registerLazySingleton<SshHostKeyStore>(
        [&locator] { return std::make_shared<SshHostKeyStore>(locator.getShared<SecureStorageService>()); });
    locator.registerLazySingleton<RouterGateway>([&locator]() -> std::shared_ptr<RouterGateway> {
        return std::make_shared<MikrotikApiClient>(locator.getShared<TofuCertificateStore>(),
                                                   locator.getShared<SecureStorageService>());
    });
    // Router backups open their own connections, pinned by the same stores.
    locator.registerLazySingleton<MikrotikBackupAdapterFactory>([&locator] {
        return std::make_shared<MikrotikBackupAdapterFactory>(locator.getShared<TofuCertificateStore>(),
                                                              locator.getShared<SecureStorageService>(),
                                                              locator.getShared<SshHostKeyStore>());
    });
}

}  // namespace kiv
