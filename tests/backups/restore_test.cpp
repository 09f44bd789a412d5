// Restoring the database file: what is refused before anything is touched, a good restore, a
// swap that fails, the export copy, reading databases out of ZIPs and the restore file pickers.

#include "backup_test_helpers.h"

#include "core/platform/file_picker.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/services/backup_service.h"
#include "features/backups/services/sqlite_zip_util.h"

#include <QtEndian>

#include <filesystem>

using namespace kiv;
using namespace kiv::test;

namespace {

// A database of this program with `cards` cards, as another install would have it.
QByteArray programDatabase(int cards)
{
    QTemporaryDir dir;
    {
        // The inner block ends before the file is read, so the database is closed by then. The
        // checkpoint moves rows out of the write-ahead log into the main file, the only file whose
        // bytes are returned.
        AppDatabase other(dir.path());
        seedBusinessRows(other, cards, 1000);
        checkpoint(other);
        sync(other.close());
    }
    return readBytes(QDir(dir.path()).filePath(AppDatabase::fileName()));
}

// Sets a 32-bit little-endian field of every local and central header of a ZIP.
QByteArray patchHeaders(QByteArray zip, int localOffset, int centralOffset, quint32 value)
{
    // Each header is found by its signature, and the offsets count from there. With 22 and 24 the
    // call overwrites the uncompressed size, which sits at those places in the local and the
    // central header. The file data itself stays unchanged.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        qToLittleEndian(value, zip.data() + at + localOffset);
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        qToLittleEndian(value, zip.data() + at + centralOffset);
    return zip;
}

// Hands out the prepared answers in order and notes the extensions of each request. A used-up list
// acts as a cancel too, so a surplus call ends instead of waiting.
class ScriptedPicker : public FilePicker {
public:
    QStringList answers;  // empty text: cancelled
    QList<QStringList> asked;
    QCoro::Task<std::optional<QString>> pickFile(QStringList extensions) override
    {
        asked << extensions;
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        if (answer.isEmpty())
            co_return std::nullopt;
        co_return answer;
    }
};

}  // namespace

// Each bad archive has to be turned down with the live database still open. The hash, the card
// count through the open connection and the list of files together show that nothing was changed,
// closed or left behind.
TEST(DatabaseRestore, RefusedInputLeavesTheLiveDatabaseByteForByteAndOpen)
{
    auto db = registerSeededDatabase(3);
    // Moves all rows into the main file first, so that a later checkpoint has nothing to write
    // there that would alter the hash.
    checkpoint(*db);
    const QByteArray before = sha256Of(dbPath());
    // Taken before the archive is first written, which is why that one name is removed from the
    // later listing.
    const QStringList filesBefore = filesBelow(PerTestEnvironment::home());
    ArchiveBackupService service;

    const QByteArray good = programDatabase(2);
    const QByteArray goodZip = makeZip({{"kiv_core.sqlite.archive_snap", good}});
    // Eight MiB of zeros compress to very little, and the entry begins like a database, so its
    // first bytes give no reason to refuse it.
    QByteArray bomb = makeZip({{"kiv_core.sqlite.archive_snap", "SQLite format 3" + QByteArray(8 << 20, '\0')}});
    // Declares 3 GiB inflated: refused before anything is inflated.
    bomb = patchHeaders(bomb, 22, 24, 0xC0000000u);
    struct Case {
        const char* what;
        QByteArray zip;
    };
    // Most entries break a single rule, so that no other check can hide it. The entry named as a
    // path holds a good database, version 21 comes with a vouchers table, and the file without
    // that table has version 20. The 16-byte entry is just the SQLite header string with its
    // closing zero byte, whose length is given because a plain literal would stop before that
    // byte.
    const std::vector<Case> cases = {
        {"truncated ZIP", goodZip.left(goodZip.size() / 2)},
        {"foreign ZIP", makeZip({{"readme.txt", "hello, this is not a database at all"}})},
        {"16-byte entry", makeZip({{"kiv_core.sqlite", QByteArray("SQLite format 3\0", 16)}})},
        {"entry named as a path", makeZip({{"../../kiv_core.sqlite", good}})},
        {"SQLite header and garbage", makeZip({{"db.sqlite", "SQLite format 3" + QByteArray(4096, 'x')}})},
        {"schema version 21",
         makeZip({{"db.sqlite", sqliteFileFrom(QStringLiteral("CREATE TABLE vouchers (id INTEGER); PRAGMA user_version = 21;"))}})},
        {"no vouchers table",
         makeZip({{"db.sqlite", sqliteFileFrom(QStringLiteral("CREATE TABLE shops (id TEXT); PRAGMA user_version = 20;"))}})},
        {"ZIP bomb", bomb},
    };
    const QString archivePath = PerTestEnvironment::home() + QStringLiteral("/Downloads/incoming.zip");
    for (const Case& c : cases) {
        writeBytes(archivePath, c.zip);
        EXPECT_FALSE(sync(service.restoreFromArchive(archivePath))) << c.what;
        EXPECT_EQ(sha256Of(dbPath()), before) << c.what;
        EXPECT_EQ(cardCount(*db), 3) << c.what;
        EXPECT_FALSE(db->isClosed()) << c.what;
        EXPECT_FALSE(BackupEngine::restartRequired()) << c.what;
        QStringList now = filesBelow(PerTestEnvironment::home());
        now.removeAll(QStringLiteral("Downloads/incoming.zip"));
        EXPECT_EQ(now, filesBefore) << c.what;  // nothing written anywhere, the restore file gone
    }
    // The same refusals reach a restore from bytes.
    BackupEngine engine(*db);
    // The first input is cut off inside the header text. The second starts with the right text and
    // has to be refused for what follows it.
    for (const QByteArray& bytes : {QByteArray("SQLit"), QByteArray("SQLite format 3") + QByteArray(4096, 'x')})
        EXPECT_FALSE(sync(engine.restoreFromBytes(bytes)));
    EXPECT_EQ(sha256Of(dbPath()), before);
    EXPECT_FALSE(db->isClosed());
}

