/*
 * Runs router backups from the router to the disk, the records store and Google Drive, and runs
 * restores, deletions and timed backups as well. Operations started by the user or the timer go
 * through framed, which admits one at a time, clears the old error, and signals changed at the
 * start and the end; uploads run outside it. Outcomes are reported through the error text, the
 * progress event and the upload states rather than by exceptions. The work is done in coroutines
 * that may outlive the object, so after an await they test a QPointer before touching a member.
 */
#include "mikrotik_backup_provider.h"

#include "core/config/preferences.h"
#include "core/data/local/local_router_backups_dao.h"
#include "core/di/service_locator.h"
#include "core/network/gateway_exception.h"
#include "core/network/mikrotik_backup/mikrotik_backup_adapter_factory.h"
#include "core/network/mikrotik_backup/mikrotik_backup_port.h"
#include "core/network/mikrotik_backup/router_backup_paths.h"
#include "core/observability/debug_log.h"
#include "core/preview/device_preview.h"
#include "core/utils/clock.h"
#include "core/utils/dart_date_time.h"
#include "core/utils/detach.h"
#include "core/utils/worker_job.h"
#include "features/backups/services/google_drive_backup_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

namespace kiv {

namespace {

void log(const QString& message) { logLine(MikrotikBackupProvider::kTag, message); }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

RouterBackupTarget targetOf(const RouterBackupConnection& router)
{
    return {router.host, router.port, router.username, router.password};
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes the whole file, readable by its owner only: it holds every router and Wi-Fi password.
QString writeOwnerOnlyFile(const QString& path, const QByteArray& bytes)
{
    // mkpath also succeeds when the folder exists already. Every failure comes back as a non-empty
    // text, and an empty string means the file was written.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("could not create the folder ") + QFileInfo(path).absolutePath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly))
        return file.errorString();
    file.setPermissions(kOwnerOnly);  // an older file of that name keeps its mode otherwise
    // A short write or a failed flush, for instance on a full disk, removes the file, so a
    // truncated backup is not left behind looking like a usable one. The error text is copied
    // first because closing the file clears it.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        QFile::remove(path);
        return error;
    }
    file.close();
    return {};
}

// An empty error means success, even with no bytes: an empty file reads without an error.
struct ReadResult {
    QByteArray bytes;
    QString error;
};

ReadResult readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    ReadResult result{file.readAll(), {}};
    // readAll has no failure value of its own and may return part of the file, so the file's error
    // state has to be asked separately.
    if (file.error() != QFileDevice::NoError)
        result.error = file.errorString();
    return result;
}

bool endsWithRsc(const QString& name) { return name.endsWith(QLatin1String(".rsc"), Qt::CaseInsensitive); }

}  // namespace

// Hands the port's events to the provider until the operation ends; events that come later are
// dropped.
class MikrotikBackupProvider::ProgressChannel {
public:
    // The sink holds a shared flag and a guarded pointer rather than the channel itself, so a copy
    // kept by the port stays callable after both the channel and the provider are gone. The flag
    // is a plain bool without a lock, so events have to arrive on the provider's own thread.
    explicit ProgressChannel(MikrotikBackupProvider* owner) : m_open(std::make_shared<bool>(true))
    {
        QPointer<MikrotikBackupProvider> target = owner;
        std::shared_ptr<bool> open = m_open;
        m_sink = [target, open](const BackupProgress& event) {
            if (*open && target)
                target->onProgress(event);
        };
    }
    // Closing here covers the exits on which endFrame is not called, such as the provider's
    // deletion during an operation. Closing twice does no harm.
    ~ProgressChannel() { close(); }
    const BackupProgressSink& sink() const { return m_sink; }
    void close() { *m_open = false; }

private:
    std::shared_ptr<bool> m_open;
    BackupProgressSink m_sink;
};

// Each option has a fallback: the shared Drive service, the user's documents folder, and for
// preferences the global instance, which is looked up at each use. The factory and the records
// store may be null; resolvePort and dao answer for that when they are needed.
MikrotikBackupProvider::MikrotikBackupProvider(std::shared_ptr<MikrotikBackupAdapterFactory> factory,
                                               std::shared_ptr<LocalRouterBackupsDao> backups, Options options,
                                               QObject* parent)
    : QObject(parent),
      m_factory(std::move(factory)),
      m_backups(std::move(backups)),
      m_drive(options.drive ? std::move(options.drive) : GoogleDriveBackupService::instanceShared()),
      m_preferences(options.preferences),
      m_documents(options.documentsFolder.isEmpty()
                      ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                      : options.documentsFolder)
{
    // Only the first provider registers itself; a later one works without being in the locator.
    // The empty deleter matters, since otherwise releasing the last shared pointer would delete an
    // object that its Qt parent or creator owns.
    if (!getIt().isRegistered<MikrotikBackupProvider>())
        // The locator shares the holder without owning it (the approval executor finds it there).
        getIt().registerSingleton<MikrotikBackupProvider>(
            std::shared_ptr<MikrotikBackupProvider>(this, [](MikrotikBackupProvider*) {}));
}

