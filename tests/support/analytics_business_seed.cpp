/*
 * Fills the analytics tables of a test database by arithmetic on time and access point index, with
 * no random values, so the same inputs and time zone give the same rows. Recursive SQL steps
 * through the time and is crossed with a temporary table of access points; daily users, shops and
 * cards are inserted from C++ in the same transaction. The live sessions reuse the access point
 * names and card numbers, so they can be matched with the stored rows.
 */
#include "analytics_business_seed.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/fleet/modem_fleet_service.h"

#include <QCoro/QCoroTask>

#include <utility>

namespace kiv::test {

namespace {

std::int64_t secs(int y, int mo, int d, int h = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, 0)).toSecsSinceEpoch();
}

}  // namespace

// The position matters: the seeding query stores the early history of index 3 under splitMac(), so
// wlan3 has to stay fourth. The live sessions take the first eight, and the length has to agree
// with kAccessPoints.
std::vector<QString> AnalyticsBusiness::apKeys()
{
    return {QStringLiteral("hs-lobby"), QStringLiteral("hs-cafe"),   QStringLiteral("hs-roof"),  QStringLiteral("wlan3"),
            QStringLiteral("hs-gate"),  QStringLiteral("hs-garden"), QStringLiteral("hs-hall"),  QStringLiteral("hs-shop"),
            QStringLiteral("hs-pool"),  QStringLiteral("hs-annex"),  QStringLiteral("hs-library"), QStringLiteral("hs-parking")};
}

void seedAnalyticsBusiness(AppDatabase& db, const QDateTime& now, int cards)
{
    QCoro::waitFor(AnalyticsDatabase(db).createAllTables());
    const std::int64_t s0 = secs(2024, 12, 1);
    const std::int64_t end = now.toSecsSinceEpoch();
    const QDate today = now.date();
    // The stretches the console was off: [from, to).
    const std::vector<std::pair<std::int64_t, std::int64_t>> off{
        {secs(2025, 1, 1), secs(2025, 2, 1)},
        {secs(2025, 3, 1), secs(2025, 3, 8)},
        {secs(2025, 3, 17), secs(2025, 3, 18)},
        {QDateTime(today, QTime(2, 0)).toSecsSinceEpoch(), QDateTime(today, QTime(5, 0)).toSecsSinceEpoch()}};
    // Starts from a condition that is always true so that each stretch can add its AND. A
    // stretch's start is left out and its end kept: the sample at 00:00 on 8 March 2025 is stored.
    QString on = QStringLiteral("1");
    SqlArgs offArgs;
    for (const auto& [from, to] : off) {
        on += QStringLiteral(" AND NOT (t >= ? AND t < ?)");
        offArgs.push_back(from);
        offArgs.push_back(to);
    }
    const std::vector<QString> apKeys = AnalyticsBusiness::apKeys();
    const QStringList keys(apKeys.begin(), apKeys.end());
    QCoro::waitFor(db.transaction([=](DbSession& s) {
        s.customStatement(QStringLiteral("CREATE TEMP TABLE seed_ap (a INTEGER, name TEXT)"));
        for (int a = 0; a < int(keys.size()); ++a)
            s.customStatement(QStringLiteral("INSERT INTO seed_ap VALUES (?, ?)"), {a, keys[a]});
        // Samples every 10 minutes: users follow the hour of the day, the counter rises through it.
        SqlArgs args{s0, end, secs(2025, 3, 10), AnalyticsBusiness::splitMac()};
        args.insert(args.end(), offArgs.begin(), offArgs.end());
        // The hour is taken as UTC plus 3, so 4 to 12 users fall between 05:00 and 19:59 UTC and 0
        // to 2 outside. The counter restarts at UTC midnight: at 12:00 UTC it is 72 steps of 0.003
        // = 0.216, times 4 for index 3 = 0.864.
        s.customStatement(
            QStringLiteral("WITH RECURSIVE ts(t) AS (SELECT ? UNION ALL SELECT t + 600 FROM ts WHERE t + 600 < ?) "
                           "INSERT INTO modem_snapshots (interface_name, friendly_name, zone, snapshot_at, live_users, total_gb) "
                           "SELECT CASE WHEN a = 3 AND t < ? THEN ? ELSE name END, name, 'Main', t, "
                           "CASE WHEN ((t / 3600 + 3) % 24) BETWEEN 8 AND 22 THEN 4 + (a * 5 + t / 3600) % 9 ELSE (a + t / 3600) % 3 END, "
                           "((t % 86400) / 600) * 0.003 * (1 + a % 4) FROM ts, seed_ap WHERE ")
                + on,
            args);
        // The session volumes of every third hour, under the hotspot server names.
        SqlArgs hourArgs{(s0 / 3600) * 3600, end};
        hourArgs.insert(hourArgs.end(), offArgs.begin(), offArgs.end());
        s.customStatement(QStringLiteral("WITH RECURSIVE ts(t) AS (SELECT ? UNION ALL SELECT t + 10800 FROM ts WHERE t + 10800 < ?) "
                                         "INSERT OR IGNORE INTO session_completions (server, friendly_name, hour_epoch, session_gb) "
                                         "SELECT name, name, t, 0.04 * (1 + a % 3) FROM ts, seed_ap WHERE ")
                              + on,
                          hourArgs);
        s.customStatement(QStringLiteral("DROP TABLE seed_ap"));
        // Distinct users per day.
        for (QDate d = QDateTime::fromSecsSinceEpoch(s0).date(); d <= today; d = d.addDays(1))
            for (int u = 0; u < 18 + d.day() % 7; ++u)
                AnalyticsDatabase::trackDailyUser(s, AnalyticsDatabase::dayText(d), QStringLiteral("card%1").arg(4000 + (u * 7 + d.day()) % 60));
        // Shops and cards.
        for (const auto& [id, name] : {std::pair{"S1", "Corner Shop"}, std::pair{"S2", "Campus Kiosk"}, std::pair{"S3", "Market Stall"}})
            s.insert(ShopsCompanion::insert(QString::fromLatin1(id), QString::fromLatin1(name)));
        // Batch and profile both follow i % 3, so B1 holds all the Gold cards and B2 and B3 the
        // Day cards; 300 cards make 100 each.
        for (int i = 1; i <= cards; ++i) {
            const QString user = QStringLiteral("%1").arg(480000 + i);
            s.insert(VouchersCompanion::insert(QStringLiteral("B%1").arg(1 + i % 3), user, QStringLiteral("hash-") + user,
                                               i % 3 == 0 ? QStringLiteral("Gold") : QStringLiteral("Day")));
        }
    }));
}