// The archive holds three cards and the live database seven, so the two counts tell which file
// ended up where.
TEST(DatabaseRestore, AGoodArchiveReplacesTheFileAndKeepsTheOldOne)
{
    auto db = registerSeededDatabase(3);
    ArchiveBackupService service;
    const auto record = sync(service.createArchive());
    ASSERT_TRUE(record);
    // Numbering starts at 100, away from the cards seeded first, and brings the count from 3 to 7.
    seedBusinessRows(*db, 4, 100);  // the last commit before the restore: only in the write-ahead log
    ASSERT_EQ(cardCount(*db), 7);

    // The path is the archive's own file, so this also shows that what createArchive writes can be
    // restored.
    EXPECT_TRUE(sync(service.restoreFromArchive(record->filePath)));
    EXPECT_TRUE(db->isClosed());
    EXPECT_TRUE(BackupEngine::restartRequired());
    EXPECT_FALSE(QFileInfo::exists(dbPath() + QStringLiteral(".restore_tmp")));
    {
        // Opened in a block of its own, so this connection is closed again before the later steps.
        AppDatabase reopened;
        EXPECT_EQ(cardCount(reopened), 3);
    }
    // The database it replaced, with its last commit.
    EXPECT_EQ(sqliteCli(dbPath() + QStringLiteral(".pre_restore"), QStringLiteral("SELECT count(*) FROM vouchers")),
              QStringList{QStringLiteral("7")});

    // Until the program restarts, no archive is made and no second restore runs.
    LogCapture log;
    // The restart flag belongs to the process and not to one engine, so the same service now
    // refuses both operations, even with an archive that was good a moment ago.
    EXPECT_FALSE(sync(service.createArchive()));
    EXPECT_FALSE(sync(service.restoreFromArchive(record->filePath)));
    EXPECT_TRUE(log.contains(QStringLiteral("restart the program")));
}

