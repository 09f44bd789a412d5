#pragma once
// One configuration backup as downloaded from a router: the whole file, its name on the router,
// when the download finished (UTC) and its SHA-256.

#include "core/network/mikrotik_backup/backup_file_type.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kiv {

struct RouterBackupResult {
    QString router;
    BackupFileType type = BackupFileType::binary;
    QByteArray bytes;
    QString fileName;
    QDateTime capturedAt;
    int routerOsVersion = 0;  // the adapter's family (6 or 7), not the router's reported version
    QString sha256;           // 64 lower-case hex digits

    // The result of a finished download, digest and capture time taken now.
    static RouterBackupResult capture(QString router, BackupFileType type, QByteArray bytes, QString fileName,
                                      int routerOsVersion);
    static QString sha256Hex(const QByteArray& bytes);

    // "RouterBackupResult(router=…, type=BackupFileType.binary, size=<n> bytes, file=…, sha256=<16 digits>…)"
    QString toString() const;
};

// The result's text form, for GatewayResult::toString.
QString gatewayDataText(const RouterBackupResult& result);

}  // namespace kiv
