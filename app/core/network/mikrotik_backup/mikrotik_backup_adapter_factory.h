#pragma once
// Gives the backup adapter for a RouterOS major version: v7 and later over REST, v6 over the API
// socket; older versions are refused. A new adapter every time, nothing cached.

#include <memory>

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

    const std::shared_ptr<TofuCertificateStore>& certificates() const { return m_certificates; }
    const std::shared_ptr<SecureStorageService>& secureStorage() const { return m_secureStorage; }
    const std::shared_ptr<SshHostKeyStore>& hostKeys() const { return m_hostKeys; }

private:
    std::shared_ptr<TofuCertificateStore> m_certificates;
    std::shared_ptr<SecureStorageService> m_secureStorage;  // held for the provider; read by no adapter
    std::shared_ptr<SshHostKeyStore> m_hostKeys;
};

}  // namespace kiv
