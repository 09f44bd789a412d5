// The history backfill over a database filled like analytics_bench (a year of 50 access points,
// about 5.3 million snapshots) with the following year of closed sessions of the same 50 access
// points (8 a day each) served by the RouterOS REST peer on loopback: a first run (full), then a
// second run over the same history half an hour later, which must add nothing. The UI thread's
// longest stall is measured across both runs, its own CPU time beside it, and as their baseline
// the same meter on an idle thread of this process in the same moments.
//
// Baseline: the rows the first run wrote (backfilled snapshots, daily users, hour volumes),
// inserted again with the same keys by plain prepared statements in one transaction.
//
// Prints: history_rows=<n> slots=<n> inserted=<n> fetch_ms=<t> run_ms=<t> db_job_ms=<t> bare_ms=<t>
//         ratio=<db_job/bare> second_run_ms=<t> second_inserted=<n> stall_max_ms=<t>
//         stall_cpu_ms=<t> idle_thread_stall_ms=<t> idle_thread_stall_cpu_ms=<t>
// Targets: stall_max_ms <= 16, ratio <= 3, second_inserted = 0.

#include "analytics_history_fill.h"
#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/fleet/backfill_log.h"
#include "core/fleet/backfill_service.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/secure_storage_service.h"
#include "core/utils/clock.h"
#include "support/routeros/rest_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <cstdio>
#include <random>

using namespace kiv;
using namespace kiv::bench;
using namespace kiv::test;

namespace {

constexpr int kSessionsPerApPerDay = 8;
constexpr int kUsers = 5000;

std::string routerTime(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// A year of ended sessions: 8 a day per access point, 20 minutes to 2 hours, 20 MB to 500 MB.
RouterModel::Rows sessionsOfYear(const QDateTime& yearStart)
{
    std::mt19937 random(20250101);
    std::uniform_int_distribution<int> minuteOfDay(0, 24 * 60 - 1);
    std::uniform_int_distribution<int> minutes(20, 120);
    std::uniform_int_distribution<std::int64_t> megabytes(20, 500);
    std::uniform_int_distribution<int> user(0, kUsers - 1);
    RouterModel::Rows rows;
    rows.reserve(std::size_t(kHistoryAccessPoints) * kHistoryDays * kSessionsPerApPerDay);
    for (int day = 0; day < kHistoryDays; ++day) {
        const QDateTime midnight = yearStart.addDays(day);
        for (int ap = 0; ap < kHistoryAccessPoints; ++ap) {
            for (int i = 0; i < kSessionsPerApPerDay; ++i) {
                const QDateTime start = midnight.addSecs(std::int64_t(minuteOfDay(random)) * 60);
                const QDateTime end = start.addSecs(std::int64_t(minutes(random)) * 60);
                const std::int64_t bytes = megabytes(random) * 1'048'576;
                rows.push_back(RouterModel::Row{{"user", std::to_string(10'000'000 + user(random))},
                                                {"nas-port-id", (ap % 2 == 0 ? "hs-ap" : "ap") + std::to_string(ap)},
                                                {"started", routerTime(start)},
                                                {"ended", routerTime(end)},
                                                {"upload", std::to_string(bytes / 8)},
                                                {"download", std::to_string(bytes - bytes / 8)},
                                                {"active", "false"}});
            }
        }
    }
    return rows;
}

std::int64_t count(AppDatabase& db, const char* sql)
{
    return await(db.run([sql](DbSession& s) { return s.selectValue(QString::fromLatin1(sql)).toInt(); }));
}

void check(int rc, sqlite3* handle)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(handle));
}

// The rows the run wrote, inserted again by plain prepared statements in one transaction:
// the same keys, so the same places in the tables and indexes (user names and server names get a
// suffix, as their tables keep them unique).
double bareInsertMs(AppDatabase& db)
{
    return await(db.run([](DbSession& s) {
        sqlite3* h = s.handle();
        struct Copy {
            const char* read;
            const char* write;
        };
        const Copy copies[] = {
            {"SELECT interface_name, friendly_name, zone, snapshot_at, live_users, total_gb FROM modem_snapshots "
             "WHERE zone = 'Backfill' ORDER BY id",
             "INSERT INTO modem_snapshots (interface_name, friendly_name, zone, snapshot_at, live_users, total_gb) "
             "VALUES (?, ?, ?, ?, ?, ?)"},
            {"SELECT date, username || '~' FROM daily_unique_users", "INSERT INTO daily_unique_users (date, username) "
                                                                     "VALUES (?, ?)"},
            {"SELECT server || '~', friendly_name, hour_epoch, session_gb FROM session_completions WHERE friendly_name "
             "LIKE 'Server: %' ORDER BY id",
             "INSERT INTO session_completions (server, friendly_name, hour_epoch, session_gb) VALUES (?, ?, ?, ?)"},
        };
        // Read first, untimed: the baseline is the inserts alone.
        std::vector<std::vector<SqlRow>> rows;
        for (const Copy& c : copies)
            rows.push_back(s.customSelect(QString::fromLatin1(c.read)));
        QElapsedTimer timer;
        timer.start();
        check(sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), h);
        for (std::size_t t = 0; t < rows.size(); ++t) {
            sqlite3_stmt* stmt = nullptr;
            check(sqlite3_prepare_v2(h, copies[t].write, -1, &stmt, nullptr), h);
            for (const SqlRow& row : rows[t]) {
                for (int i = 0; i < int(row.size()); ++i) {
                    const SqlValue v = row.at(i);
                    if (v.type() == SqlValue::Type::Integer) {
                        sqlite3_bind_int64(stmt, i + 1, v.toInt());
                    } else if (v.type() == SqlValue::Type::Real) {
                        sqlite3_bind_double(stmt, i + 1, v.toDouble());
                    } else {
                        const QByteArray text = v.toText().toUtf8();
                        sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    }
                }
                check(sqlite3_step(stmt), h);
                sqlite3_reset(stmt);
            }
            sqlite3_finalize(stmt);
        }
        check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h);
        return ms(timer);
    }));
}

}  // namespace

