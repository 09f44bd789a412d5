#pragma once
// Router backups for RouterOS 7 and later: the commands are REST calls over HTTPS with basic
// authentication, through a client that pins the router's certificate on first use (one client
// per operation, closed on every way out); the files move through the v6 adapter's transfers
// (SFTP, else FTP), so a v7 router needs its SSH or FTP service as well as its REST API.

#include "core/network/mikrotik_backup/mikrotik_backup_port.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace kiv {

class MikrotikV6BackupAdapter;
class RouterHttpClient;
class TofuCertificateStore;

// "[· MikrotikV7BackupAdapter] message", "✗" for errors; the console only.
void mtLogV7(const QString& message, bool isError = false);

class MikrotikV7BackupAdapter : public MikrotikBackupPort {
public:
    static inline const QString kTag = QStringLiteral("MikrotikV7BackupAdapter");

    struct Timing {
        std::chrono::milliseconds trigger{45'000};
        std::chrono::milliseconds lookup{15'000};
        std::chrono::milliseconds remove{15'000};
        std::chrono::milliseconds load{30'000};
        std::chrono::milliseconds import{30'000};
        std::chrono::milliseconds beforeLookup{500};  // lets the router finish writing the file
    };

    MikrotikV7BackupAdapter(std::shared_ptr<TofuCertificateStore> certificates,
                            std::shared_ptr<MikrotikV6BackupAdapter> transfers);

    QCoro::Task<GatewayResult<RouterBackupResult>> triggerAndDownloadBackup(RouterBackupTarget target, QString backupName,
                                                                            BackupFileType type,
                                                                            BackupProgressSink progress) override;
    QCoro::Task<EmptyResult> uploadAndRestore(RouterBackupTarget target, QByteArray bytes, QString fileName,
                                              BackupProgressSink progress) override;
    QCoro::Task<EmptyResult> deleteBackupFile(RouterBackupTarget target, QString fileName) override;

    // "https://<host>:<port>" (an IPv6 address in brackets).
    static QString baseAddress(const QString& host, int port);
    // "Basic " + Base64 of "<user>:<password>".
    static QByteArray basicAuth(const QString& username, const QString& password);

    const Timing& timing() const { return m_timing; }
    void setTiming(const Timing& timing) { m_timing = timing; }
    const std::shared_ptr<MikrotikV6BackupAdapter>& transfers() const { return m_transfers; }

private:
    struct Call;
    QCoro::Task<EmptyResult> triggerBackup(Call& call, QString backupName, BackupFileType type);
    QCoro::Task<IdResult> resolveFileId(Call& call, QString fileName);
    QCoro::Task<EmptyResult> removeFile(Call& call, QString fileName);

    std::shared_ptr<TofuCertificateStore> m_certificates;
    std::shared_ptr<MikrotikV6BackupAdapter> m_transfers;
    Timing m_timing;
};

}  // namespace kiv
