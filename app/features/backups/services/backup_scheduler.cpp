/*
 * Decides when a database archive is due and has one made. A repeating timer and a one-shot timer
 * both lead to check(), which awaits checkOnce() and then emits checkDone(). A run first retries
 * queued uploads, then compares the stored time of the last archive with the interval, creates an
 * archive when due and pushes it to the cloud. Runs do not overlap, and after every await the code
 * tests that the scheduler still exists before it touches a member.
 */
#include "backup_scheduler.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"
#include "core/preview/device_preview.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/services/google_drive_backup_service.h"

#include <QCoreApplication>
#include <QPointer>

namespace kiv {

namespace {
const QString kBackupSchedulerTag = QStringLiteral("BackupScheduler");

void backupSchedulerLog(const QString& message)
{
    logLine(kBackupSchedulerTag, message);
}
}  // namespace

BackupScheduler::BackupScheduler(ArchiveBackupService& archives, QObject* parent)
    : QObject(parent), m_archives(archives)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { detach(check()); });
}

BackupScheduler::~BackupScheduler()
{
    m_timer.stop();
}

BackupScheduler& BackupScheduler::instance()
{
    // Lives as long as the application; its timers belong to the UI thread.
    static BackupScheduler* scheduler = new BackupScheduler(ArchiveBackupService::instance(), QCoreApplication::instance());
    return *scheduler;
}

// The old timer is stopped before the frequency is looked at, so the manual and restart branches
// can return with nothing armed.
void BackupScheduler::applyBackupSchedule(BackupFrequency frequency)
{
    if (DevicePreview::isPreviewMode())
        return;
    m_timer.stop();
    m_frequency = frequency;
    // Forgetting the last failure lets a newly applied frequency be checked without waiting out
    // the back-off.
    m_lastFailureMs.reset();
    if (BackupEngine::restartRequired()) {
        stopForRestart();
        return;
    }
    if (frequency == BackupFrequency::manual) {
        backupSchedulerLog(QStringLiteral("Desktop auto-backup off (Manual)."));
        return;
    }
    m_timer.start(m_timing.checkPeriod);
    // Not kept: a later apply does not cancel it, and it reads the frequency in force when it fires.
    QTimer::singleShot(m_timing.firstCheck, this, [this] { detach(check()); });
    backupSchedulerLog(QStringLiteral("Desktop auto-backup on (%1).")
            .arg(frequency == BackupFrequency::daily ? QStringLiteral("daily") : QStringLiteral("weekly")));
}

// The flag is never cleared, so the message is logged once however often a timer or a new
// frequency leads here.
void BackupScheduler::stopForRestart()
{
    m_timer.stop();
    if (!m_stoppedForRestart)
        backupSchedulerLog(QStringLiteral("The database was replaced by a restore: automatic archives stop until the program "
                           "restarts."));
    m_stoppedForRestart = true;
}

QCoro::Task<void> BackupScheduler::check()
{
    QPointer<BackupScheduler> self(this);
    co_await checkOnce();
    if (self)
        Q_EMIT checkDone();
}

QCoro::Task<void> BackupScheduler::checkOnce()
{
    // A run can outlast the 300 s period, for instance during a long upload; ticks that arrive
    // meanwhile return here.
    if (m_frequency == BackupFrequency::manual || m_busy)
        co_return;
    if (BackupEngine::restartRequired()) {
        stopForRestart();
        co_return;
    }
    const std::int64_t start = kiv::clock().nowMs();
    // With the default 1,800,000 ms, a check 25 minutes after a failure returns here and one at
    // exactly 30 minutes goes on.
    if (m_lastFailureMs && start - *m_lastFailureMs < m_timing.backOffMs)
        co_return;
    m_busy = true;
    QPointer<BackupScheduler> self(this);
    try {
        // A secure store that cannot be read counts as configured: the copy is tried and, when
        // it fails, queued, instead of being skipped for good.
        const auto drive = co_await GoogleDriveBackupService::instance().configuration();
        const bool useDrive = drive != GoogleDriveBackupService::Configuration::notConfigured;
        if (!self)
            co_return;
        if (useDrive)
            co_await m_archives.retryQueuedUploads();
        if (!self)
            co_return;

        // The frequency is read after the awaits above, so a switch between daily and weekly made
        // during them already counts.
        const std::int64_t interval = m_frequency == BackupFrequency::weekly ? m_timing.weeklyMs : m_timing.dailyMs;
        const std::optional<std::int64_t> last = Preferences::instance().getInt(kLastArchiveKey);
        const std::int64_t now = kiv::clock().nowMs();
        // No stored time means an archive is due at once. On the daily setting, 86,399,999 ms
        // since the last one is too early and 86,400,000 ms is enough.
        if (!last || now - *last >= interval) {
            const std::optional<ArchiveRecord> record = co_await m_archives.createArchive();
            if (!self)
                co_return;
            if (!record) {
                m_lastFailureMs = kiv::clock().nowMs();
                backupSchedulerLog(QStringLiteral("Desktop auto-backup failed."));
            } else {
                m_lastFailureMs.reset();
                // Stored before the upload, so an upload that throws starts the back-off but does
                // not make the next check create the same day's archive again.
                Preferences::instance().setInt(kLastArchiveKey, kiv::clock().nowMs());
                backupSchedulerLog(QStringLiteral("Desktop auto-backup created ") + record->name + QStringLiteral("."));
                if (useDrive)
                    co_await m_archives.pushToCloud(*record);
            }
        }
    } catch (...) {
        if (!self)
            co_return;
        m_lastFailureMs = kiv::clock().nowMs();
        backupSchedulerLog(QStringLiteral("Desktop auto-backup error: ") + exceptionText(std::current_exception()));
    }
    // Success and a caught exception both arrive here. The early returns after m_busy was set
    // happen only when the object is gone, so the flag cannot stay set on a living scheduler.
    if (self)
        m_busy = false;
}

}  // namespace kiv