int main(int argc, char** argv)
{
    // The diagnostic log and the preferences go to a folder of this run, not the user's.
    bench::BenchHome home;
    QCoreApplication app(argc, argv);
    Preferences::resetInstance(home.filePath(QStringLiteral("preferences.json")));
    bench::BenchHome::useMemorySecrets();

    AppDatabase db(home.filePath(QStringLiteral("db")));
    const QDateTime fillStart(QDate(2024, 1, 1), QTime(0, 0));
    fillAnalyticsHistory(db, toEpochSeconds(fillStart));

    // The year after the filled one, as the router still holds it; "now" just after its end.
    const QDateTime historyStart = fillStart.addDays(kHistoryDays);
    const QDateTime now = historyStart.addDays(kHistoryDays).addSecs(1800);
    FakeClock fake(now.toMSecsSinceEpoch());
    setClock(&fake);

    RouterOsRestPeer peer;
    peer.model().setLogin(QStringLiteral("admin"), QStringLiteral("bench"));
    peer.model().replaceRows("user-manager/session", sessionsOfYear(historyStart));
    const auto routerClock = [&peer](const QDateTime& t) {
        peer.model().setSingleton("system/clock",
                                  RouterModel::Row{{"date", t.toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
                                                   {"time", t.toString(QStringLiteral("HH:mm:ss")).toStdString()}});
    };
    routerClock(now);
    auto storage = std::make_shared<SecureStorageService>();
    auto client = std::make_shared<MikrotikApiClient>(std::make_shared<TofuCertificateStore>(storage), storage);
    if (!await(client->connect(QStringLiteral("127.0.0.1"), peer.tlsPort(), QStringLiteral("admin"),
                               QStringLiteral("bench"), true))
             .ok) {
        std::fprintf(stderr, "could not connect to the peer\n");
        return 1;
    }
    const std::shared_ptr<AppDatabase> database(&db, [](AppDatabase*) {});

    StallMeter stall;
    IdleThreadStallMeter idleStall;
    stall.start();
    idleStall.start();
    QElapsedTimer timer;
    timer.start();
    await(BackfillService::triggerAsync(client, database));
    const double runMs = ms(timer);
    const BackfillRunFigures first = BackfillService::lastRunFigures();

    fake.advanceMs(1'800'000);
    routerClock(now.addSecs(1800));
    timer.restart();
    await(BackfillService::triggerAsync(client, database));
    const double secondRunMs = ms(timer);
    const BackfillRunFigures second = BackfillService::lastRunFigures();
    const double stallMs = stall.stopMs();
    const double idleStallMs = idleStall.stopMs();
    BackfillLog::waitForPendingWrites();

    const std::int64_t snapshots = count(db, "SELECT count(*) FROM modem_snapshots WHERE zone = 'Backfill'");
    const std::int64_t users = count(db, "SELECT count(*) FROM daily_unique_users");
    const double bareMs = bareInsertMs(db);
    std::printf("history_rows=%lld slots=%lld inserted=%lld fetch_ms=%lld run_ms=%s db_job_ms=%lld bare_ms=%s "
                "ratio=%s second_run_ms=%s second_inserted=%lld stall_max_ms=%s stall_cpu_ms=%s idle_thread_stall_ms=%s "
                "idle_thread_stall_cpu_ms=%s\n",
                static_cast<long long>(first.rows), static_cast<long long>(first.hourSlots),
                static_cast<long long>(first.inserted), static_cast<long long>(first.fetchMs), qPrintable(fixed(runMs)),
                static_cast<long long>(first.dbJobMs), qPrintable(fixed(bareMs)),
                qPrintable(fixed(double(first.dbJobMs) / bareMs)), qPrintable(fixed(secondRunMs)),
                static_cast<long long>(second.inserted), qPrintable(fixed(stallMs)),
                qPrintable(fixed(stall.longestCpuMs())), qPrintable(fixed(idleStallMs)),
                qPrintable(fixed(idleStall.longestCpuMs())));
    std::printf("rows_written snapshots=%lld daily_users=%lld volumes=%lld\n", static_cast<long long>(snapshots),
                static_cast<long long>(users), static_cast<long long>(first.deltaRows));
    setClock(nullptr);
    return 0;
}
