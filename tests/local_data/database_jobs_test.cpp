// Jobs on the database thread: where they run, transactions and savepoints, the table-update
// notices, watched queries, IN lists and two connections on one file.

#include "local_data_helpers.h"

#include "core/data/local/app_database.h"
#include "core/data/local/sql_in_list.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/tables/system_settings_table.h"
#include "core/data/local/watched_query.h"
#include "core/utils/state_error.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <functional>

using namespace kiv;
using namespace kiv::test;

namespace {

const QString kShops = QStringLiteral("shops");
const QString kSettings = QStringLiteral("system_settings");

void addShop(DbSession& s, const QString& id)
{
    s.insert(ShopsCompanion::insert(id, QStringLiteral("Shop ") + id));
}

std::int64_t countOf(DbSession& s, const QString& table)
{
    return s.selectValue(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
}

// Lets every delivery already on its way arrive: the queued first runs start, and since jobs
// run in order, once a later no-op job has come back the earlier results have been handed over.
void flush(AppDatabase& db)
{
    QCoreApplication::sendPostedEvents();
    runJob(db, [](DbSession&) {});
}

std::vector<QSet<QString>> notices(const QSignalSpy& spy)
{
    std::vector<QSet<QString>> sets;
    for (const QList<QVariant>& call : spy)
        sets.push_back(call.at(0).value<QSet<QString>>());
    return sets;
}

}  // namespace

TEST(DatabaseJobs, JobsRunOnTheDatabaseThreadAndCallersResumeOnTheirOwn)
{
    AppDatabase db(dbFolder());
    QThread* ui = QThread::currentThread();
    sync([](AppDatabase& db, QThread* ui) -> QCoro::Task<void> {
        QThread* worker = co_await db.run([](DbSession&) { return QThread::currentThread(); });
        EXPECT_NE(worker, ui);
        EXPECT_EQ(QThread::currentThread(), ui);
        const QString error = co_await [](AppDatabase& db) -> QCoro::Task<QString> {
            try {
                co_await db.run([](DbSession&) -> int { throw StateError(QStringLiteral("job failed")); });
            } catch (const StateError& e) {
                co_return e.message();
            }
            co_return QString();
        }(db);
        EXPECT_EQ(error, QStringLiteral("job failed"));
        EXPECT_EQ(QThread::currentThread(), ui);
    }(db, ui));
}

TEST(DatabaseJobs, ATransactionCommitsWholeAndAnnouncesOnlyWhatItCommitted)
{
    AppDatabase db(dbFolder());
    QSignalSpy spy(&db, &AppDatabase::tablesUpdated);

    // A failing transaction leaves nothing and announces nothing.
    EXPECT_EQ(jobError(db,
                       [](DbSession& s) {
                           s.transaction([](DbSession& t) {
                               addShop(t, QStringLiteral("a"));
                               throw StateError(QStringLiteral("stop"));
                           });
                       }),
              QStringLiteral("stop"));
    EXPECT_EQ(spy.count(), 0);

    // A savepoint that fails is undone alone; the outer transaction commits the rest.
    sync([](AppDatabase& db, QSignalSpy& spy) -> QCoro::Task<void> {
        co_await db.transaction([](DbSession& s) {
            addShop(s, QStringLiteral("b"));
            try {
                s.transaction([](DbSession& inner) {
                    inner.insert(SystemSettingsCompanion::insert(QStringLiteral("k"), QStringLiteral("v")));
                    throw StateError(QStringLiteral("inner"));
                });
            } catch (const StateError&) {
            }
        });
        // Announced before the caller goes on.
        EXPECT_EQ(notices(spy), (std::vector<QSet<QString>>{{kShops}}));
    }(db, spy));

    EXPECT_EQ(runJob(db, [](DbSession& s) { return countOf(s, kShops) * 10 + countOf(s, kSettings); }), 10);
}

TEST(DatabaseJobs, ATransactionThatSQLiteEndsEarlyIsAbortedWhole)
{
    AppDatabase db(dbFolder());
    runJob(db, [](DbSession& s) {
        s.customStatement(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON system_settings WHEN NEW.key = 'bad' "
                                         "BEGIN SELECT RAISE(ROLLBACK, 'disk trouble'); END"));
    });
    QSignalSpy spy(&db, &AppDatabase::tablesUpdated);

