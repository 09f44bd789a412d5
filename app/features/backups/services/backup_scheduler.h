#pragma once
// The automatic database archive: daily or weekly by the settings, checked every 300 s (the
// first check 90 s after the frequency is applied), decided on kiv::clock(). Each new archive is
// copied to Drive when Drive is configured, and copies that could not be sent earlier are sent
// again at every check. A failed run blocks the checks for 30 minutes. Never in device-preview
// mode, and never after a restore replaced the database.

#include "core/models/app_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kiv {

class ArchiveBackupService;

class BackupScheduler : public QObject {
    Q_OBJECT
public:
    static inline const QString kLastArchiveKey = QStringLiteral("kiv_auto_backup_last");

    // Timer lengths (tests shorten them) and the waits that checks compare with the clock.
    struct Timing {
        std::chrono::milliseconds checkPeriod{300'000};
        std::chrono::milliseconds firstCheck{90'000};
        std::int64_t dailyMs = 86'400'000;
        std::int64_t weeklyMs = 604'800'000;
        std::int64_t backOffMs = 1'800'000;
    };

    explicit BackupScheduler(ArchiveBackupService& archives, QObject* parent = nullptr);
    ~BackupScheduler() override;

    // The scheduler of the process, over ArchiveBackupService::instance().
    static BackupScheduler& instance();

    Timing& timing() { return m_timing; }

    // (Re)arms the schedule; manual turns it off. Does nothing in device-preview mode.
    void applyBackupSchedule(BackupFrequency frequency);
    // One check, as the timers run it.
    QCoro::Task<void> check();

    BackupFrequency frequency() const { return m_frequency; }
    bool isArmed() const { return m_timer.isActive(); }

Q_SIGNALS:
    // After every check, whatever it did.
    void checkDone();

private:
    QCoro::Task<void> checkOnce();
    void stopForRestart();

    ArchiveBackupService& m_archives;
    Timing m_timing;
    QTimer m_timer;
    BackupFrequency m_frequency = BackupFrequency::manual;
    std::optional<std::int64_t> m_lastFailureMs;
    bool m_busy = false;
    bool m_stoppedForRestart = false;
};

}  // namespace kiv
