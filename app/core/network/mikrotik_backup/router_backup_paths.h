#pragma once
// Where router backups are kept on the PC: <Documents>/mikrotik_backups/<safeIp>/<file name>.
// Router addresses and file names come from the router, the user or Drive, so both are made
// safe and the result always stays directly inside the router's folder.

#include <QString>

#include <optional>

namespace kiv {

class RouterBackupPaths {
public:
    // The router address as one folder name: ":", "/", "\" and control characters become "_";
    // "", "." and ".." never come out (every character of them becomes "_").
    static QString safeIp(const QString& address);

    // <documents>/mikrotik_backups
    static QString backupsRoot(const QString& documentsFolder);
    // <documents>/mikrotik_backups/<safeIp>
    static QString routerFolder(const QString& documentsFolder, const QString& routerIp);
    // The stored file of a backup: the name cut to its base name (after the last "/" or "\");
    // none when that is empty, "." or "..", holds a control character, or would leave the folder.
    static std::optional<QString> localFilePath(const QString& documentsFolder, const QString& routerIp,
                                                const QString& fileName);

    // Whether a name may be sent to the router as a file name: not empty, ".", "..", and without
    // "/", "\" or control characters (a CR LF would start a new FTP command).
    static bool isSafeRouterFileName(const QString& name);
};

}  // namespace kiv
