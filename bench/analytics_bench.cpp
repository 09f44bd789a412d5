// The access-point reports over a year of history: 50 access points sampled every 5 minutes
// (about 5.3 million snapshot rows), a seeded row per access point every 6 hours and session
// data for one hour in three. Each report is timed (median of a few runs, database thread round
// trip included) against a full scan of the snapshot table as the baseline, and the query plan of
// each of its statements is printed with whether it uses an index.
//
// Prints: snapshots=<n> sessions=<n> fill_ms=<t>
//         baseline=full_scan ms=<t>
//         report=<name> ms=<t>
//         plan=<name> statement=<i> uses_index=<yes|no> detail=<plan lines joined by " ; ">

#include "analytics_history_fill.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/utils/dart_format.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kiv;

namespace {

constexpr int kDays = kiv::bench::kHistoryDays;
constexpr int kRuns = 3;

double ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QString fixed(double value)
{
    return DartFormat::toStringAsFixed(value, value < 10 ? 2 : 1);
}

template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

double medianMs(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(ms(timer));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void printPlan(AppDatabase& db, const QString& name, const std::vector<AnalyticsDatabase::ReportStatement>& statements)
{
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const AnalyticsDatabase::ReportStatement statement = statements[i];
        const QStringList lines = await(db.run([statement](DbSession& s) {
            QStringList details;
            SqlArgs args(statement.args.begin(), statement.args.end());
            for (const SqlRow& row : s.customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql, args))
                details << row[QStringLiteral("detail")].toText();
            return details;
        }));
        const bool indexed = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.contains(QStringLiteral("USING INDEX")) || line.contains(QStringLiteral("USING COVERING INDEX"));
        });
        std::printf("plan=%s statement=%zu uses_index=%s detail=%s\n", qPrintable(name), i, indexed ? "yes" : "no",
                    qPrintable(lines.join(QStringLiteral(" ; "))));
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // --keep <folder>: build the database there and leave it.
    QTemporaryDir temporary;
    const QStringList args = app.arguments();
    const qsizetype keep = args.indexOf(QStringLiteral("--keep"));
    const QString folder = keep > 0 && keep + 1 < args.size() ? args.at(keep + 1) : temporary.path();
    AppDatabase db(folder);
    AnalyticsDatabase analytics(db);

    const QDateTime yearStart(QDate(2024, 1, 1), QTime(0, 0));
    const QDateTime yearEnd = yearStart.addDays(kDays);
    const std::int64_t s0 = toEpochSeconds(yearStart);
    {
        QElapsedTimer timer;
        timer.start();
        kiv::bench::fillAnalyticsHistory(db, s0);
        const std::int64_t snapshots = await(db.run([](DbSession& s) {
            return s.selectValue(QStringLiteral("SELECT count(*) FROM modem_snapshots")).toInt();
        }));
        const std::int64_t sessions = await(db.run([](DbSession& s) {
            return s.selectValue(QStringLiteral("SELECT count(*) FROM session_completions")).toInt();
        }));
        std::printf("snapshots=%lld sessions=%lld fill_ms=%s\n", static_cast<long long>(snapshots),
                    static_cast<long long>(sessions), qPrintable(fixed(ms(timer))));
    }

    std::printf("baseline=full_scan ms=%s\n", qPrintable(fixed(medianMs([&] {
                    await(db.run([](DbSession& s) {
                        return s.selectValue(QStringLiteral("SELECT count(*) FROM modem_snapshots WHERE total_gb >= 0")).toInt();
                    }));
                }))));
    std::fflush(stdout);

    const QDateTime lastDay = yearEnd.addDays(-1);
    const QDateTime lastMonth = yearEnd.addDays(-30);
    struct Period {
        const char* name;
        QDateTime from;
    };
    for (const Period& p : {Period{"day", lastDay}, Period{"month", lastMonth}, Period{"year", yearStart}}) {
        const QString name = QStringLiteral("getApPeriodSummary.") + QString::fromLatin1(p.name);
        std::size_t accessPoints = 0;
        const double t = medianMs([&] { accessPoints = await(analytics.getApPeriodSummary(p.from, yearEnd)).size(); });
        std::printf("report=%s ms=%s access_points=%zu\n", qPrintable(name), qPrintable(fixed(t)), accessPoints);
        printPlan(db, name, AnalyticsDatabase::apPeriodSummaryStatements(toEpochSeconds(p.from), toEpochSeconds(yearEnd)));
    }

    struct Series {
        const char* name;
        QDateTime from;
        int buckets;
        bool dataMode;
    };
    for (const Series& series : {Series{"year_by_day.data", yearStart, kDays, true},
                                 Series{"year_by_day.users", yearStart, kDays, false},
                                 Series{"day_by_hour.data", lastDay, 24, true},
                                 Series{"day_by_hour.users", lastDay, 24, false}}) {
        const QString name = QStringLiteral("getFleetSnapshotBuckets.") + QString::fromLatin1(series.name);
        const FleetBucketsRequest request{.bucketCount = series.buckets,
                                          .flags = std::vector<bool>(std::size_t(series.buckets), false),
                                          .start = series.from,
                                          .dataMode = series.dataMode,
                                          .end = yearEnd};
        const double t = medianMs([&] { await(analytics.getFleetSnapshotBuckets(request)); });
        std::printf("report=%s ms=%s\n", qPrintable(name), qPrintable(fixed(t)));
        printPlan(db, name, {AnalyticsDatabase::fleetBucketsStatement(request)});
    }
    return 0;
}
