#pragma once
// Helpers of the backup tests: the locator's database in the test's documents folder with a few
// business rows, ZIP files made with libzip, file digests and a Drive peer set up as the
// process's Drive.

#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/config/preferences.h"
#include "core/security/memory_secure_store.h"
#include "features/backups/services/google_drive_backup_service.h"
#include "local_data/local_data_helpers.h"
#include "support/drive/drive_peer.h"
#include "support/drive/service_account_key.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kiv::test {

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline QByteArray sha256Of(const QString& path)
{
    return QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256).toHex();
}

// Every file below a folder, relative, with its size.
inline QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << QDir(folder).relativeFilePath(it.filePath());
    }
    out.sort();
    return out;
}

// Adds `cards` cards, two shops and an audit row.
inline void seedBusinessRows(AppDatabase& db, int cards = 3, int firstCard = 1)
{
    runJob(db, [cards, firstCard](DbSession& s) {
        s.transaction([&](DbSession& t) {
            t.customUpdate(QStringLiteral("INSERT OR IGNORE INTO shops (id, name) VALUES ('S1', 'Corner'), ('S2', 'Souq')"),
                           {}, {QStringLiteral("shops")});
            for (int i = firstCard; i < firstCard + cards; ++i)
                t.customUpdate(QStringLiteral("INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name) "
                                              "VALUES ('B1', ?, 'h', 'P1')"),
                               {QStringLiteral("card%1").arg(i)}, {QStringLiteral("vouchers")});
            t.customUpdate(QStringLiteral("INSERT INTO audit_logs (action, performed_by) VALUES ('SEED', 'test')"), {},
                           {QStringLiteral("audit_logs")});
        });
    });
}

inline std::int64_t cardCount(AppDatabase& db)
{
    return runJob(db, [](DbSession& s) { return s.selectValue(QStringLiteral("SELECT count(*) FROM vouchers")).toInt(); });
}

// Registers a database over the test's documents folder as the locator's, with rows in it.
inline std::shared_ptr<AppDatabase> registerSeededDatabase(int cards = 3)
{
    auto db = std::make_shared<AppDatabase>();
    getIt().registerSingleton<AppDatabase>(db);
    seedBusinessRows(*db, cards);
    return db;
}

// Flushes the write-ahead log so that the main file holds every commit.
inline void checkpoint(AppDatabase& db)
{
    runJob(db, [](DbSession& s) { s.customSelect(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
}

struct ZipEntry {
    QByteArray name;
    QByteArray content;
    bool folder = false;
};

// A ZIP file with these entries in order, deflated.
inline QByteArray makeZip(const std::vector<ZipEntry>& entries)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("made.zip")));
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    std::vector<QByteArray> keep;  // buffers live until zip_close
    for (const ZipEntry& entry : entries) {
        if (entry.folder) {
            zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        keep.push_back(entry.content);
        zip_source_t* source = zip_source_buffer(archive, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return readBytes(QFile::decodeName(path));
}

// The names and compression methods of a ZIP file's entries.
inline std::vector<std::pair<QString, int>> zipEntries(const QString& path)
{
    std::vector<std::pair<QString, int>> out;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        out.emplace_back(QString::fromUtf8(stat.name), int(stat.comp_method));
    }
    zip_discard(archive);
    return out;
}

// A database file made by the sqlite3 program from a script.
inline QByteArray sqliteFileFrom(const QString& script)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.sqlite"));
    sqliteCli(path, script);
    return readBytes(path);
}

// The test process's Drive: a peer over TLS that trusts the test authority, a service account
// key and a root folder configured as the console stores them.
class DriveSetup {
public:
    static inline const QString kEmail = QStringLiteral("kiv-backup@kiv-tests.iam.gserviceaccount.com");

    DriveSetup() : m_original(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = m_original;
        trusting.addCaCertificate(TestCertificates::authority());
        QSslConfiguration::setDefaultConfiguration(trusting);
        peer = std::make_unique<DrivePeer>(ServiceAccountKey::shared().publicKeyPem());
        rootId = peer->addFolder(QStringLiteral("Kiv Backups"));
        service = std::make_shared<GoogleDriveBackupService>(peer->baseUrl(), peer->tokenUrl());
        GoogleDriveBackupService::setInstance(service);
    }
    ~DriveSetup()
    {
        GoogleDriveBackupService::setInstance(nullptr);
        peer.reset();
        QSslConfiguration::setDefaultConfiguration(m_original);
    }

    static MemorySecureStore& vault() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }

    // Stores the key file (with token_uri unless told otherwise) and the folder id.
    void configure(bool withTokenUri = true, const QString& folderId = {})
    {
        vault().values().insert(GoogleDriveBackupService::kServiceAccountKey,
                                ServiceAccountKey::shared().keyFileJson(kEmail, withTokenUri ? peer->tokenUrl() : QString()));
        Preferences::instance().setString(GoogleDriveBackupService::kFolderIdKey,
                                          folderId.isEmpty() ? rootId : folderId);
    }

    std::unique_ptr<DrivePeer> peer;
    QString rootId;
    std::shared_ptr<GoogleDriveBackupService> service;

private:
    QSslConfiguration m_original;
};

}  // namespace kiv::test
