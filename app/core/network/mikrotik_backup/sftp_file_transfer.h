#pragma once
// Backup files to and from a router's flash over SFTP, with the router's own user name and
// password (password or keyboard-interactive login). libssh blocks, so connection, login and
// transfer run as worker jobs; the host key is checked against its pin on the calling thread
// before the password is sent. A changed host key is refused with "SFTP_HOST_KEY_CHANGED".

#include "core/network/gateway_result.h"
#include "core/network/mikrotik_backup/backup_progress.h"
#include "core/network/mikrotik_backup/mikrotik_backup_port.h"
#include "core/network/mikrotik_backup/router_transfer_settings.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <memory>

namespace kiv {

class SshHostKeyStore;

class SftpFileTransfer {
public:
    static inline const QString kHostKeyChanged = QStringLiteral("SFTP_HOST_KEY_CHANGED");

    SftpFileTransfer(RouterTransferSettings settings, std::shared_ptr<SshHostKeyStore> hostKeys);

    // The whole file; one progress event (received = total = size) after it arrived.
    QCoro::Task<GatewayResult<QByteArray>> download(RouterBackupTarget target, QString fileName,
                                                    BackupProgressSink progress);
    // Creates or overwrites the file.
    QCoro::Task<EmptyResult> upload(RouterBackupTarget target, QByteArray bytes, QString fileName);

private:
    RouterTransferSettings m_settings;
    std::shared_ptr<SshHostKeyStore> m_hostKeys;
};

}  // namespace kiv