MikrotikBackupProvider::~MikrotikBackupProvider()
{
    dispose();
    // Compares the pointer first, so that a second provider does not take the registered one out
    // of the locator. After this the locator no longer holds a pointer to the dying object.
    if (getIt().isRegistered<MikrotikBackupProvider>() && getIt().getShared<MikrotikBackupProvider>().get() == this)
        getIt().unregister<MikrotikBackupProvider>();
}

Preferences& MikrotikBackupProvider::preferences() const
{
    return m_preferences ? *m_preferences : Preferences::instance();
}

GoogleDriveBackupService& MikrotikBackupProvider::drive() const { return *m_drive; }

LocalRouterBackupsDao& MikrotikBackupProvider::dao() const
{
    // Throws instead of returning null, so a missing store takes the same catch path as a failing
    // query.
    if (!m_backups)
        throw std::runtime_error("the backup records store is not available");
    return *m_backups;
}

void MikrotikBackupProvider::attachRouterSource(RouterBackupSource source)
{
    m_routerSource = std::move(source);
    try {
        const std::optional<std::int64_t> stored = preferences().getInt(kFrequencyKey);
        // The range is tested before the cast, since the stored number may be anything: 3 or -1 is
        // ignored and the current frequency stays. A failed read is only logged, and the schedule
        // is still applied.
        if (stored && *stored >= 0 && *stored <= 2)
            m_autoFrequency = BackupFrequency(*stored);
    } catch (const std::exception& e) {
        log(QStringLiteral("load auto-backup frequency: ") + errorText(e));
    }
    if (m_disposed)
        return;
    emit changed();
    applySchedule();
}

void MikrotikBackupProvider::dispose()
{
    // Stops the timer and marks the object, but does not cancel a running operation. The flag
    // keeps applySchedule and the tick from starting anything new.
    m_disposed = true;
    m_autoTimer.reset();
}

DriveUploadState MikrotikBackupProvider::cloudUploadStateFor(std::int64_t backupId) const
{
    // An id with no entry counts as idle, so records need not be entered in the map before their
    // first upload.
    return m_uploadStates.value(backupId, DriveUploadState::idle);
}

QString MikrotikBackupProvider::autoBackupName(const QString& host, const QDateTime& localTime)
{
    // Host "a.b" at 14:07 gives "AP-a-b_auto_" followed by the eight digits of the day and
    // "-1407". The name is exact to the minute, so two automatic backups of one host within the
    // same minute would share it.
    return QStringLiteral("AP-") + QString(host).replace(QLatin1Char('.'), QLatin1Char('-')) + QStringLiteral("_auto_") +
           localTime.toString(QStringLiteral("yyyyMMdd-HHmm"));
}

QString MikrotikBackupProvider::sanitizedPickedName(const QString& fileName)
{
    // lastIndexOf gives -1 when there is no separator, and cutting at -1 + 1 = 0 keeps the whole
    // name. Both slashes are tested because a picked path may be in either style: "tmp\my
    // file.rsc" becomes "my_file.rsc".
    const qsizetype cut = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    QString name = fileName.mid(cut + 1);
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return name;
}

// --- state changes ---------------------------------------------------------------------------

bool MikrotikBackupProvider::beginFrame()
{
    // The only place where an operation is admitted. A refused call leaves the error and the
    // progress of the running operation as they are.
    if (m_busy)
        return false;
    m_busy = true;
    m_errorMessage.reset();
    m_rebooting = false;
    m_lastProgress.reset();
    emit changed();
    return true;
}

void MikrotikBackupProvider::endFrame(ProgressChannel* channel)
{
    // The channel closes before the busy flag falls, so a late event cannot alter the error or the
    // progress once the operation is reported as over.
    if (channel)
        channel->close();
    m_busy = false;
    emit changed();
}

void MikrotikBackupProvider::setError(std::optional<QString> text)
{
    m_errorMessage = std::move(text);
    emit changed();
}

void MikrotikBackupProvider::clearError()
{
    // Signals only if there was an error to clear, which saves listeners a needless refresh.
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    emit changed();
}

void MikrotikBackupProvider::onProgress(const BackupProgress& event)
{
    m_lastProgress = event;
    if (const auto* failed = std::get_if<BackupProgressFailed>(&event))
        m_errorMessage = failed->message;
    // Stays set until beginFrame clears it for the next operation. Until then runAutoTick starts
    // nothing, so an automatic backup does not run into the router's restart.
    if (std::holds_alternative<BackupProgressRestoreApplied>(event))
        m_rebooting = true;
    emit changed();
}

