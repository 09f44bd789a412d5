#pragma once
// Finds, downloads and hands over a newer version of the app.
//
// Desktop: the maker's cloud service offers the Windows package ("windows" of
// <base>/api/v1/releases/latest); the download copies the live database aside first (VACUUM INTO
// on the database thread, so rows still in the -wal come along), saves the package under
// <Documents>/Kiv/Updates and install() shows it in the file manager; the user unpacks it.
// Phone: the PC's app-version route on the LAN first, then the cloud's "apk". Installing a phone
// package belongs to the phone program and is not done here.
//
// An offer without a digest is not offered. A download goes to "<file>.part", is hashed on a
// worker once complete and renamed only when its size and digest match, so nothing unverified
// ever reaches the file manager. Checks never throw: no offer is none.

#include "app_update_info.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace kiv {

class AppDatabase;

struct AppUpdateSettings {
    bool isDesktop = true;    // which side's paths run; fixed per build
    QString documentsFolder;  // <Documents>
    QString tempFolder;       // the phone package goes to <it>/updates
    AppDatabase* database = nullptr;  // the live database to copy before a desktop download
    quint16 lanPort = 8082;
    // Time-outs: connecting (until the request is sent), the reply's head, each later pause.
    int cloudConnectMs = 5000, cloudStepMs = 6000;
    int lanConnectMs = 3000, lanStepMs = 4000;
    int downloadConnectMs = 8000, downloadHeadMs = 20000, downloadChunkMs = 60000;

    // The user's Documents and temporary folders and the locator's database.
    static AppUpdateSettings defaults();
};

class AppUpdateService {
public:
    using Progress = std::function<void(double fraction)>;

    explicit AppUpdateService(AppUpdateSettings settings = AppUpdateSettings::defaults());
    ~AppUpdateService();

    QCoro::Task<std::optional<AppUpdateInfo>> check(std::optional<QString> pcAddress = std::nullopt);
    QCoro::Task<std::optional<AppUpdateInfo>> checkDesktopCloud();
    QCoro::Task<std::optional<AppUpdateInfo>> checkCloudAndroid();
    QCoro::Task<std::optional<AppUpdateInfo>> checkLanAndroid(QString pcAddress);

    // The verified package file and the database copy made first; throws std::runtime_error with
    // the text shown to the user.
    QCoro::Task<AppUpdateDownload> download(AppUpdateInfo info, Progress progress = {});
    QCoro::Task<AppInstallResult> install(QString packageFile);

    // <Documents>/Kiv/Backups/pre_update_b<build>_<ms>.sqlite, or none when there was nothing to
    // copy or the copy failed (logged).
    QCoro::Task<std::optional<QString>> backupDesktopDatabase(std::int64_t installedBuild);

    // "<url>?t=<ms>", or "&t=" when the address has a query already.
    static QString cacheBustedUrl(const QString& url, std::int64_t nowMs);

private:
    QCoro::Task<std::optional<AppUpdateInfo>> checkCloud(const char* member, bool desktop);

    AppUpdateSettings m_settings;
    QNetworkAccessManager* m_network;
};

}  // namespace kiv
