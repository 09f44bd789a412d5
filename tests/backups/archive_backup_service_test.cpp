// Local archives: the snapshot ZIP, listing, sizes and dates, deletion inside the archive folder.

#include "backup_test_helpers.h"

#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/sqlite_zip_util.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// Exercises the archive service on files in the test's archive folder, checking both what its
// calls return and what they leave on disk. Tests that create archives register a database with
// the service locator, because the service is built without one; listing and deletion tests work
// on plain files. Calls are coroutines: sync runs one to its end, and together runs several at
// once. Archive names carry the time to the minute, so a test that compares a name made from the
// current time fixes the clock first.
QString archives()
{
    return ArchiveBackupService::defaultArchiveFolder();
}

// Runs several coroutines at once on the event loop and waits for all of them.
template <typename T>
std::vector<T> together(std::vector<QCoro::Task<T>> tasks)
{
    // Sized once up front, because each coroutine keeps a reference to its own element and a
    // vector that grew would leave those references dangling.
    std::vector<std::optional<T>> results(tasks.size());
    int left = int(tasks.size());
    // The lambda captures nothing and takes the task and the references as parameters: a coroutine
    // keeps its parameters in its own frame, while captures would die with the temporary lambda at
    // the end of the statement.
    for (std::size_t i = 0; i < tasks.size(); ++i)
        detach([](QCoro::Task<T> task, std::optional<T>& out, int& left) -> QCoro::Task<void> {
            out = co_await std::move(task);
            // Counted down after the result is stored, so a count of zero means each slot is
            // filled.
            --left;
        }(std::move(tasks[i]), results[i], left));
    // qWaitFor keeps the event loop turning, which lets the suspended coroutines go on in this
    // thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return left == 0; }, 60'000));
    std::vector<T> out;
    for (auto& r : results)
        out.push_back(std::move(*r));
    return out;
}

}  // namespace

TEST(ArchiveBackupService, ArchiveHoldsOneDeflatedSnapshotThatSqliteReads)
{
    // The 33 seconds must vanish: the name ends in _1407 and the text in 14:07.
    FakeClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 33)).toMSecsSinceEpoch());
    setClock(&clock);
    auto db = registerSeededDatabase(3);
    ArchiveBackupService service;

    const std::optional<ArchiveRecord> record = sync(service.createArchive());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, QStringLiteral("Kiv_Backup_2024-03-05_1407.zip"));
    EXPECT_EQ(record->filePath, QDir(archives()).filePath(record->name));
    EXPECT_EQ(record->size, QFileInfo(record->filePath).size());
    EXPECT_EQ(record->dateFormatted(), QStringLiteral("2024-03-05 14:07"));

    // zipEntries returns an empty list for a file libzip cannot open, so the size check below also
    // covers a broken archive.
    const auto entries = zipEntries(record->filePath);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, QStringLiteral("kiv_core.sqlite.archive_snap"));
    EXPECT_EQ(entries[0].second, ZIP_CM_DEFLATE);

    // The entry is a whole database with the same rows, and nothing is left beside the archive.
    const auto inner = sqliteBytesFromZip(readBytes(record->filePath));
    ASSERT_TRUE(inner);
    QTemporaryDir dir;
    writeBytes(dir.filePath(QStringLiteral("copy.sqlite")), *inner);
    // Each statement prints one line: the 3 cards asked for at registration, then the two shops
    // that seeding adds.
    EXPECT_EQ(sqliteCli(dir.filePath(QStringLiteral("copy.sqlite")),
                        QStringLiteral("SELECT count(*) FROM vouchers; SELECT group_concat(id) FROM shops;")),
              (QStringList{QStringLiteral("3"), QStringLiteral("S1,S2")}));
    EXPECT_FALSE(QFileInfo::exists(service.snapshotPath()));
    EXPECT_EQ(QDir(archives()).entryList(QDir::Files), QStringList{record->name});
}

