#pragma once
// Gives the backup adapter for a RouterOS major version: v7 and later over REST, v6 over the API
// socket; older versions are refused. A new adapter every time, nothing cached.

#include "core/network/mikrotik_backup/mikrotik_v6_backup_adapter.h"
#include "core/network/mikrotik_backup/mikrotik_v7_backup_adapter.h"

#include <memory>
#include <optional>

namespace kiv {

class MikrotikBackupPort;
class SecureStorageService;
class SshHostKeyStore;
class TofuCertificateStore;

class MikrotikBackupAdapterFactory {
public:
    MikrotikBackupAdapterFactory(std::shared_ptr<TofuCertificateStore> certificates,
                                 std::shared_ptr<SecureStorageService> secureStorage,
                                 std::shared_ptr<SshHostKeyStore> hostKeys);

    // Throws GatewayException "UNSUPPORTED_VERSION" below 6.
    std::shared_ptr<MikrotikBackupPort> resolve(int routerOsMajorVersion) const;

    // Ports and time limits for the adapters made from now on (tests point the transfers at
    // loopback peers); none keeps each adapter's own.
    struct Timings {
        MikrotikV6BackupAdapter::Timing v6;
        MikrotikV7BackupAdapter::Timing v7;
    };
    void setTimings(std::optional<Timings> timings) { m_timings = std::move(timings); }

    const std::shared_ptr<TofuCertificateStore>& certificates() const { return m_certificates; }
    const std::shared_ptr<SecureStorageService>& secureStorage() const { return m_secureStorage; }
    const std::shared_ptr<SshHostKeyStore>& hostKeys() const { return m_hostKeys; }

private:
    std::shared_ptr<TofuCertificateStore> m_certificates;
    std::shared_ptr<SecureStorageService> m_secureStorage;  // held for the provider; read by no adapter
    std::shared_ptr<SshHostKeyStore> m_hostKeys;
    std::optional<Timings> m_timings;
};

}  // namespace kiv
