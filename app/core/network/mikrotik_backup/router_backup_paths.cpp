/*
 * Builds the local place of a backup by working on names only, without creating folders.
 * localFilePath relies on routerFolder, which joins backupsRoot with the name from safeIp. An
 * address is repaired, so it still yields a folder, whereas an unusable file name is refused.
 */
#include "router_backup_paths.h"

#include <QDir>
#include <QFileInfo>

namespace kiv {

namespace {
// The category test adds the control characters from 0x80 to 0x9f, which the two numeric tests
// miss.
bool isControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control; }
}  // namespace

QString RouterBackupPaths::safeIp(const QString& address)
{
    QString safe = address;
    for (QChar& c : safe)
        if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('\\') || isControl(c))
            c = QLatin1Char('_');
    if (safe.isEmpty())
        return QStringLiteral("_");
    if (safe == QLatin1String(".") || safe == QLatin1String(".."))
        return QString(safe.size(), QLatin1Char('_'));
    return safe;
}

QString RouterBackupPaths::backupsRoot(const QString& documentsFolder)
{
    return QDir(documentsFolder).filePath(QStringLiteral("mikrotik_backups"));
}

QString RouterBackupPaths::routerFolder(const QString& documentsFolder, const QString& routerIp)
{
    return QDir(backupsRoot(documentsFolder)).filePath(safeIp(routerIp));
}

std::optional<QString> RouterBackupPaths::localFilePath(const QString& documentsFolder, const QString& routerIp,
                                                        const QString& fileName)
{
    // Without a separator both searches give -1, so the cut starts at 0 and keeps the whole name;
    // "flash/a.backup" has its slash at 5 and gives "a.backup".
    const qsizetype cut = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QString base = fileName.mid(cut + 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return std::nullopt;
    for (const QChar c : base)
        if (isControl(c))
            return std::nullopt;
    // Both sides are made absolute and cleaned, so comparing them as text below is enough.
    const QString folder = QDir::cleanPath(QDir(routerFolder(documentsFolder, routerIp)).absolutePath());
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + base);
    if (QFileInfo(path).absolutePath() != folder)
        return std::nullopt;
    return path;
}

// Refuses a name with a separator, where localFilePath would cut it.
bool RouterBackupPaths::isSafeRouterFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || isControl(c))
            return false;
    return true;
}

}  // namespace kiv
