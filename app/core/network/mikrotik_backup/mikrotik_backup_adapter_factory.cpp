/*
 * Chooses the backup adapter for a router by its RouterOS major version. Version 6 gets the v6
 * adapter, later ones a v7 adapter that holds a v6 adapter of its own. Each call builds new
 * adapters, which share the factory's certificate store.
 */
#include "mikrotik_backup_adapter_factory.h"

#include "core/network/gateway_exception.h"
#include "core/network/mikrotik_backup/mikrotik_v6_backup_adapter.h"
#include "core/network/mikrotik_backup/mikrotik_v7_backup_adapter.h"

namespace kiv {

MikrotikBackupAdapterFactory::MikrotikBackupAdapterFactory(std::shared_ptr<TofuCertificateStore> certificates,
                                                           std::shared_ptr<SecureStorageService> secureStorage,
                                                           std::shared_ptr<SshHostKeyStore> hostKeys)
    : m_certificates(std::move(certificates)), m_secureStorage(std::move(secureStorage)), m_hostKeys(std::move(hostKeys))
{
}

std::shared_ptr<MikrotikBackupPort> MikrotikBackupAdapterFactory::resolve(int routerOsMajorVersion) const
{
    if (routerOsMajorVersion >= 6) {
        auto v6 = std::make_shared<MikrotikV6BackupAdapter>(m_certificates, m_hostKeys);
        // Timings replace the adapters' own only when they are set. The v6 part gets its timing
        // for newer routers too, before it is moved into the v7 adapter.
        if (m_timings)
            v6->setTiming(m_timings->v6);
        if (routerOsMajorVersion == 6)
            return v6;
        auto v7 = std::make_shared<MikrotikV7BackupAdapter>(m_certificates, std::move(v6));
        if (m_timings)
            v7->setTiming(m_timings->v7);
        return v7;
    }
    // Reached for any version below 6, including 0 and negative numbers.
    throw GatewayException(QStringLiteral("UNSUPPORTED_VERSION"),
                           QStringLiteral("RouterOS v") + QString::number(routerOsMajorVersion) +
                               QStringLiteral(" is not supported for remote backup. Only RouterOS v6 and v7+ are supported."));
}

}  // namespace kiv