// Does not signal; the caller emits changed once its other updates are in place.
void MikrotikBackupProvider::setUploadState(std::int64_t id, DriveUploadState state) { m_uploadStates[id] = state; }

std::shared_ptr<MikrotikBackupPort> MikrotikBackupProvider::resolvePort(int routerOsVersion)
{
    // Null means the error text is already set, so callers just return. Only GatewayException is
    // turned into a text here; other exceptions go on to the caller.
    if (!m_factory) {
        setError(QStringLiteral("Router backups are not available in this session."));
        return nullptr;
    }
    try {
        return m_factory->resolve(routerOsVersion);
    } catch (const GatewayException& e) {
        setError(e.message());
        return nullptr;
    }
}

QCoro::Task<std::optional<QString>> MikrotikBackupProvider::saveFile(QString routerIp, QString fileName,
                                                                     QByteArray bytes, QString* savedPath)
{
    const std::optional<QString> path = RouterBackupPaths::localFilePath(m_documents, routerIp, fileName);
    // Both tests have to pass before anything is written, because the name may come from a router
    // or from Drive. The path must be buildable for this router's folder and the name acceptable
    // as a router file name.
    if (!path || !RouterBackupPaths::isSafeRouterFileName(fileName))
        co_return QStringLiteral("the file name \"") + fileName + QStringLiteral("\" cannot be stored");
    const QString target = *path;
    // The job gets its own copies of path and bytes, since it runs apart from this object. After
    // the await only locals and the caller's savedPath are used, so no check for a deleted
    // provider is needed here; the caller must keep savedPath alive until then.
    const QString error = co_await runWorkerJob([target, bytes] { return writeOwnerOnlyFile(target, bytes); });
    if (!error.isEmpty())
        co_return error;
    *savedPath = target;
    co_return std::nullopt;
}

// --- the list --------------------------------------------------------------------------------

