// The records store of router backups kept on the PC.

#include "core/data/local/app_database.h"
#include "core/data/local/local_router_backups_dao.h"
#include "support/test_helpers.h"

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kiv;

namespace {

// Runs the backup records DAO against an AppDatabase in a temporary folder and checks row order,
// router matching, marking, deletion and change announcements. Googletest builds a new fixture per
// test, so no rows carry over. The helpers insert and namesFor wait for the DAO's answers through
// test::sync, which lets the tests run step by step. Only records are stored: their paths are made
// up and no backup file is written.
class LocalRouterBackupsDaoTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the DAO and this handle on the database go before
    // the folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.path());
    LocalRouterBackupsDao dao{db};

    // Returns the id of the new row; capturedSecs is the capture time the rows are sorted by.
    std::int64_t insert(const QString& router, const QString& name, qint64 capturedSecs)
    {
        return test::sync(dao.insertBackup(LocalRouterBackupsCompanion::insert(
            router, name, QStringLiteral("/docs/") + name, QStringLiteral("binary"),
            QDateTime::fromSecsSinceEpoch(capturedSecs, Qt::UTC), 7)));
    }

    QStringList namesFor(const QString& router)
    {
        QStringList names;
        for (const RouterBackupRecord& r : test::sync(dao.getBackupsForRouter(router)))
            names << r.filename;
        return names;
    }
};

}  // namespace

TEST_F(LocalRouterBackupsDaoTest, RowsOfOneRouterNewestFirstComparedExactly)
{
    // Insertion order is old, new, old with capture times 1000, 3000, 2000, so new.backup can come
    // first only if the DAO sorts by time.
    insert(QStringLiteral("192.168.88.1"), QStringLiteral("old.backup"), 1000);
    insert(QStringLiteral("192.168.88.1"), QStringLiteral("new.backup"), 3000);
    insert(QStringLiteral("192.168.88.10"), QStringLiteral("other.backup"), 2000);
    insert(QStringLiteral("router.lan"), QStringLiteral("named.backup"), 2000);
    // Duplicates are the caller's business.
    insert(QStringLiteral("192.168.88.1"), QStringLiteral("old.backup"), 2000);

    EXPECT_EQ(namesFor(QStringLiteral("192.168.88.1")),
              (QStringList{QStringLiteral("new.backup"), QStringLiteral("old.backup"), QStringLiteral("old.backup")}));
    EXPECT_EQ(namesFor(QStringLiteral("192.168.88.10")), QStringList{QStringLiteral("other.backup")});
    // A prefix of two stored addresses must match neither.
    EXPECT_TRUE(namesFor(QStringLiteral("192.168.88")).isEmpty());
}

TEST_F(LocalRouterBackupsDaoTest, ReadsMarksAndDeletesByIdAndAnnouncesEveryWrite)
{
    // The spy has to exist before the first insert, or that write would be missing from the count
    // below.
    QSignalSpy updates(db.get(), &AppDatabase::tablesUpdated);
    const std::int64_t id = insert(QStringLiteral("10.0.0.1"), QStringLiteral("a.rsc"), 1700000000);
    const std::int64_t other = insert(QStringLiteral("10.0.0.1"), QStringLiteral("b.rsc"), 1700000001);

    const std::optional<RouterBackupRecord> row = test::sync(dao.getBackupById(id));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->routerIp, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(row->localFilePath, QStringLiteral("/docs/a.rsc"));
    EXPECT_EQ(row->fileType, QStringLiteral("binary"));
    EXPECT_EQ(row->capturedAt.toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(row->routerOsVersion, 7);
    EXPECT_FALSE(row->cloudFileId.has_value());

    // The result is the number of rows changed, so 1 means the id was found.
    EXPECT_EQ(test::sync(dao.markAsUploaded(QStringLiteral("drive-1"), id)), 1);
    EXPECT_EQ(test::sync(dao.markAsUploaded(QStringLiteral("drive-2"), id)), 1);  // replaces the first
    EXPECT_EQ(test::sync(dao.getBackupById(id))->cloudFileId, QStringLiteral("drive-2"));
    EXPECT_FALSE(test::sync(dao.getBackupById(other))->cloudFileId.has_value());

    EXPECT_EQ(test::sync(dao.deleteBackupById(id)), 1);
    EXPECT_FALSE(test::sync(dao.getBackupById(id)).has_value());
    // Unknown ids change nothing; ids are never reused.
    EXPECT_EQ(test::sync(dao.deleteBackupById(id)), 0);
    EXPECT_EQ(test::sync(dao.markAsUploaded(QStringLiteral("x"), 999)), 0);
    EXPECT_EQ(test::sync(dao.deleteBackupById(other)), 1);
    // The table is empty here, so numbering from the highest id still present would start over and
    // fail this check.
    EXPECT_GT(insert(QStringLiteral("10.0.0.1"), QStringLiteral("c.rsc"), 1), other);

    // Every write that changed rows was announced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.size() >= 7; }, 5000));
    // Seven writes changed rows: three inserts, two marks and two deletes. The signal's first
    // argument is the set of changed tables.
    for (const QList<QVariant>& update : updates)
        EXPECT_TRUE(update.at(0).value<QSet<QString>>().contains(QStringLiteral("local_router_backups")));
}
