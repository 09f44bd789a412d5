// The automatic archive: when a check makes an archive, the back-off after a failure, the one-shot
// first checks, device-preview mode, the retried Drive copies and the stop after a restore.

#include "backup_test_helpers.h"

#include "core/preview/device_preview.h"
#include "core/utils/clock.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/backup_scheduler.h"

#include <QSignalSpy>
#include <QTest>

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {

// Runs the scheduler against a fake clock, so hours and days pass without waiting. The fixture
// connects the clock, a seeded database, the archive service and the scheduler; tests read the
// number of automatic archives from the log and the time of the last one from the preferences. A
// typical test applies a frequency, moves the clock or the stored time, runs a check by hand and
// compares the counts. Tests that shorten firstCheck let the timers fire and wait on the event
// loop instead.
constexpr std::int64_t kSecond = 1000;

class BackupSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setMs(QDateTime(QDate(2025, 1, 1), QTime(10, 0)).toMSecsSinceEpoch());
        // Set before the database and the scheduler exist, so that no time they read comes from
        // the system clock.
        setClock(&clock);
        db = registerSeededDatabase(3);
        scheduler = std::make_unique<BackupScheduler>(archives);
        // Timers that never fire unless a test shortens them; checks are run by hand.
        scheduler->timing().firstCheck = 1h;
        scheduler->timing().checkPeriod = 1h;
    }

    // Counts log lines from the start of the test. Archives that a test makes directly through the
    // service are not included.
    int made() const
    {
        return int(log.lines().filter(QStringLiteral("[BackupScheduler] Desktop auto-backup created")).size());
    }
    // Empty when no time is stored, which the scheduler treats as an archive being due.
    std::optional<std::int64_t> last() const { return Preferences::instance().getInt(BackupScheduler::kLastArchiveKey); }
    void setLast(std::int64_t ms) { Preferences::instance().setInt(BackupScheduler::kLastArchiveKey, ms); }
    void check() { sync(scheduler->check()); }

    // Members are destroyed in reverse order, so the scheduler goes before the archive service it
    // was given, and both go before the clock.
    FakeClock clock;
    std::shared_ptr<AppDatabase> db;
    ArchiveBackupService archives;
    std::unique_ptr<BackupScheduler> scheduler;
    LogCapture log;
};

}  // namespace

TEST_F(BackupSchedulerTest, WithoutAnEarlierArchiveTheFirstCheckAfterApplyingMakesOne)
{
    scheduler->timing().firstCheck = 20ms;
    scheduler->applyBackupSchedule(BackupFrequency::daily);
    EXPECT_TRUE(scheduler->isArmed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return made() == 1; }, 20'000));
    // Equal to the millisecond, because the fake clock stands still while the timer runs in real
    // time.
    EXPECT_EQ(last(), clock.nowMs());
    EXPECT_EQ(sync(archives.listArchives()).size(), 1u);
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupScheduler] Desktop auto-backup on (daily).")));
}