TEST(DatabaseRestore, AFailedSwapPutsTheOldDatabaseBack)
{
    auto db = registerSeededDatabase(3);
    seedBusinessRows(*db, 1, 50);
    BackupEngine engine(*db);
    // Only the move of the new file into place throws; other renames go through for real. The
    // failure thus comes at the step where the old database has to be brought back.
    engine.setRenameStepForTests([&](const QString& from, const QString& to) {
        if (from == engine.restoreTempPath())
            throw std::runtime_error("disk said no");
        std::filesystem::rename(from.toStdString(), to.toStdString());
    });
    LogCapture log;
    EXPECT_FALSE(sync(engine.restoreFromBytes(programDatabase(9))));
    EXPECT_TRUE(log.contains(QStringLiteral("disk said no")));
    EXPECT_FALSE(QFileInfo::exists(engine.restoreTempPath()));
    AppDatabase reopened;
    // Four is the three seeded cards plus one; the database being restored would have shown nine.
    EXPECT_EQ(cardCount(reopened), 4);
    // Card 50 was added without a checkpoint, so finding it shows that the last commit survived
    // the failed swap as well.
    EXPECT_EQ(runJob(reopened, [](DbSession& s) {
                  return s.selectValue(QStringLiteral("SELECT count(*) FROM vouchers WHERE username = 'card50'")).toInt();
              }),
              1);
}

// An apostrophe ends a string literal in SQL, so a path that is put into a statement unescaped
// would break it. The folder name carries two of them in one word's reach, and the engine gets the
// file's path explicitly because it is not the default one.
TEST(DatabaseRestore, ExportGivesAConsistentCopyEvenWithAQuoteInThePath)
{
    const QString folder = PerTestEnvironment::home() + QStringLiteral("/Documents/O'Neil's Kiv");
    AppDatabase db(folder);
    seedBusinessRows(db, 5);
    BackupEngine engine(db, QDir(folder).filePath(AppDatabase::fileName()));
    const std::optional<QByteArray> bytes = sync(engine.exportDatabaseBytes());
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(QFileInfo::exists(engine.exportTempPath()));
    QTemporaryDir dir;
    // The bytes are stored alone, without a write-ahead log beside them. Finding all five cards
    // shows that the export is complete in one file.
    writeBytes(dir.filePath(QStringLiteral("export.sqlite")), *bytes);
    EXPECT_EQ(sqliteCli(dir.filePath(QStringLiteral("export.sqlite")), QStringLiteral("SELECT count(*) FROM vouchers")),
              QStringList{QStringLiteral("5")});
}