void nameSeededAccessPoints(ModemFleetService& fleet)
{
    fleet.updateAlias(QStringLiteral("hs-lobby"), QStringLiteral("Lobby"), QStringLiteral("Ground floor"), QStringLiteral("Main entrance"));
    fleet.updateAlias(QStringLiteral("hs-cafe"), QStringLiteral("Café"), QStringLiteral("Ground floor"), QStringLiteral("By the bar"));
}

std::vector<ActiveSession> seededLiveSessions(const QDateTime& now)
{
    std::vector<ActiveSession> sessions;
    const std::vector<QString> keys = AnalyticsBusiness::apKeys();
    int n = 0;
    for (int a = 0; a < 8; ++a) {
        // Gives 1, 4, 2, 5, 3, 1, 4 and 2 sessions, 22 in all, so the usernames run from 480001 to
        // 480022, which are seeded cards as long as at least 22 were asked for.
        for (int k = 0; k < 1 + (a * 3) % 5; ++k) {
            ActiveSession s;
            s.id = QStringLiteral("*%1").arg(++n, 0, 16);
            s.username = QStringLiteral("%1").arg(480000 + n);
            s.ipAddress = QStringLiteral("10.5.50.%1").arg(10 + n);
            s.macAddress = QStringLiteral("02:00:00:00:%1:%2").arg(a, 2, 10, QLatin1Char('0')).arg(k, 2, 10, QLatin1Char('0'));
            s.loginTime = now.addSecs(-3600);
            s.uptime = std::chrono::seconds(3600);
            s.bytesIn = 50'000'000LL * (k + 1);
            s.bytesOut = 5'000'000LL * (k + 1);
            s.server = keys[std::size_t(a)];
            s.profile = QStringLiteral("Day");
            sessions.push_back(std::move(s));
        }
    }
    return sessions;
}

}  // namespace kiv::test
