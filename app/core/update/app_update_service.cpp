/*
 * Turns a JSON release reply into an offer, fetches the offered package to disk and shows it to
 * the user. check() picks the desktop or phone path from the settings; both end in an
 * AppUpdateInfo that download() takes back, using its size, digests and address. download() writes
 * a partial file, compares size and digest, and only then gives it its final name, which install()
 * reveals on the desktop. Failed requests in the checks become "no offer", while download() cleans
 * up and rethrows.
 */
#include "app_update_service.h"

#include "core/config/kiv_cloud_config.h"
#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/network/http_fetch.h"
#include "core/observability/debug_log.h"
#include "core/platform/app_version.h"
#include "core/platform/file_revealer.h"
#include "core/utils/clock.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

const QString kTag = QStringLiteral("[AppUpdate] ");
// Shared by the cases where the byte count cannot match the offer: no usable size, too many bytes,
// too few, or a 200 reply that broke off.
const char* const kIncomplete = "Download incomplete - please try again.";

// Missing keys and non-numbers, including numbers written as strings, give 0; fractions are cut,
// so 42.9 becomes 42. A size of 0 later rejects the offer.
std::int64_t integerOr0(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    return it->is_number_float() ? std::int64_t(it->get<double>()) : it->get<std::int64_t>();
}

// The fallback covers an absent key or a value of another type; an empty string counts as present
// and is returned as it is.
QString textOr(const Json& object, const char* key, const QString& fallback = {})
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get<std::string>());
}