TEST_F(BackupSchedulerTest, AnArchiveIsMadeOnceTheIntervalHasPassed)
{
    struct Case {
        BackupFrequency frequency;
        std::int64_t ageSeconds;
    };
    // A day has 86,400 seconds and a week 604,800, so the ages are 200 and 100 seconds short. The
    // 300 seconds added below carry both past their interval, to 86,500 and 605,000.
    for (const Case& c : {Case{BackupFrequency::daily, 86'200}, Case{BackupFrequency::weekly, 604'700}}) {
        scheduler->applyBackupSchedule(c.frequency);
        setLast(clock.nowMs() - c.ageSeconds * kSecond);
        // The log keeps growing over the loop, so each round compares with its own starting count.
        const int before = made();
        check();
        EXPECT_EQ(made(), before);
        clock.advanceMs(300 * kSecond);
        check();
        EXPECT_EQ(made(), before + 1);
        EXPECT_EQ(last(), clock.nowMs());
    }
    // A stored time in the future (the clock was set back): nothing until it plus the interval.
    setLast(clock.nowMs() + 3600 * kSecond);
    scheduler->applyBackupSchedule(BackupFrequency::daily);
    const int before = made();
    // The stored time lies 3,600 seconds ahead, so after this step it is 86,399 seconds old, one
    // short of a day.
    clock.advanceMs((3600 + 86'399) * kSecond);
    check();
    EXPECT_EQ(made(), before);
    // Now exactly 86,400 seconds: reaching the interval is enough.
    clock.advanceMs(kSecond);
    check();
    EXPECT_EQ(made(), before + 1);
}

TEST_F(BackupSchedulerTest, AFailureBlocksChecksForThirtyMinutesUnlessTheFrequencyChanges)
{
    const QString folder = ArchiveBackupService::defaultArchiveFolder();
    writeBytes(folder, "a file where the archive folder should be");
    scheduler->applyBackupSchedule(BackupFrequency::daily);
    check();
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupScheduler] Desktop auto-backup failed.")));
    // With the obstacle gone, nothing but the back-off can hold up the next check.
    QFile::remove(folder);

    clock.advanceMs(29 * 60 * kSecond);
    check();
    EXPECT_EQ(made(), 0);
    // The thirtieth minute completes the wait, and the check at that very moment goes through.
    clock.advanceMs(60 * kSecond);
    check();
    EXPECT_EQ(made(), 1);

    // Without this the archive just made would keep the daily schedule quiet for a day, and the
    // check would not reach the blocked folder.
    Preferences::instance().remove(BackupScheduler::kLastArchiveKey);
    // The folder now holds an archive, so it has to go with its content before a file can take its
    // name.
    QDir(folder).removeRecursively();
    writeBytes(folder, "blocked again");
    check();
    EXPECT_EQ(made(), 1);
    QFile::remove(folder);
    // The clock has not moved, so it is applying the schedule that lifts the back-off, even with
    // the same frequency as before.
    scheduler->applyBackupSchedule(BackupFrequency::daily);
    check();
    EXPECT_EQ(made(), 2);
}

TEST_F(BackupSchedulerTest, FirstChecksAreNotCancelledAndReadTheFrequencyWhenTheyFire)
{
    scheduler->timing().firstCheck = 30ms;
    // The signal also comes from checks that make no archive, so it shows that a timer fired when
    // the log stays silent.
    QSignalSpy checks(scheduler.get(), &BackupScheduler::checkDone);
    scheduler->applyBackupSchedule(BackupFrequency::daily);
    scheduler->applyBackupSchedule(BackupFrequency::daily);
    // Both calls started a first check and neither replaced the other. The second finds a fresh
    // archive, hence one archive from two checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks.size() == 2; }, 20'000));
    EXPECT_EQ(made(), 1);

    // Switched to manual before the first check fires: it does nothing.
    Preferences::instance().remove(BackupScheduler::kLastArchiveKey);
    scheduler->applyBackupSchedule(BackupFrequency::daily);
    // Manual starts no check of its own, so the third signal belongs to the daily call above,
    // which finds the schedule switched off.
    scheduler->applyBackupSchedule(BackupFrequency::manual);
    EXPECT_FALSE(scheduler->isArmed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks.size() == 3; }, 20'000));
    EXPECT_EQ(made(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupScheduler] Desktop auto-backup off (Manual).")));
}

TEST_F(BackupSchedulerTest, DevicePreviewModeStartsNothing)
{
    DevicePreview::configure({QStringLiteral("--device=phone")});
    // With no delay, a check started by mistake would be due at once.
    scheduler->timing().firstCheck = 0ms;
    scheduler->applyBackupSchedule(BackupFrequency::daily);
    EXPECT_FALSE(scheduler->isArmed());
    // Any check that ran would find the schedule off.
    EXPECT_EQ(scheduler->frequency(), BackupFrequency::manual);
    check();
    EXPECT_EQ(made(), 0);
}

TEST_F(BackupSchedulerTest, QueuedCopiesAreSentAgainWhileDriveIsConfigured)
{
    DriveSetup drive;
    const auto earlier = sync(archives.createArchive());
    ASSERT_TRUE(earlier);
    Preferences& prefs = Preferences::instance();
    // A queue record maps a key with the prefix to an archive path. Two records name the same file
    // and the third one names a file that does not exist.
    prefs.setString(ArchiveBackupService::kRetryKeyPrefix + QStringLiteral("1700000000001"), earlier->filePath);
    prefs.setString(ArchiveBackupService::kRetryKeyPrefix + QStringLiteral("1700000000002"), earlier->filePath);
    prefs.setString(ArchiveBackupService::kRetryKeyPrefix + QStringLiteral("1700000000003"),
                    QDir(ArchiveBackupService::defaultArchiveFolder()).filePath(QStringLiteral("deleted.zip")));
    scheduler->applyBackupSchedule(BackupFrequency::daily);
    // An archive counts as just made, so the checks below deal with the queue alone.
    setLast(clock.nowMs());

    // Drive not configured: the records wait.
    check();
    EXPECT_EQ(prefs.keys().filter(ArchiveBackupService::kRetryKeyPrefix).size(), 3);
    EXPECT_TRUE(drive.peer->children(drive.rootId).empty());

    drive.configure();
    check();
    // The record of the deleted file goes too; otherwise it would be tried again at each check.
    EXPECT_TRUE(prefs.keys().filter(ArchiveBackupService::kRetryKeyPrefix).isEmpty());
    std::vector<DriveItem> copies = drive.peer->children(drive.rootId);
    // Two records for the same file give a single copy on Drive.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].name, QString(earlier->name).replace(QStringLiteral(".zip"), QStringLiteral(".kivdb")));
    // The copy is the unpacked database, not the ZIP, which is why its name ends in .kivdb.
    EXPECT_TRUE(copies[0].content.startsWith("SQLite format 3"));

    // A new archive is copied too; a copy Drive refuses is queued for the next check.
    clock.advanceMs(86'400 * kSecond);
    drive.peer->refuseUploads(500, QStringLiteral("backendError"), QStringLiteral("Backend Error"));
    check();
    // The archive counts as made although its copy was refused; the failure leaves just a queue
    // record.
    EXPECT_EQ(made(), 1);
    EXPECT_EQ(prefs.keys().filter(ArchiveBackupService::kRetryKeyPrefix).size(), 1);
}

TEST_F(BackupSchedulerTest, NothingRunsAfterARestoreReplacedTheDatabase)
{
    const auto record = sync(archives.createArchive());
    ASSERT_TRUE(record);
    scheduler->applyBackupSchedule(BackupFrequency::daily);
    ASSERT_TRUE(scheduler->isArmed());
    // The restore goes through the archive service, not the scheduler, which has to find out for
    // itself when the next check runs.
    ASSERT_TRUE(sync(archives.restoreFromArchive(record->filePath)));

    check();
    EXPECT_FALSE(scheduler->isArmed());
    EXPECT_EQ(made(), 0);
    // Applying a schedule again does not arm it either.
    scheduler->applyBackupSchedule(BackupFrequency::weekly);
    EXPECT_FALSE(scheduler->isArmed());
    EXPECT_TRUE(log.contains(QStringLiteral("automatic archives stop until the program restarts")));
}