TEST(SqliteZip, ZipRecognitionAndDatabaseLookup)
{
    // The signature alone is not enough: four bytes are refused and five accepted. The lengths are
    // passed explicitly so that the zero byte counts.
    EXPECT_FALSE(looksLikeZip(QByteArray("PK\x03\x04", 4)));
    EXPECT_TRUE(looksLikeZip(QByteArray("PK\x03\x04\x00", 5)));
    EXPECT_FALSE(looksLikeZip(QByteArray("SQLite format 3")));

    // Header text, zero byte and 200 more bytes make 216, which is enough for this lookup although
    // it is no real database.
    const QByteArray db = "SQLite format 3" + QByteArray(1, '\0') + QByteArray(200, 'd');
    // The search passes over what does not fit and goes on: a folder entry, an entry of only 16
    // bytes and a text file each stand before the right one. A relative folder in the name is
    // accepted, an absolute path is not.
    EXPECT_EQ(sqliteBytesFromZip(makeZip({{"backup/", {}, true}, {"backup/kiv.sqlite", db}})), db);
    EXPECT_EQ(sqliteBytesFromZip(makeZip({{"short.sqlite", QByteArray("SQLite format 3") + '\0'}, {"b.sqlite", db}})), db);
    EXPECT_EQ(sqliteBytesFromZip(makeZip({{"notes.txt", "just notes, no database"}, {"b.sqlite", db}})), db);
    EXPECT_FALSE(sqliteBytesFromZip(makeZip({{"/etc/kiv.sqlite", db}})));
    EXPECT_FALSE(sqliteBytesFromZip("not a zip at all"));
    EXPECT_FALSE(sqliteBytesFromZip(QByteArray()));

    // Inflation stops at the limit, whatever the headers declare.
    const QByteArray big = "SQLite format 3" + QByteArray(4 << 20, '\0');
    const QByteArray zip = makeZip({{"big.sqlite", big}});
    EXPECT_EQ(sqliteBytesFromZip(zip, 8 << 20), big);
    EXPECT_FALSE(sqliteBytesFromZip(zip, 1 << 20));
    // The headers now claim 100 bytes, so a check of the declared size alone would let the entry
    // pass the 1 MiB limit.
    EXPECT_FALSE(sqliteBytesFromZip(patchHeaders(zip, 22, 24, 100), 1 << 20));
    QTemporaryDir dir;
    writeBytes(dir.filePath(QStringLiteral("big.zip")), patchHeaders(zip, 22, 24, 100));
    // The file variant reports failure by a text that is not empty, and it must not leave a partly
    // written output behind.
    EXPECT_FALSE(extractSqliteFromZipFile(dir.filePath(QStringLiteral("big.zip")), dir.filePath(QStringLiteral("out")),
                                          1 << 20)
                     .isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out"))));
}

// The picker is installed for the whole program, and the test keeps its own pointer to feed it
// answers. Each import call takes the next answer, so the order of the calls has to match the
// lists.
TEST(BackupService, PickersReadDatabasesZipsAndJson)
{
    auto picker = std::make_shared<ScriptedPicker>();
    FilePicker::setInstance(picker);
    const QString folder = PerTestEnvironment::home() + QStringLiteral("/Downloads/");
    const QByteArray db = "SQLite format 3" + QByteArray(1, '\0') + QByteArray(100, 'd');
    writeBytes(folder + QStringLiteral("a.db"), db);
    writeBytes(folder + QStringLiteral("b.zip"), makeZip({{"x/", {}, true}, {"x/kiv.sqlite", db}}));
    // Only the 16-byte header, which begins correctly but is too short to be taken as a database.
    writeBytes(folder + QStringLiteral("tiny.db"), QByteArray("SQLite format 3\0", 16));
    writeBytes(folder + QStringLiteral("c.zip"), makeZip({{"notes.txt", "nothing to see here"}}));
    writeBytes(folder + QStringLiteral("d.json"), "{\"kiv_backup\": {\"tables\": {}}}");
    writeBytes(folder + QStringLiteral("e.json"), "{\"kiv_backup\": ");

    // The empty text is the cancel, and missing.db is never written, so the last call meets a file
    // that cannot be read.
    picker->answers = {folder + QStringLiteral("a.db"), folder + QStringLiteral("b.zip"), folder + QStringLiteral("tiny.db"),
                       folder + QStringLiteral("c.zip"), QString(), folder + QStringLiteral("missing.db")};
    LogCapture log;
    EXPECT_EQ(sync(BackupService::importSqliteFromFilePicker()), db);
    // The ZIP yields the same bytes as the plain file, so the caller cannot tell which of the two
    // was chosen.
    EXPECT_EQ(sync(BackupService::importSqliteFromFilePicker()), db);
    EXPECT_FALSE(sync(BackupService::importSqliteFromFilePicker()));
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupService] File rejected \u2014 not a valid SQLite database")));
    EXPECT_FALSE(sync(BackupService::importSqliteFromFilePicker()));
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupService] ZIP rejected \u2014 no SQLite database inside")));
    // The log keeps earlier lines, so the silence of a cancel can only be shown by comparing the
    // count before and after.
    const int linesBeforeCancel = int(log.lines().size());
    EXPECT_FALSE(sync(BackupService::importSqliteFromFilePicker()));
    EXPECT_EQ(int(log.lines().size()), linesBeforeCancel);  // a cancel is not logged
    EXPECT_FALSE(sync(BackupService::importSqliteFromFilePicker()));
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupService] importSqliteFromFilePicker error: ")));
    EXPECT_EQ(picker->asked.first(), (QStringList{QStringLiteral("kivdb"), QStringLiteral("sqlite"), QStringLiteral("sqlite3"),
                                                  QStringLiteral("db"), QStringLiteral("zip")}));

    picker->answers = {folder + QStringLiteral("d.json"), folder + QStringLiteral("e.json"), QString()};
    // The text comes back as it stands in the file. The next answer, e.json, breaks off in the
    // middle of the object and gives nothing, as does the cancel after it.
    EXPECT_EQ(sync(BackupService::importJsonStringFromFilePicker()), QStringLiteral("{\"kiv_backup\": {\"tables\": {}}}"));
    EXPECT_FALSE(sync(BackupService::importJsonStringFromFilePicker()));
    EXPECT_FALSE(sync(BackupService::importJsonStringFromFilePicker()));
    EXPECT_EQ(picker->asked.last(), QStringList{QStringLiteral("json")});
}