TEST(ArchiveBackupService, NoDatabaseOrABlockedFolderGivesNoArchiveAndNoSnapshot)
{
    // One service serves both halves. It exists before a database is registered and the locator is
    // reset in between, so it has to look the database up at each call.
    ArchiveBackupService service;
    {
        // The database file was never created.
        getIt().registerSingleton<AppDatabase>(std::make_shared<AppDatabase>());
        LogCapture log;
        EXPECT_FALSE(sync(service.createArchive()));
        EXPECT_TRUE(log.contains(QStringLiteral("[ARCHIVE] DB file not found at ")));
        // The failed run must not create an empty database file as a side effect.
        EXPECT_FALSE(QFileInfo::exists(dbPath()));
    }
    getIt().reset();
    auto db = registerSeededDatabase();
    // A file where the archive folder should be: the folder cannot be made.
    writeBytes(archives(), "not a folder");
    LogCapture log;
    EXPECT_FALSE(sync(service.createArchive()));
    EXPECT_TRUE(log.contains(QStringLiteral("[ARCHIVE] ZIP isolate failed: ")));
    // This run fails in the ZIP step, later than the first one, so a snapshot taken by then has to
    // be cleaned up.
    EXPECT_FALSE(QFileInfo::exists(service.snapshotPath()));
    EXPECT_EQ(readBytes(archives()), QByteArray("not a folder"));
}

TEST(ArchiveBackupService, OverlappingRunsWaitForEachOtherAndBothFinish)
{
    auto db = registerSeededDatabase(50);
    ArchiveBackupService service;
    std::vector<QCoro::Task<std::optional<ArchiveRecord>>> runs;
    // QCoro tasks start as soon as they are called, so the second and third run begin while the
    // first may still be suspended.
    runs.push_back(service.createArchive());
    runs.push_back(service.createArchive());
    runs.push_back(service.createArchive());
    const auto records = together(std::move(runs));
    // Runs within the same minute can share a file name, so the test checks that each record's
    // file is readable and does not count files.
    for (const auto& record : records) {
        ASSERT_TRUE(record);
        EXPECT_TRUE(sqliteBytesFromZip(readBytes(record->filePath)));
    }
    EXPECT_FALSE(QFileInfo::exists(service.snapshotPath()));
    // Only whole archives in the folder: no partial file is left from any run.
    for (const QString& name : QDir(archives()).entryList(QDir::Files))
        EXPECT_TRUE(name.endsWith(QLatin1String(".zip"))) << name.toStdString();
}

