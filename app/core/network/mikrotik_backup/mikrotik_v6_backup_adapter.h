#pragma once
// Router backups for RouterOS 6 (from 6.43): the commands go over the API socket protocol, one
// short session per command (never the console's own connection); the files move by SFTP, else
// by FTP. Port 443 or 80 in the connection settings means the API's 8728; 8729 is the API over
// TLS with the router's certificate pinned. A changed SSH host key stops the transfer: no FTP
// fallback then, which would send the password in clear to whoever answers.

#include "core/network/mikrotik_backup/mikrotik_backup_port.h"
#include "core/network/mikrotik_backup/router_transfer_settings.h"
#include "core/network/mikrotik_backup/v6_socket_session.h"

#include <functional>
#include <memory>

namespace kiv {

class SshHostKeyStore;
class TofuCertificateStore;

// "[· MikrotikV6BackupAdapter] message", "✗" for errors; the console only.
void mtLogV6(const QString& message, bool isError = false);

class MikrotikV6BackupAdapter : public MikrotikBackupPort {
public:
    static inline const QString kTag = QStringLiteral("MikrotikV6BackupAdapter");
    static constexpr int kApiPort = 8728;

    struct Timing {
        int apiTlsPort = 8729;  // the API over TLS
        std::chrono::milliseconds beforeDownload{800};  // lets the router finish writing the file
        std::chrono::milliseconds loadExchange{20'000};
        V6SocketSession::Timeouts session;
        RouterTransferSettings transfer;
    };

    MikrotikV6BackupAdapter(std::shared_ptr<TofuCertificateStore> certificates, std::shared_ptr<SshHostKeyStore> hostKeys);

    QCoro::Task<GatewayResult<RouterBackupResult>> triggerAndDownloadBackup(RouterBackupTarget target, QString backupName,
                                                                            BackupFileType type,
                                                                            BackupProgressSink progress) override;
    QCoro::Task<EmptyResult> uploadAndRestore(RouterBackupTarget target, QByteArray bytes, QString fileName,
                                              BackupProgressSink progress) override;
    QCoro::Task<EmptyResult> deleteBackupFile(RouterBackupTarget target, QString fileName) override;

    // The transfers, shared with the v7 adapter: SFTP, else FTP; "TRANSFER_FAILED" with both
    // messages when neither works.
    QCoro::Task<GatewayResult<QByteArray>> downloadFile(RouterBackupTarget target, QString fileName,
                                                        BackupProgressSink progress);
    QCoro::Task<EmptyResult> uploadFile(RouterBackupTarget target, QByteArray bytes, QString fileName);

    // 443 and 80 (the REST ports of the connection settings) become 8728.
    static int apiPort(int port);
    // "INVALID_FILE_NAME" for a name the router must not be sent (see RouterBackupPaths).
    static std::optional<EmptyResult> checkFileName(const QString& name);

    const Timing& timing() const { return m_timing; }
    void setTiming(const Timing& timing) { m_timing = timing; }

private:
    using SessionBody = std::function<QCoro::Task<EmptyResult>(V6SocketSession&)>;
    // Opens, logs in, runs `body`, closes on every way out; failures mapped with the step's
    // code and prefix.
    QCoro::Task<EmptyResult> inSession(RouterBackupTarget target, QString errorCode, QString prefix, SessionBody body);

    std::shared_ptr<TofuCertificateStore> m_certificates;
    std::shared_ptr<SshHostKeyStore> m_hostKeys;
    Timing m_timing;
};

}  // namespace kiv
