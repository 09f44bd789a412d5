/*
 * Bundles a finished download with its digest and capture time, and gives it a short text form.
 * Both the digest and the text are worked out from the bytes held in memory.
 */
#include "router_backup_result.h"

#include <QCryptographicHash>

namespace kiv {

RouterBackupResult RouterBackupResult::capture(QString router, BackupFileType type, QByteArray bytes,
                                               QString fileName, int routerOsVersion)
{
    RouterBackupResult result;
    result.router = std::move(router);
    result.type = type;
    // The digest has to come before the move on the next line, which may leave the parameter
    // empty.
    result.sha256 = sha256Hex(bytes);
    result.bytes = std::move(bytes);
    result.fileName = std::move(fileName);
    result.capturedAt = QDateTime::currentDateTimeUtc();
    result.routerOsVersion = routerOsVersion;
    return result;
}

QString RouterBackupResult::sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString RouterBackupResult::toString() const
{
    // Gives only the size of the content and the first 16 of the 64 digest digits, so the
    // configuration itself stays out of the text.
    return QStringLiteral("RouterBackupResult(router=") + router + QStringLiteral(", type=") +
           backupFileTypeText(type) + QStringLiteral(", size=") + QString::number(bytes.size()) +
           QStringLiteral(" bytes, file=") + fileName + QStringLiteral(", sha256=") + sha256.left(16) +
           QStringLiteral("\u2026)");
}

QString gatewayDataText(const RouterBackupResult& result) { return result.toString(); }

}  // namespace kiv