    // SQLite ends the whole transaction, inside a savepoint or in the body itself, and the body
    // catches the error and goes on: nothing it writes afterwards may be stored on its own.
    using Step = std::function<void(DbSession&)>;
    const std::vector<std::pair<const char*, Step>> endings = {
        {"savepoint",
         [](DbSession& t) {
             t.transaction([](DbSession& inner) {
                 inner.insert(SystemSettingsCompanion::insert(QStringLiteral("bad"), QStringLiteral("v")));
             });
         }},
        {"body",
         [](DbSession& t) {
             t.customStatement(QStringLiteral("INSERT INTO system_settings (key, value) VALUES ('bad', 'v')"));
         }},
    };
    for (const auto& [where, step] : endings) {
        const Step ending = step;
        SCOPED_TRACE(where);
        const QString error = runJob(db, [ending](DbSession& s) {
            QString message;
            try {
                s.transaction([&](DbSession& t) {
                    addShop(t, QStringLiteral("before"));
                    try {
                        ending(t);
                    } catch (const std::exception&) {
                    }
                    addShop(t, QStringLiteral("after1"));
                    addShop(t, QStringLiteral("after2"));
                });
            } catch (const std::exception& e) {
                message = QString::fromUtf8(e.what());
            }
            // The session itself stays usable for a new transaction.
            s.transaction([](DbSession& t) { addShop(t, QStringLiteral("next")); });
            s.customStatement(QStringLiteral("DELETE FROM shops"));
            return message;
        });
        EXPECT_EQ(error, QStringLiteral("disk trouble"));
    }
    EXPECT_EQ(runJob(db, [](DbSession& s) { return countOf(s, kShops) + countOf(s, kSettings); }), 0);
    // Only the follow-up transactions were announced.
    EXPECT_EQ(notices(spy), (std::vector<QSet<QString>>{{kShops}, {kShops}}));
}

TEST(DatabaseJobs, CallersWaitingWhenTheDatabaseIsDestroyedAreAnswered)
{
    auto db = std::make_unique<AppDatabase>(dbFolder());
    flush(*db);
    // Both jobs are given, and their answers are on their way, when the database goes.
    auto gate = std::make_shared<QSemaphore>();
    auto counted = db->run([gate](DbSession& s) {
        gate->acquire();
        addShop(s, QStringLiteral("a"));
        return countOf(s, kShops);
    });
    // This caller goes on using the database once answered, while it is being destroyed.
    auto chained = [](AppDatabase& db) -> QCoro::Task<QString> {
        co_await db.transaction([](DbSession& s) { addShop(s, QStringLiteral("b")); });
        try {
            co_await db.run([](DbSession& s) { addShop(s, QStringLiteral("c")); });
        } catch (const StateError& e) {
            co_return e.message();
        }
        co_return QString();
    }(*db);
    gate->release();
    db.reset();
    QCoreApplication::processEvents();

    ASSERT_TRUE(counted.isReady());
    ASSERT_TRUE(chained.isReady());
    EXPECT_EQ(sync(std::move(counted)), 1);
    EXPECT_EQ(sync(std::move(chained)), QStringLiteral("The database has been closed"));
    AppDatabase again(dbFolder());
    EXPECT_EQ(runJob(again, [](DbSession& s) { return countOf(s, kShops); }), 2);
}

TEST(DatabaseJobs, AtExitEveryDatabaseEndsItsRunningJobsAndTakesNoMore)
{
    // Kept alive past the event loop, as by a caller that is never resumed: its first job (which
    // also creates the file's tables) is still running when the application object goes.
    auto db = std::make_shared<AppDatabase>(dbFolder());
    auto gate = std::make_shared<QSemaphore>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto first = db->run([gate, finished](DbSession& s) {
        gate->acquire();
        addShop(s, QStringLiteral("a"));
        finished->store(true);
    });
    gate->release();
    AppDatabase::finishAllForExit();
    EXPECT_TRUE(finished->load());  // no thread left in the middle of a job

    auto later = db->run([](DbSession& s) { return countOf(s, kShops); });
    QCoreApplication::processEvents();
    ASSERT_TRUE(later.isReady());
    EXPECT_THROW((void)sync(std::move(later)), StateError);
}

TEST(DatabaseJobs, WritesAnnounceTheTablesTheyName)
{
    AppDatabase db(dbFolder());
    QSignalSpy spy(&db, &AppDatabase::tablesUpdated);
    runJob(db, [](DbSession& s) { addShop(s, QStringLiteral("a")); });
    runJob(db, [](DbSession& s) {
        s.customUpdate(QStringLiteral("UPDATE shops SET name = 'x'"), {}, {kShops, kSettings});
    });
    // A raw statement names no table: it announces nothing, even though it changed rows.
    runJob(db, [](DbSession& s) { s.customStatement(QStringLiteral("DELETE FROM shops")); });
    db.markTablesUpdated({QStringLiteral("vouchers")});
    EXPECT_EQ(notices(spy), (std::vector<QSet<QString>>{{kShops}, {kShops, kSettings}, {QStringLiteral("vouchers")}}));

    // A text of two statements is refused rather than half run.
    EXPECT_TRUE(jobError(db, [](DbSession& s) {
                    s.customStatement(QStringLiteral("DELETE FROM shops; DELETE FROM vouchers"));
                }).contains(QStringLiteral("One SQL statement at a time")));
}