// Only the JSON boolean true passes; 1 or "true" does not.
bool isTrue(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The member object of a 200 reply whose body is a JSON object, or none.
std::optional<Json> offeredMember(const HttpFetchResult& result, const char* member)
{
    // A failed request, a wrong status and an unusable body throw, so the caller can tell them
    // from a valid reply that offers nothing.
    if (!result.ok())
        throw std::runtime_error(result.error.toStdString());
    if (result.status != 200)
        throw std::runtime_error("HTTP " + std::to_string(result.status));
    Json body = Json::parse(result.body.toStdString());  // strict UTF-8: the parser's own check
    if (!body.is_object())
        throw std::runtime_error("the reply is not a JSON object");
    const auto it = body.find(member);
    if (it == body.end() || !it->is_object() || !isTrue(*it, "available"))
        return std::nullopt;
    // Copied so that a version can be filled in. With
    // {"version":"2.1","apk":{"available":true,"build":42}} the member has no version of its own
    // and takes "2.1"; with none in either place it gets "".
    Json offer = *it;
    if (!offer.contains("version") || !offer["version"].is_string())
        offer["version"] = body.contains("version") && body["version"].is_string() ? body["version"] : Json("");
    return offer;
}

// Reads the file through the device, so a large package is never held in memory whole. toHex()
// gives lower-case digits, which is why callers lower-case the expected digest before comparing.
QString hashFile(const QString& path, QCryptographicHash::Algorithm algorithm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    QCryptographicHash hash(algorithm);
    if (!hash.addData(&file))
        throw std::runtime_error(file.errorString().toStdString());
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

AppUpdateSettings AppUpdateSettings::defaults()
{
    AppUpdateSettings settings;
    settings.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    settings.tempFolder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // Asking first leaves the pointer null when no database is registered; the backup then yields
    // none and the download still goes ahead.
    if (getIt().isRegistered<AppDatabase>())
        settings.database = &getIt().get<AppDatabase>();
    return settings;
}

AppUpdateService::AppUpdateService(AppUpdateSettings settings)
    : m_settings(std::move(settings)), m_network(new QNetworkAccessManager)
{
}

// The manager has no parent, so it is released here; deleteLater() leaves the deletion to the
// event loop instead of doing it inside the current call.
AppUpdateService::~AppUpdateService() { m_network->deleteLater(); }

QString AppUpdateService::cacheBustedUrl(const QString& url, std::int64_t nowMs)
{
    // The changing time makes each request address new, so a cache cannot answer with an older
    // package. At 1000 ms, "a.zip" becomes "a.zip?t=1000" and "a.zip?x=1" becomes
    // "a.zip?x=1&t=1000".
    return url + (url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) + QStringLiteral("t=") +
           QString::number(nowMs);
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::check(std::optional<QString> pcAddress)
{
    // The desktop ignores pcAddress; only the phone path looks at the LAN.
    if (m_settings.isDesktop)
        co_return co_await checkDesktopCloud();
    // This throws rather than returning none; AppUpdatePrompt::maybeCheck() catches and logs it.
    if (AppVersion::installed().version.isEmpty())
        throw StateError(QStringLiteral("the app's version cannot be read"));
    if (pcAddress && !pcAddress->trimmed().isEmpty()) {
        // A LAN offer ends the search. An unreachable PC also comes back as none, so the cloud is
        // still asked.
        if (std::optional<AppUpdateInfo> lan = co_await checkLanAndroid(pcAddress->trimmed()))
            co_return lan;
    }
    co_return co_await checkCloudAndroid();
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::checkDesktopCloud()
{
    // The member name is kept as a bare pointer across the coroutine's waits, so it must be a
    // string literal or otherwise outlive the task.
    return checkCloud("windows", true);
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::checkCloudAndroid()
{
    return checkCloud("apk", false);
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::checkCloud(const char* member, bool desktop)
{
    try {
        const AppVersion installed = AppVersion::installed();
        const QString base = KivCloudConfig::resolveBaseUrl();
        HttpFetchRequest request;
        request.url = QUrl(base + QStringLiteral("/api/v1/releases/latest"));
        request.connectTimeoutMs = m_settings.cloudConnectMs;
        request.stepTimeoutMs = m_settings.cloudStepMs;
        const HttpFetchResult result = co_await httpFetch(*m_network, std::move(request));
        const std::optional<Json> offer = offeredMember(result, member);
        if (!offer)
            co_return std::nullopt;
        AppUpdateInfo info;
        info.version = textOr(*offer, "version");
        info.build = integerOr0(*offer, "build");
        info.sizeBytes = integerOr0(*offer, "size");
        info.sha256 = textOr(*offer, "sha256").toLower();
        // The desktop reads only the SHA-256.
        info.sha1 = desktop ? QString() : textOr(*offer, "sha1").toLower();
        // Without an address in the offer, the package is fetched from the same base that answered
        // the check.
        info.url = textOr(*offer, "url", base + (desktop ? QStringLiteral("/api/v1/releases/download/windows")
                                                          : QStringLiteral("/api/v1/releases/download/android")));
        info.sourceLabel = QStringLiteral("Kiv Cloud");
        info.installedVersion = installed.version;
        info.installedBuild = installed.buildNumber();
        info.isDesktop = desktop;
        // Without a digest a package could not be verified: not offered.
        const bool hasDigest = !info.sha256.isEmpty() || !info.sha1.isEmpty();
        // Only the build number decides, never the version text: with build 41 installed, 41 is
        // refused and 42 offered. A desktop offer carrying just a SHA-1 is refused too, since that
        // field was left empty above.
        if (info.installedBuild >= info.build || info.sizeBytes <= 0 || !hasDigest)
            co_return std::nullopt;
        co_return info;
    } catch (...) {
        debugPrint(kTag + (desktop ? QStringLiteral("Desktop cloud check skipped: ") : QStringLiteral("Cloud Android check skipped: ")) +
                   stripUrlQueries(exceptionText(std::current_exception())));
        co_return std::nullopt;
    }
}

// Same steps as checkCloud(), but the PC's reply supplies only version, build, size and SHA-1.
// Since sha256 stays empty, download() verifies such a package by its SHA-1.
QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::checkLanAndroid(QString pcAddress)
{
    try {
        const AppVersion installed = AppVersion::installed();
        const QString origin = QStringLiteral("http://") + pcAddress + QLatin1Char(':') + QString::number(m_settings.lanPort);
        HttpFetchRequest request;
        request.url = QUrl(origin + QStringLiteral("/api/v1/lan-sync/app-version"));
        request.connectTimeoutMs = m_settings.lanConnectMs;
        request.stepTimeoutMs = m_settings.lanStepMs;
        const HttpFetchResult result = co_await httpFetch(*m_network, std::move(request));
        const std::optional<Json> offer = offeredMember(result, "apk");
        if (!offer)
            co_return std::nullopt;
        AppUpdateInfo info;
        const auto version = offer->find("version");
        info.version = version != offer->end() && version->is_string() ? QString::fromStdString(version->get<std::string>()) : QString();
        info.build = integerOr0(*offer, "build");
        info.sizeBytes = integerOr0(*offer, "size");
        info.sha1 = textOr(*offer, "sha1").toLower();
        // The package address is built from the origin that answered; an address inside the reply
        // is not read.
        info.url = origin + QStringLiteral("/Kiv-Mobile.apk");
        info.sourceLabel = QStringLiteral("LAN Desktop");
        info.installedVersion = installed.version;
        info.installedBuild = installed.buildNumber();
        info.isDesktop = false;
        if (info.installedBuild >= info.build || info.sizeBytes <= 0 || info.sha1.isEmpty())
            co_return std::nullopt;
        co_return info;
    } catch (...) {
        // Nothing is logged here; check() simply goes on to the cloud.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> AppUpdateService::backupDesktopDatabase(std::int64_t installedBuild)
{
    try {
        const QString folder = QDir(m_settings.documentsFolder).filePath(QStringLiteral("Kiv/Backups"));
        if (!QDir().mkpath(folder))
            throw std::runtime_error(("cannot create " + folder).toStdString());
        AppDatabase* db = m_settings.database;
        if (!db)
            co_return std::nullopt;
        // Build 41 at 1700000000000 ms gives pre_update_b41_1700000000000.sqlite. VACUUM INTO
        // refuses a file that already has content, so the time in the name keeps a repeated
        // attempt from failing on an earlier copy.
        const QString path = QDir(folder).filePath(QStringLiteral("pre_update_b%1_%2.sqlite").arg(installedBuild).arg(clock().nowMs()));
        // SQLite writes the copy itself: committed rows still in the -wal are in it, and the
        // copy is consistent while others write.
        co_await db->run([path](DbSession& s) { s.customStatement(QStringLiteral("VACUUM INTO ?"), {SqlValue(path)}); });
        debugPrint(kTag + QStringLiteral("Backed up SQLite DB to ") + path);
        co_return path;
    } catch (...) {
        // A failed copy is logged and swallowed: it must not stop the update, and the caller sees
        // it as an empty databaseCopy.
        debugPrint(kTag + QStringLiteral("Pre-update DB backup warning: ") + exceptionText(std::current_exception()));
        co_return std::nullopt;
    }
}

QCoro::Task<AppUpdateDownload> AppUpdateService::download(AppUpdateInfo info, Progress progress)
{
    QString target;
    std::optional<QString> databaseCopy;
    if (info.isDesktop) {
        // Awaited before any byte is fetched, so the copy exists even if the download then fails;
        // the cleanup below does not remove it.
        databaseCopy = co_await backupDesktopDatabase(info.installedBuild);
        const QString folder = QDir(m_settings.documentsFolder).filePath(QStringLiteral("Kiv/Updates"));
        QDir().mkpath(folder);
        // The version comes from the server: only a plain file name is built from it.
        QString version = info.version;
        // Separators become underscores, so the name cannot leave the folder: version "2.1 beta/3"
        // with build 42 gives Kiv_Setup_v2.1_beta_3_42.zip.
        version.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
        target = QDir(folder).filePath(QStringLiteral("Kiv_Setup_v%1_%2.zip").arg(version).arg(info.build));
    } else {
        QDir updates(QDir(m_settings.tempFolder).filePath(QStringLiteral("updates")));
        // Empties the whole folder, so a package from an earlier download is gone even if this one
        // fails.
        updates.removeRecursively();
        QDir().mkpath(updates.path());
        target = updates.filePath(QStringLiteral("Kiv-Mobile.apk"));
    }
    const QString partial = target + QStringLiteral(".part");
    auto file = std::make_shared<QFile>(partial);
    try {
        // Checked before the file is opened; it also keeps the progress division below from
        // dividing by zero.
        if (info.sizeBytes <= 0)
            throw std::runtime_error(kIncomplete);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(("Cannot write " + partial + ": " + file->errorString()).toStdString());

        HttpFetchRequest request;
        request.url = QUrl(cacheBustedUrl(info.url, clock().nowMs()));
        const QByteArray agent = "Kiv-Updater/" + info.installedVersion.toUtf8();
        request.headers = {{"User-Agent", agent}};
        request.connectTimeoutMs = m_settings.downloadConnectMs;
        request.headTimeoutMs = m_settings.downloadHeadMs;
        request.stepTimeoutMs = m_settings.downloadChunkMs;
        int status = 0;
        QNetworkAccessManager* network = m_network;
        // The callback refers to locals of this coroutine, which stay alive because the fetch is
        // awaited here. With 1000 bytes offered, 250 received reports 0.25 and 1001 throws before
        // that chunk is written.
        request.onChunk = [&](const QByteArray& chunk, qint64 received) {
            if (received > info.sizeBytes)
                throw std::runtime_error(kIncomplete);  // longer than offered: not the package
            if (file->write(chunk) != chunk.size())
                throw std::runtime_error(("Cannot write " + partial + ": " + file->errorString()).toStdString());
            if (progress)
                progress(std::clamp(double(received) / double(info.sizeBytes), 0.0, 1.0));
        };
        const HttpFetchResult result = co_await httpFetch(*network, std::move(request));
        status = result.status;
        // Status 0 is let through so that the next test can report the request's own error text
        // instead of "HTTP 0".
        if (status != 200 && status != 0)
            throw std::runtime_error(("Update server refused the download (HTTP " + QString::number(status) + ").").toStdString());
        if (!result.error.isEmpty())
            throw std::runtime_error(status == 200 ? std::string(kIncomplete) : result.error.toStdString());
        // Buffered bytes may fail to reach the disk only now, and close() returns no result, so
        // the flush is where such an error can be caught.
        if (!file->flush())
            throw std::runtime_error(file->errorString().toStdString());
        file->close();
        // The chunk callback stops only an overlong body; a short one is caught here, before time
        // is spent on hashing.
        if (QFileInfo(partial).size() != info.sizeBytes)
            throw std::runtime_error(kIncomplete);

        // Hashed on a worker, streaming the file.
        if (!info.sha1.isEmpty()) {
            // The path is captured by value, since the job runs on another thread. The file is
            // already closed, so the hash covers everything written.
            const QString actual = co_await runWorkerJob([partial] { return hashFile(partial, QCryptographicHash::Sha1); });
            if (actual != info.sha1.toLower())
                throw std::runtime_error("Downloaded file failed SHA-1 verification - please try again.");
        } else if (!info.sha256.isEmpty()) {
            const QString actual = co_await runWorkerJob([partial] { return hashFile(partial, QCryptographicHash::Sha256); });
            if (actual != info.sha256.toLower())
                throw std::runtime_error("Downloaded file failed SHA-256 verification - please try again.");
        } else {
            throw std::runtime_error("The update carries no checksum and cannot be verified.");
        }
        // QFile::rename() does not overwrite, so a package left from an earlier download of the
        // same build has to go first.
        QFile::remove(target);
        if (!QFile::rename(partial, target))
            throw std::runtime_error(("Cannot move the package to " + target).toStdString());
        if (progress)
            progress(1.0);
        co_return AppUpdateDownload{target, databaseCopy};
    } catch (...) {
        // Closed before removal, because Windows does not delete a file that is still open.
        if (file->isOpen())
            file->close();
        QFile::remove(partial);
        // Rethrown so that the caller gets the message; only the partial file has been removed.
        throw;
    }
}

QCoro::Task<AppInstallResult> AppUpdateService::install(QString packageFile)
{
    if (!m_settings.isDesktop) {
        // Installing a phone package is the phone program's.
        debugPrint(kTag + QStringLiteral("Package install is not available in this program."));
        co_return AppInstallResult::failed;
    }
    try {
        co_await FileRevealer::instance().reveal(packageFile);
        // Here started means the file manager was asked to show the package without an error, not
        // that anything was installed.
        co_return AppInstallResult::started;
    } catch (...) {
        debugPrint(kTag + QStringLiteral("Explorer reveal failed: ") + exceptionText(std::current_exception()));
        co_return AppInstallResult::failed;
    }
}

}  // namespace kiv
