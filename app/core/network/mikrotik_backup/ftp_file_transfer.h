#pragma once
// Backup files to and from a router's flash over plain FTP in passive mode: the fallback when
// SFTP is not available. A small client of our own on QTcpSocket, because the exact dialogue
// matters (which replies are checked, which are only logged, the PASV address ignored in favour
// of the router's host, progress counted per chunk). Runs on the calling thread's event loop.
// The password crosses the network in clear (FTP has no other way); it is never logged.

#include "core/network/gateway_result.h"
#include "core/network/mikrotik_backup/backup_progress.h"
#include "core/network/mikrotik_backup/mikrotik_backup_port.h"
#include "core/network/mikrotik_backup/router_transfer_settings.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>

namespace kiv {

class FtpFileTransfer {
public:
    static constexpr qint64 kProgressStep = 65'536;

    explicit FtpFileTransfer(RouterTransferSettings settings);

    // The whole file; a progress event each time the count passes a multiple of 64 KiB, and one
    // with received = total = size at the end.
    QCoro::Task<GatewayResult<QByteArray>> download(RouterBackupTarget target, QString fileName,
                                                    BackupProgressSink progress);
    QCoro::Task<EmptyResult> upload(RouterBackupTarget target, QByteArray bytes, QString fileName);

    // The data port of a PASV reply ("(h1,h2,h3,h4,p1,p2)" → p1 × 256 + p2); none without one.
    static std::optional<int> pasvPort(const QString& reply);

private:
    RouterTransferSettings m_settings;
};

}  // namespace kiv