QCoro::Task<void> MikrotikBackupProvider::loadLocalBackups(QString routerIp)
{
    QPointer<MikrotikBackupProvider> self = this;
    // Remembered even if the query fails, so that reloadCurrent asks for the same router again.
    m_currentRouterIp = routerIp;
    // An error set before a reload is lost, so code that reloads and also has something to report
    // must set its text afterwards, as syncBody does.
    clearError();
    std::optional<QString> failure;
    std::vector<RouterBackupRecord> rows;
    try {
        rows = co_await dao().getBackupsForRouter(routerIp);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // The query may have outlived the provider, so the guard comes before any member is used. The
    // failure text was kept in a local for the same reason.
    if (!self)
        co_return;
    if (failure) {
        log(QStringLiteral("loadLocalBackups error: ") + *failure);
        setError(QStringLiteral("Failed to load backup history — ") + *failure);
        co_return;
    }
    // On failure the old list stays, since this is reached only with new rows. A record with a
    // Drive id is marked as uploaded; the others keep their state, so a running or failed upload
    // survives the reload.
    m_localBackups = std::move(rows);
    for (const RouterBackupRecord& row : m_localBackups)
        if (row.cloudFileId)
            setUploadState(row.id, DriveUploadState::success);
    emit changed();
}

QCoro::Task<void> MikrotikBackupProvider::reloadCurrent()
{
    // Without a router loaded so far there is no list to refresh, and nothing happens.
    if (m_currentRouterIp)
        co_await loadLocalBackups(*m_currentRouterIp);
}

// --- create ----------------------------------------------------------------------------------

QCoro::Task<void> MikrotikBackupProvider::createBackup(RouterBackupConnection router, QString backupName,
                                                       BackupFileType type)
{
    // Not a coroutine itself: it passes the work to framed, which takes the lambda by value. The
    // captured router and name then live in framed's own frame while the body is suspended; a
    // lambda held only by this function would be gone at the first wait.
    return framed(true, [this, router, backupName, type](ProgressChannel* channel) -> QCoro::Task<void> {
        co_await createBody(router, backupName, type, *channel);
    });
}

QCoro::Task<void> MikrotikBackupProvider::framed(bool withChannel, std::function<QCoro::Task<void>(ProgressChannel*)> body)
{
    // A second operation is turned away silently, with no error text. Callers that must report it
    // test m_busy beforehand, as deleteLocalBackup does.
    if (!beginFrame())
        co_return;
    QPointer<MikrotikBackupProvider> self = this;
    // Only operations on the router get a channel; syncing and deleting pass null. The channel
    // sits in this frame, so the pointer given to the body is valid until the body has finished.
    std::optional<ProgressChannel> channel;
    if (withChannel)
        channel.emplace(this);
    ProgressChannel* open = channel ? &*channel : nullptr;
    // The end runs on every way out; an exception the body does not handle goes on to the caller.
    try {
        co_await body(open);
    } catch (...) {
        // If the provider was deleted meanwhile there is no state left to end, and the channel's
        // destructor closes the sink. Otherwise the busy flag must fall even after an exception,
        // or every later operation would be refused.
        if (self)
            endFrame(open);
        throw;
    }
    if (self)
        endFrame(open);
}

QCoro::Task<bool> MikrotikBackupProvider::createBody(RouterBackupConnection router, QString backupName,
                                                     BackupFileType type, ProgressChannel& channel)
{
    // The order protects the data: download, write the file, insert the record, and only then
    // delete the router's copy. Each failure before that point leaves the copy on the router, so
    // the backup still exists somewhere.
    QPointer<MikrotikBackupProvider> self = this;
    const std::shared_ptr<MikrotikBackupPort> port = resolvePort(router.routerOsVersion);
    if (!port)
        co_return false;
    const RouterBackupTarget target = targetOf(router);
    GatewayResult<RouterBackupResult> made =
        co_await port->triggerAndDownloadBackup(target, backupName, type, channel.sink());
    if (!self)
        co_return false;
    // An answer marked ok but without data also counts as a failure. A missing and an empty
    // message both get the general text, so the error shown is never blank.
    if (!made.ok || !made.data) {
        const QString message = made.message.value_or(QString());
        setError(message.isEmpty() ? QStringLiteral("Backup failed — unknown error.") : message);
        co_return false;
    }
    const RouterBackupResult result = std::move(*made.data);

    QString path;
    // The file is stored under the name that the router reported, which is also the one recorded
    // and deleted there later.
    const std::optional<QString> saveError = co_await saveFile(router.host, result.fileName, result.bytes, &path);
    if (!self)
        co_return false;
    if (saveError) {
        log(QStringLiteral("FS write failed: ") + *saveError);
        setError(QStringLiteral("Failed to save backup file to device storage — ") + *saveError);
        co_return false;
    }
    log(QStringLiteral("Saved %1 B → %2").arg(result.bytes.size()).arg(path));

    std::optional<QString> insertError;
    try {
        co_await dao().insertBackup(LocalRouterBackupsCompanion::insert(
            router.host, result.fileName, path, backupFileTypeName(result.type), result.capturedAt,
            result.routerOsVersion));
    } catch (const std::exception& e) {
        insertError = errorText(e);
    }
    if (!self)
        co_return false;
    if (insertError) {
        log(QStringLiteral("DB insert failed: ") + *insertError);
        // Without a record the file would never appear in the list and could not be deleted from
        // it, so it is removed again.
        QFile::remove(path);
        setError(QStringLiteral("Backup downloaded but failed to save to database — ") + *insertError);
        co_return false;
    }

    // The backup is complete by now, so a refusal or an exception here is only logged and does not
    // reach the user as an error.
    try {
        const EmptyResult removed = co_await port->deleteBackupFile(target, result.fileName);
        if (!removed.ok)
            log(QStringLiteral("Router file delete skipped (non-fatal): ") + removed.message.value_or(QString()));
    } catch (const std::exception& e) {
        log(QStringLiteral("Router file delete threw (non-fatal): ") + errorText(e));
    }
    if (!self)
        co_return false;

    co_await loadLocalBackups(router.host);
    if (!self)
        co_return false;
    const bool configured = co_await drive().isConfigured();
    // Uploads the first row of the reloaded list, so this counts on the store returning the new
    // backup first. The upload is not waited for: the operation ends and the screen is free while
    // it continues.
    if (self && configured && !m_localBackups.empty())
        detach(pushToCloud(m_localBackups.front()));
    co_return true;
}

// --- Drive -----------------------------------------------------------------------------------

QCoro::Task<void> MikrotikBackupProvider::pushToCloud(RouterBackupRecord record)
{
    // Started without waiting by createBackup: it may outlive the holder.
    QPointer<MikrotikBackupProvider> self = this;
    const std::int64_t id = record.id;
    // A second press while this record is being sent returns at once. The state is kept for each
    // record, so different backups can be uploaded at the same time.
    if (cloudUploadStateFor(id) == DriveUploadState::uploading)
        co_return;
    // Taken at once, so that a second press during the configuration read does nothing.
    setUploadState(id, DriveUploadState::uploading);
    const bool configured = co_await drive().isConfigured();
    if (!self)
        co_return;
    if (!configured) {
        log(QStringLiteral("pushToCloud: Drive not configured."));
        // A state of its own, apart from failed, because nothing was tried; a later call can still
        // upload the record.
        setUploadState(id, DriveUploadState::notConfigured);
        emit changed();
        co_return;
    }
    emit changed();

    try {
        // The file may have been removed since the record was written. This branch and the other
        // failures below set only the state; the one signal at the end announces it.
        if (!QFileInfo::exists(record.localFilePath)) {
            log(QStringLiteral("pushToCloud: file not found at ") + record.localFilePath);
            setUploadState(id, DriveUploadState::failed);
        } else {
            const QString path = record.localFilePath;
            const ReadResult read = co_await runWorkerJob([path] { return readWholeFile(path); });
            if (!self)
                co_return;
            if (!read.error.isEmpty()) {
                log(QStringLiteral("pushToCloud: read error: ") + read.error);
                setUploadState(id, DriveUploadState::failed);
            } else {
                // Scripts are sent as text, anything else as plain bytes.
                const QString mime = record.fileType == QLatin1String("script") ? QStringLiteral("text/plain")
                                                                                 : QStringLiteral("application/octet-stream");
                // The folder name comes from safeIp, the same function that syncBody uses to list
                // a router's files. Changing it on one side only would hide the uploads from a
                // later sync.
                const std::optional<QString> fileId = co_await drive().uploadToNestedSubfolder(
                    read.bytes, RouterBackupPaths::safeIp(record.routerIp), record.filename, mime);
                if (!self)
                    co_return;
                if (!fileId) {
                    setUploadState(id, DriveUploadState::failed);
                    log(QStringLiteral("pushToCloud: failed — Drive service returned null."));
                } else {
                    // The Drive id is stored before the state turns to success and before the
                    // reload, because the reload reads it back from the record. If storing it
                    // throws, the state becomes failed.
                    co_await dao().markAsUploaded(*fileId, id);
                    if (!self)
                        co_return;
                    setUploadState(id, DriveUploadState::success);
                    co_await reloadCurrent();
                    if (!self)
                        co_return;
                    log(QStringLiteral("pushToCloud: success — Drive ID ") + *fileId);
                }
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        log(QStringLiteral("pushToCloud exception: ") + errorText(e));
        setUploadState(id, DriveUploadState::failed);
    }
    emit changed();
}

QCoro::Task<void> MikrotikBackupProvider::syncFromCloud(QString routerIp)
{
    // Tested here although framed tests it too: a refused call must not wipe the count left by the
    // previous sync.
    if (m_busy)
        co_return;
    m_lastSyncRecovered.reset();
    co_await framed(false, [this, routerIp](ProgressChannel*) -> QCoro::Task<void> { co_await syncBody(routerIp); });
}

QCoro::Task<int> MikrotikBackupProvider::syncBody(QString routerIp)
{
    QPointer<MikrotikBackupProvider> self = this;
    // Files already known by name are skipped, and each remaining one is checked, downloaded,
    // written and recorded in turn. A problem with one file adds to notRecovered and moves on to
    // the next, while an exception from the listing or the store's query ends the whole sync.
    const QString safe = RouterBackupPaths::safeIp(routerIp);
    std::optional<QString> failure;
    int notRecovered = 0;
    try {
        const bool configured = co_await drive().isConfigured();
        if (!self)
            co_return 0;
        if (!configured) {
            setError(QStringLiteral("Google Drive not configured — go to Backup Center → Drive Connection (top right)."));
            co_return 0;
        }
        const std::vector<GDriveFile> files = co_await drive().listNestedSubfolderFiles(safe);
        if (!self)
            co_return 0;
        if (files.empty()) {
            log(QStringLiteral("syncFromCloud: no files found in Drive for IP ") + safe + QLatin1Char('.'));
            // Zero says that the sync ran and found nothing, while an unset value says that no
            // sync has completed.
            m_lastSyncRecovered = 0;
            co_return 0;
        }
        const std::vector<RouterBackupRecord> rows = co_await dao().getBackupsForRouter(routerIp);
        // Comparison is by file name alone, within this router's records; size and content are not
        // looked at.
        QSet<QString> stored;
        for (const RouterBackupRecord& row : rows)
            stored.insert(row.filename);
        if (!self)
            co_return 0;

        int recovered = 0;
        for (const GDriveFile& file : files) {
            const QString quoted = QLatin1Char('"') + file.name + QLatin1Char('"');
            if (stored.contains(file.name)) {
                log(QStringLiteral("syncFromCloud: skipping ") + quoted + QStringLiteral(" — already local."));
                continue;
            }
            // A Drive name is outside text: one that would not stay a plain name in the router's
            // folder is never written.
            if (!RouterBackupPaths::isSafeRouterFileName(file.name) ||
                !RouterBackupPaths::localFilePath(m_documents, routerIp, file.name)) {
                log(QStringLiteral("syncFromCloud: skipping ") + quoted + QStringLiteral(" — not a safe file name."));
                ++notRecovered;
                continue;
            }
            const std::optional<QByteArray> bytes = co_await drive().downloadBackupBytes(file.id);
            if (!self)
                co_return 0;
            // An empty download counts as a failure, so no empty backup is stored.
            if (!bytes || bytes->isEmpty()) {
                log(QStringLiteral("syncFromCloud: download failed for ") + quoted);
                ++notRecovered;
                continue;
            }
            QString path;
            const std::optional<QString> saveError = co_await saveFile(routerIp, file.name, *bytes, &path);
            if (!self)
                co_return 0;
            if (saveError) {
                log(QStringLiteral("FS write failed: ") + *saveError);
                // This text is visible only for a while, since the reload after the loop clears
                // it; the count is what the final message is built from.
                setError(QStringLiteral("Failed to save backup file to device storage — ") + *saveError);
                ++notRecovered;
                continue;
            }
            const std::optional<DartDateTime> created = DartDateTime::parse(file.createdTime);
            // The type is judged by the ending alone, so "x.RSC" is a script and any other name is
            // binary. If the creation time cannot be parsed, the current time is used so that the
            // record still has a date.
            auto row = LocalRouterBackupsCompanion::insert(
                routerIp, file.name, path, endsWithRsc(file.name) ? QStringLiteral("script") : QStringLiteral("binary"),
                created ? created->toQDateTime() : clock().now(), 7);
            // Marks the record as already in Drive, so the reload shows it as uploaded.
            row.cloudFileId = std::optional<QString>(file.id);
            std::optional<QString> insertError;
            try {
                co_await dao().insertBackup(row);
            } catch (const std::exception& e) {
                insertError = errorText(e);
            }
            if (!self)
                co_return 0;
            if (insertError) {
                log(QStringLiteral("syncFromCloud DB insert failed for ") + quoted + QStringLiteral(": ") + *insertError);
                // Leaves no file behind without a record, and the name stays out of the stored
                // set, so a later sync tries it again.
                QFile::remove(path);
                ++notRecovered;
                continue;
            }
            // Drive allows several files of one name. With two called "a.rsc" the first is
            // recovered and the second is then skipped as already local, instead of overwriting
            // the file just written.
            stored.insert(file.name);
            ++recovered;
            log(QStringLiteral("syncFromCloud: recovered ") + quoted);
        }
        // With five files of which two are already local, one has an unsafe name and two are
        // saved, this is 2, and the message below reports one backup that could not be saved and
        // two recovered.
        m_lastSyncRecovered = recovered;
        co_await loadLocalBackups(routerIp);
        if (!self)
            co_return 0;
        // The reload cleared a save error; the user must still learn that copies were left behind.
        if (notRecovered > 0)
            setError(QStringLiteral("%1 Google Drive backup%2 could not be downloaded or saved (%3 recovered).")
                         .arg(notRecovered)
                         .arg(notRecovered == 1 ? QString() : QStringLiteral("s"))
                         .arg(recovered));
        co_return recovered;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Reached only through the catch above, since the other ways out have returned. The count
    // stays unset, because the sync did not finish, though files saved before the failure remain.
    if (self && failure) {
        log(QStringLiteral("syncFromCloud error: ") + *failure);
        setError(QStringLiteral("Cloud sync failed — ") + *failure);
    }
    co_return 0;
}

// --- restore ---------------------------------------------------------------------------------

QCoro::Task<void> MikrotikBackupProvider::restoreBackup(RouterBackupConnection router, std::int64_t backupId)
{
    return framed(true, [this, router, backupId](ProgressChannel* channel) -> QCoro::Task<void> {
        QPointer<MikrotikBackupProvider> self = this;
        // There is no catch in this body: an exception from the store ends the frame in framed and
        // goes on to whoever awaits the restore.
        const std::optional<RouterBackupRecord> row = co_await dao().getBackupById(backupId);
        if (!self)
            co_return;
        if (!row) {
            setError(QStringLiteral("Backup record #%1 not found in local database.").arg(backupId));
            co_return;
        }
        if (!QFileInfo::exists(row->localFilePath)) {
            setError(QStringLiteral("Backup file not found on device: ") + row->localFilePath +
                     QStringLiteral(". The file may have been moved or deleted externally."));
            co_return;
        }
        // The file is read completely before the router is contacted, so a read error leaves the
        // router untouched. The job works on its own copy of the path.
        const QString path = row->localFilePath;
        const ReadResult read = co_await runWorkerJob([path] { return readWholeFile(path); });
        if (!self)
            co_return;
        if (!read.error.isEmpty())
            setError(QStringLiteral("Failed to read backup file from device storage — ") + read.error);
        else
            co_await restoreBody(router, read.bytes, row->filename, *channel);
    });
}

QCoro::Task<void> MikrotikBackupProvider::restoreFromFile(RouterBackupConnection router, QByteArray bytes,
                                                          QString fileName)
{
    return framed(true, [this, router, bytes, fileName](ProgressChannel* channel) -> QCoro::Task<void> {
        // The ending is compared in lower case, so "X.RSC" is accepted. It also survives the later
        // sanitizing, which keeps letters and dots and cuts only at a separator. A file of exactly
        // the maximum size still passes.
        const QString lower = fileName.toLower();
        if (!lower.endsWith(QLatin1String(".backup")) && !lower.endsWith(QLatin1String(".rsc")))
            setError(QStringLiteral("Unsupported file type — select a .backup or .rsc file."));
        else if (bytes.isEmpty())
            setError(QStringLiteral("The selected file is empty."));
        else if (bytes.size() > kMaxPickedFileBytes)
            setError(kTooLargeText);
        else
            co_await restoreBody(router, bytes, sanitizedPickedName(fileName), *channel);
    });
}

QCoro::Task<void> MikrotikBackupProvider::restoreBody(RouterBackupConnection router, QByteArray bytes,
                                                      QString fileName, ProgressChannel& channel)
{
    QPointer<MikrotikBackupProvider> self = this;
    // Null means resolvePort has set the error already.
    const std::shared_ptr<MikrotikBackupPort> port = resolvePort(router.routerOsVersion);
    if (!port)
        co_return;
    const EmptyResult result = co_await port->uploadAndRestore(targetOf(router), bytes, fileName, channel.sink());
    // Success sets nothing here; what the user sees then comes from the progress events. On
    // failure the text below replaces any message that a failed event has set.
    if (!self || result.ok)
        co_return;
    const QString message = result.message.value_or(QString());
    setError(message.isEmpty() ? QStringLiteral("Restore failed — unknown error.") : message);
}

// --- delete ----------------------------------------------------------------------------------

QCoro::Task<RouterBackupApprovalTarget::Result> MikrotikBackupProvider::deleteLocalBackup(std::int64_t backupId)
{
    // Answered before entering the frame, because framed gives no sign of a refusal and the caller
    // must be able to tell busy from failed.
    if (m_busy)
        co_return Result{Deletion::busy, {}};
    // The lambda writes through a reference to this local. That holds because this coroutine waits
    // for framed, so its frame is alive as long as the body runs.
    Result result;
    co_await framed(false, [this, backupId, &result](ProgressChannel*) -> QCoro::Task<void> {
        result = co_await deleteBody(backupId);
    });
    co_return result;
}

QCoro::Task<RouterBackupApprovalTarget::Result> MikrotikBackupProvider::deleteBody(std::int64_t backupId)
{
    QPointer<MikrotikBackupProvider> self = this;
    std::optional<QString> failure;
    try {
        const std::optional<RouterBackupRecord> row = co_await dao().getBackupById(backupId);
        if (!self)
            co_return Result{Deletion::failed, {}};
        // The record has already been deleted elsewhere, so the shown list is out of date and is
        // reloaded. The outcome is gone rather than failed, and no error text is set.
        if (!row) {
            co_await reloadCurrent();
            co_return Result{Deletion::gone, {}};
        }
        // The record goes before the file. If the store refuses, the file is still there and the
        // record still points to it, so the deletion can be repeated.
        std::optional<QString> dbError;
        try {
            co_await dao().deleteBackupById(backupId);
        } catch (const std::exception& e) {
            dbError = errorText(e);
        }
        if (!self)
            co_return Result{Deletion::failed, {}};
        if (dbError) {
            log(QStringLiteral("DB delete failed: ") + *dbError);
            const QString text = QStringLiteral("Failed to delete backup from database — ") + *dbError;
            setError(text);
            co_return Result{Deletion::failed, text};
        }
        // The state belongs to the record just deleted; keeping it would leave an entry in the map
        // for an id that no longer exists.
        m_uploadStates.remove(backupId);
        const QString path = row->localFilePath;
        if (!QFileInfo::exists(path)) {
            log(QStringLiteral("FS file already absent: ") + path);
        } else {
            QFile file(path);
            // The record is gone by now, so a file that is absent or cannot be removed is only
            // logged, and the result is still deleted.
            if (file.remove())
                log(QStringLiteral("Deleted FS file: ") + path);
            else
                log(QStringLiteral("Warning: could not delete FS file ") + path + QStringLiteral(" — ") + file.errorString());
        }
        co_await reloadCurrent();
        co_return Result{Deletion::deleted, {}};
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return Result{Deletion::failed, {}};
    // The failure is certainly set here, since each path through the try block that does not throw
    // has returned.
    log(QStringLiteral("deleteLocalBackup error: ") + *failure);
    const QString text = QStringLiteral("Delete failed — ") + *failure;
    setError(text);
    co_return Result{Deletion::failed, text};
}

// --- automatic backups -----------------------------------------------------------------------

void MikrotikBackupProvider::setAutoFrequency(BackupFrequency frequency)
{
    m_autoFrequency = frequency;
    // Forgetting the last failure lets the new choice try at once instead of waiting out the
    // pause.
    m_lastAutoFailureMs.reset();
    emit changed();
    try {
        // Stored as the number that attachRouterSource reads back and accepts from 0 to 2, so the
        // order of the enum's values must not change. If saving fails, the choice still applies
        // until the program ends.
        preferences().setInt(kFrequencyKey, int(frequency));
    } catch (const std::exception& e) {
        log(QStringLiteral("save auto-backup frequency: ") + errorText(e));
    }
    applySchedule();
}

void MikrotikBackupProvider::applySchedule()
{
    // The old timer is dropped first, so switching to manual stops the ticks and changing the
    // interval does not leave two timers running. Otherwise one tick runs immediately, which
    // catches up on a backup that fell due while the program was closed.
    m_autoTimer.reset();
    if (m_disposed || m_autoFrequency == BackupFrequency::manual || DevicePreview::isPreviewMode())
        return;
    armTick();
    detach(runAutoTick());
}

void MikrotikBackupProvider::armTick()
{
    // The clock only wakes us; the tick itself runs from the event loop.
    QPointer<MikrotikBackupProvider> self = this;
    m_autoTimer = clock().callAfter(kTickMs, [self] {
        if (!self)
            return;
        // armTick assigns m_autoTimer, and doing that within the callback would replace the timer
        // while it is still firing. By the time the event loop gets here the schedule may have
        // been cancelled, so the conditions are tested again; a null timer means cancelled.
        QTimer::singleShot(0, self, [self] {
            if (!self || self->m_disposed || !self->m_autoTimer)
                return;
            // The next wake is set before the tick runs, so a long backup or a failed one does not
            // break the chain.
            self->armTick();
            detach(self->runAutoTick());
        });
    });
}

QCoro::Task<void> MikrotikBackupProvider::runAutoTick()
{
    QPointer<MikrotikBackupProvider> self = this;
    // None of these cases is an error: the tick simply passes, and the next one looks again. A
    // running operation is therefore never interrupted or queued behind.
    if (m_disposed || m_autoFrequency == BackupFrequency::manual || m_busy || m_rebooting ||
        DevicePreview::isPreviewMode() || !m_routerSource)
        co_return;
    const std::optional<RouterBackupConnection> router = m_routerSource();
    if (!router || router->host.isEmpty())
        co_return;
    const std::int64_t now = clock().nowMs();
    // After a failed attempt the ticks keep coming but do nothing until the pause is over, so an
    // unreachable router is not tried at each of them. The time is held in memory only, and a
    // restart forgets it.
    if (m_lastAutoFailureMs && now - *m_lastAutoFailureMs < kFailureBackoffMs)
        co_return;
    // The time of the last backup is kept for each router, so switching to another router does not
    // postpone that one's backup.
    const QString key = kLastAutoKeyPrefix + RouterBackupPaths::safeIp(router->host);
    std::optional<std::int64_t> last;
    try {
        last = preferences().getInt(key);
    } catch (const std::exception& e) {
        log(QStringLiteral("auto-backup: could not read ") + key + QStringLiteral(": ") + errorText(e));
        // Without the last time it is unknown whether a backup is due, and going on could make one
        // at every tick.
        co_return;
    }
    // Weekly is 7 times 86,400,000 ms, and manual has returned above, so what remains is daily. A
    // daily backup made 20 hours ago is 72,000,000 ms old and is skipped; a router with no stored
    // time is due at once.
    const std::int64_t interval = m_autoFrequency == BackupFrequency::weekly ? 604'800'000 : 86'400'000;
    if (last && now - *last < interval)
        co_return;
    // Asked again because m_routerSource is a callback supplied from outside and may have started
    // an operation or disposed this object's schedule.
    if (m_disposed || m_busy)
        co_return;

    co_await createBackup(*router, autoBackupName(router->host, clock().now()), BackupFileType::binary);
    if (!self)
        co_return;
    // createBackup returns no result, so the error text decides. That works because beginFrame
    // cleared any older text when this backup started.
    if (!m_errorMessage) {
        m_lastAutoFailureMs.reset();
        try {
            // The time is read again, so the interval counts from the end of the backup and not
            // from the tick that started it. If it cannot be stored, the router stays due.
            preferences().setInt(key, clock().nowMs());
        } catch (const std::exception& e) {
            log(QStringLiteral("auto-backup: could not store ") + key + QStringLiteral(": ") + errorText(e));
        }
    } else {
        m_lastAutoFailureMs = clock().nowMs();
    }
}

}  // namespace kiv