TEST(ArchiveBackupService, SizeAndDateTexts)
{
    // The pairs sit on the unit limits. The unit is chosen before rounding, so 1048575 bytes stay
    // in KB and show as 1024.0KB. The last value is 5.0050001 MB, just over the half, and rounds
    // up to 5.01.
    const std::vector<std::pair<std::int64_t, const char*>> sizes = {
        {0, "0B"},          {512, "512B"},          {1023, "1023B"},           {1024, "1.0KB"}, {1536, "1.5KB"},
        {1048575, "1024.0KB"}, {1048576, "1.00MB"}, {2097152, "2.00MB"}, {5 * 1048576 + 5243, "5.01MB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(ArchiveRecord::formatSize(bytes), QString::fromLatin1(text)) << bytes;
    ArchiveRecord record;
    // A year below 1000 is not padded to four digits, while month, day, hour and minute are padded
    // to two.
    record.date = QDateTime(QDate(987, 1, 2), QTime(3, 4));
    EXPECT_EQ(record.dateFormatted(), QStringLiteral("987-01-02 03:04"));
    // Seconds are cut off, not rounded; rounding 23:59:59 would move the name into the next year.
    EXPECT_EQ(ArchiveBackupService::archiveFileName(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("Kiv_Backup_2025-12-31_2359.zip"));
}

TEST(ArchiveBackupService, ListingNewestFirstWithTheTimeFromTheName)
{
    ArchiveBackupService service;
    // The file times lie in 2023 and the names say 2024, so each row shows which of the two its
    // date came from.
    const QDateTime base(QDate(2023, 6, 1), QTime(12, 0));
    struct File {
        const char* name;
        int ageHours;
    };
    // caps.ZIP and notes.txt are the newest files but must not be listed, as the suffix match is
    // case-sensitive. Two names have a malformed date or time and fall back to the file time.
    for (const File& f : {File{"Kiv_Backup_2024-03-05_1407.zip", 3}, File{"other.zip", 1}, File{"caps.ZIP", 0},
                          File{"Kiv_Backup_2024-xx-05_1407.zip", 2}, File{"Kiv_Backup_2024-03-05_14.zip", 4},
                          File{"notes.txt", 0}}) {
        const QString path = QDir(archives()).filePath(QString::fromLatin1(f.name));
        writeBytes(path, "abcdefghijklmn");
        // The time is set after the content is written, since a later write would change it.
        // ReadWrite opens the file without truncating it, which keeps the 14 bytes.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(base.addSecs(-3600 * f.ageHours), QFileDevice::FileModificationTime);
    }
    // A folder is left out even when its name ends in .zip.
    QDir(archives()).mkdir(QStringLiteral("folder.zip"));

    const std::vector<ArchiveRecord> listed = sync(service.listArchives());
    QStringList rows;
    for (const ArchiveRecord& r : listed)
        rows << r.name + QLatin1Char(' ') + r.dateFormatted() + QLatin1Char(' ') + r.sizeFormatted();
    // The order follows the file time, not the date shown: the third row displays 2024 but its
    // file dates from 09:00, between 10:00 and 08:00.
    EXPECT_EQ(rows, (QStringList{
                        QStringLiteral("other.zip 2023-06-01 11:00 14B"),
                        QStringLiteral("Kiv_Backup_2024-xx-05_1407.zip 2023-06-01 10:00 14B"),
                        QStringLiteral("Kiv_Backup_2024-03-05_1407.zip 2024-03-05 14:07 14B"),
                        QStringLiteral("Kiv_Backup_2024-03-05_14.zip 2023-06-01 08:00 14B"),
                    }));
}

TEST(ArchiveBackupService, DeletesOnlyZipFilesDirectlyInTheArchiveFolder)
{
    ArchiveBackupService service;
    const QString folder = archives();
    const QString kept = QDir(folder).filePath(QStringLiteral("Kiv_Backup_2024-03-05_1407.zip"));
    // This file and the next two exist on disk, so a wrong deletion would show in the last check
    // and not just in the return value.
    const QString outside = PerTestEnvironment::home() + QStringLiteral("/Documents/important.zip");
    const QString nested = QDir(folder).filePath(QStringLiteral("sub/inner.zip"));
    const QString text = QDir(folder).filePath(QStringLiteral("notes.txt"));
    for (const QString& path : {kept, outside, nested, text})
        writeBytes(path, "x");

    struct Case {
        QString path;
        bool result;
    };
    // A missing archive inside the folder counts as deleted, so deleting twice succeeds. Paths are
    // judged after resolving "..": the last one leads back to the archive folder and is accepted,
    // the two that climb out are refused, as are a relative and an empty path.
    const std::vector<Case> cases = {
        {QDir(folder).filePath(QStringLiteral("never_there.zip")), true},
        {outside, false},
        {folder + QStringLiteral("/../important.zip"), false},
        {folder + QStringLiteral("/../../Documents/important.zip"), false},
        {nested, false},
        {text, false},
        {QStringLiteral("important.zip"), false},
        {QString(), false},
        {folder + QStringLiteral("/sub/../Kiv_Backup_2024-03-05_1407.zip"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sync(service.deleteArchive(c.path)), c.result) << c.path.toStdString();
    // Removed by the last case, through its detour over sub.
    EXPECT_FALSE(QFileInfo::exists(kept));
    for (const QString& path : {outside, nested, text})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}