TEST(DatabaseJobs, AWatchedQueryDeliversOnceAtStartAndOncePerCommittedWrite)
{
    AppDatabase db(dbFolder());
    std::vector<std::int64_t> counts;
    WatchedQuery<std::int64_t> watched(db, {kShops}, [](DbSession& s) { return countOf(s, kShops); });
    watched.onResult(&watched, [&counts](std::int64_t n) { counts.push_back(n); });
    EXPECT_TRUE(counts.empty()) << "never delivered inside the constructor";
    EXPECT_FALSE(watched.latest().has_value());
    flush(db);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{0}));

    runJob(db, [](DbSession& s) { addShop(s, QStringLiteral("a")); });
    flush(db);
    sync(db.transaction([](DbSession& s) {
        addShop(s, QStringLiteral("b"));
        addShop(s, QStringLiteral("c"));
    }));
    flush(db);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{0, 1, 3}));

    // No delivery for: a rolled-back transaction, a write to another table, a raw statement.
    jobError(db, [](DbSession& s) {
        s.transaction([](DbSession& t) {
            addShop(t, QStringLiteral("d"));
            throw StateError(QStringLiteral("rolled back"));
        });
    });
    runJob(db, [](DbSession& s) { s.insert(SystemSettingsCompanion::insert(QStringLiteral("k"), QStringLiteral("v"))); });
    runJob(db, [](DbSession& s) { s.customStatement(QStringLiteral("DELETE FROM shops WHERE id = 'a'")); });
    flush(db);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{0, 1, 3}));

    // Raw updates that name the table, and marks, make it read again.
    runJob(db, [](DbSession& s) {
        s.customUpdate(QStringLiteral("DELETE FROM shops WHERE id = 'b'"), {}, {kShops});
    });
    flush(db);
    db.markTablesUpdated({kShops});
    flush(db);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{0, 1, 3, 1, 1}));
    EXPECT_EQ(watched.latest(), 1);
}

TEST(DatabaseJobs, AWatchedQueryReportsFailuresAndStopsWhenTheDatabaseCloses)
{
    AppDatabase db(dbFolder());
    WatchedQuery<std::int64_t> broken(db, {kShops}, [](DbSession& s) {
        return s.selectValue(QStringLiteral("SELECT count(*) FROM no_such_table")).toInt();
    });
    QSignalSpy failures(&broken, &WatchedQueryBase::failed);
    WatchedQuery<std::int64_t> watched(db, {kShops}, [](DbSession& s) { return countOf(s, kShops); });
    QSignalSpy deliveries(&watched, &WatchedQueryBase::resultReady);
    flush(db);
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(failures.at(0).at(0).toString().contains(QStringLiteral("no such table")));
    EXPECT_EQ(deliveries.count(), 1);

    sync(db.close());
    EXPECT_FALSE(watched.isActive());
    db.markTablesUpdated({kShops});
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries.count(), 1);
}

TEST(DatabaseJobs, InListsAreCutIntoChunksOfAtMost900Values)
{
    EXPECT_EQ(sqlPlaceholders(3), QStringLiteral("?,?,?"));
    std::vector<int> ids(1801);
    for (int i = 0; i < 1801; ++i)
        ids[i] = i + 1;
    std::vector<std::size_t> sizes;
    forEachSqlChunk(ids, [&](std::span<const int> chunk) { sizes.push_back(chunk.size()); });
    EXPECT_EQ(sizes, (std::vector<std::size_t>{900, 900, 1}));

    AppDatabase db(dbFolder());
    const std::int64_t left = runJob(db, [ids](DbSession& s) {
        s.transaction([&](DbSession& t) {
            for (int id : ids)
                t.customStatement(QStringLiteral("INSERT INTO system_settings (key, value) VALUES (?, 'v')"),
                                  {QString::number(id)});
        });
        std::vector<QString> keys;
        for (int id : ids)
            if (id != 1000)
                keys.push_back(QString::number(id));
        forEachSqlChunk(keys, [&](std::span<const QString> chunk) {
            s.customUpdate(QStringLiteral("DELETE FROM system_settings WHERE key IN (") + sqlPlaceholders(chunk.size()) +
                               QLatin1Char(')'),
                           sqlInArgs(chunk), {kSettings});
        });
        return countOf(s, kSettings);
    });
    EXPECT_EQ(left, 1);
}

TEST(DatabaseJobs, TwoConnectionsOnOneFileWaitForEachOtherInsteadOfFailing)
{
    AppDatabase first(dbFolder());
    flush(first);
    AppDatabase second(dbFolder());
    flush(second);

    // The first transaction reads, lets the second start, then writes: a transaction that took
    // the write lock only at its first write would now find its snapshot stale and fail.
    auto started = std::make_shared<QSemaphore>();
    auto one = first.transaction([started](DbSession& s) {
        countOf(s, kShops);
        started->release();
        QThread::msleep(300);
        addShop(s, QStringLiteral("one"));
    });
    auto two = second.run([started](DbSession& s) {
        ASSERT_TRUE(started->tryAcquire(1, 10000));
        s.transaction([](DbSession& t) {
            countOf(t, kShops);
            addShop(t, QStringLiteral("two"));
        });
    });
    sync(std::move(one));
    sync(std::move(two));
    EXPECT_EQ(runJob(first, [](DbSession& s) { return countOf(s, kShops); }), 2);
}
