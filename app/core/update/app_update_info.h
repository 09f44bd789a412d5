#pragma once
// One offered update of the app, as the update dialog shows it and the download checks it.

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

struct AppUpdateInfo {
    QString version;         // as the source gives it, "" when absent
    std::int64_t build = 0;
    std::int64_t sizeBytes = 0;  // always above 0
    QString sha1;            // lower-case hex, "" when not given
    QString sha256;          // lower-case hex, "" when not given
    QString url;
    QString sourceLabel;     // "Kiv Cloud" or "LAN Desktop"
    QString installedVersion;
    std::int64_t installedBuild = 0;
    bool isDesktop = false;

    bool operator==(const AppUpdateInfo&) const = default;
};

enum class AppInstallResult { started, needsPermission, failed };

// A verified package and the database copy made before it was fetched (desktop; none when no
// copy could be made, or on the phone).
struct AppUpdateDownload {
    QString file;
    std::optional<QString> databaseCopy;
};

}  // namespace kiv
