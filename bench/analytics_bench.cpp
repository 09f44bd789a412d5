// The access-point reports over a year of history: 50 access points sampled every 5 minutes
// (about 5.3 million snapshot rows), a seeded row per access point every 6 hours and session
// data for one hour in three. Each report is timed (median of a few runs, round trip included)
// against a full scan of the snapshot table measured in the same run; the year reports are also
// timed once through the statements that read every row (the figures before the hour summary).
// While the year reports run, sales and inventory refreshes are issued one after the other and
// the longest is kept. The bulk insert is measured on a sample of 30 days with and without the
// hour summary's tables and triggers.
//
// Prints: snapshots=<n> sessions=<n> fill_ms=<t> summary_rebuild_ms=<t>
//         fill_sample_ms=<t> fill_sample_plain_ms=<t> fill_ratio=<r>
//         baseline=full_scan ms=<t>
//         report=<name> ms=<t> scan_ms=<t> ratio=<t/scan>
//         report=<name>.rows ms=<t> scan_ms=<t> ratio=<t/scan>
//         plan=<name> statement=<i> uses_index=<yes|no> detail=<plan lines joined by " ; ">
//         write_wait_ms=<longest sale or refresh issued during the year reports> write_median_ms=<t> writes=<n>

#include "analytics_history_fill.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/data/local/vouchers_database.h"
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

// A year here is 365 days; counted from the leap year's 1 January 2024 it ends at 31 December,
// 00:00.
constexpr int kDays = kiv::bench::kHistoryDays;
// Used for the repeats of one measurement, the alternated sample fills and the rounds of the year
// view. An odd number gives the sorted times a true middle.
constexpr int kRuns = 3;

double ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Two decimals below 10 and one from there on, so short times keep their detail: 3.456 prints as
// 3.46, 123.45 with a single decimal.
QString fixed(double value)
{
    return DartFormat::toStringAsFixed(value, value < 10 ? 2 : 1);
}

// Blocks the caller until the task ends, but keeps the event loop turning meanwhile, so other
// coroutines waiting on this thread can move on. writesDuring depends on that; a QCoreApplication
// must exist first.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// `run` has to finish its work before it returns, which is why the callers wrap their tasks in
// await; a task merely started would be timed as almost nothing.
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
    // With three runs this is index 1, so one slow first run on a cold cache does not set the
    // figure.
    return times[times.size() / 2];
}

// Asks SQLite for the plan of each statement without running it. The statements must be built from
// the same period or request as the timed report, or the plan shown belongs to another query.
void printPlan(AppDatabase& db, const QString& name, const std::vector<AnalyticsDatabase::ReportStatement>& statements)
{
    for (std::size_t i = 0; i < statements.size(); ++i) {
        // The copy is captured by value, so the database job holds no reference into the vector.
        const AnalyticsDatabase::ReportStatement statement = statements[i];
        const QStringList lines = await(db.run([statement](DbSession& s) {
            QStringList details;
            for (const SqlRow& row : s.customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql, statement.args))
                details << row[QStringLiteral("detail")].toText();
            return details;
        }));
        // One matching line is enough for "yes", even if another step of the same statement scans
        // a table. A search by INTEGER PRIMARY KEY alone matches neither text and prints "no"; the
        // detail field shows which case it is.
        const bool indexed = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.contains(QStringLiteral("USING INDEX")) || line.contains(QStringLiteral("USING COVERING INDEX"));
        });
        std::printf("plan=%s statement=%zu uses_index=%s detail=%s\n", qPrintable(name), i, indexed ? "yes" : "no",
                    qPrintable(lines.join(QStringLiteral(" ; "))));
    }
    std::fflush(stdout);
}


// Thirty days make 30 * 288 * 50 = 432,000 sampled rows and 6,000 seeded ones. Creating the tables
// is inside the measured time; closing the database is not, as the result is computed before `db`
// is destroyed. Each call needs a folder of its own, or it would add to an earlier fill.
double fillMs(const QString& folder, std::int64_t s0, bool withHourSummary)
{
    AppDatabase db(folder);
    QElapsedTimer timer;
    timer.start();
    kiv::bench::fillAnalyticsHistory(db, s0, 30, withHourSummary);
    return ms(timer);
}

// A ratio below 1 means the report beats one pass over the table: 50 ms against a scan of 200 ms
// prints 0.25.
void printReport(const QString& name, double t, double scan)
{
    std::printf("report=%s ms=%s scan_ms=%s ratio=%s\n", qPrintable(name), qPrintable(fixed(t)), qPrintable(fixed(scan)),
                qPrintable(DartFormat::toStringAsFixed(t / scan, 2)));
    std::fflush(stdout);
}

// Runs `report` while sales and inventory refreshes are issued one after the other; adds how long
// each took to `times`.
void writesDuring(AppDatabase& db, QCoro::Task<void> report, int& nextCard, std::vector<double>& times)
{
    // A plain bool is enough: the report resumes on this thread, from the event loop that the
    // awaits below keep turning.
    bool done = false;
    auto watched = [&]() -> QCoro::Task<void> {
        co_await std::move(report);
        done = true;
    };
    // The task starts at this call and runs to its first suspension. A report that never suspends
    // has already set `done`, and then no write is issued.
    QCoro::Task<void> running = watched();
    while (!done) {
        QElapsedTimer timer;
        timer.start();
        // The counter belongs to the caller and runs on across rounds, so no card is sold twice
        // and no transaction id repeats. It must stay within the 20,000 cards that main inserts.
        const int card = nextCard++;
        await(FinanceDatabase(db).atomicSaleRecord({.transactionId = QStringLiteral("T%1").arg(card),
                                                    .shopId = QStringLiteral("S1"),
                                                    .shopName = QStringLiteral("Shop One"),
                                                    .totalAmount = 10.0,
                                                    .amountReceived = 10.0,
                                                    .date = QDateTime::currentDateTime(),
                                                    .metadata = QStringLiteral("{}"),
                                                    .voucherIds = {card}}));
        times.push_back(ms(timer));
        timer.restart();
        await(VouchersDatabase(db).getInventoryAggregates());
        times.push_back(ms(timer));
    }
    // `watched` refers to locals of this function, so its coroutine has to be finished before they
    // go. The loop also completes the pair it is in, so the last refresh may end after the report
    // has.
    await(std::move(running));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // --keep <folder>: build the database there and leave it.
    QTemporaryDir temporary;
    const QStringList args = app.arguments();
    // Index 0 is the program itself. Without the option, or with no folder after it, the temporary
    // folder is used and removed at exit.
    const qsizetype keep = args.indexOf(QStringLiteral("--keep"));
    const QString folder = keep > 0 && keep + 1 < args.size() ? args.at(keep + 1) : temporary.path();

    const QDateTime yearStart(QDate(2024, 1, 1), QTime(0, 0));
    const QDateTime yearEnd = yearStart.addDays(kDays);
    const std::int64_t s0 = toEpochSeconds(yearStart);
    {
        QTemporaryDir a;
        QTemporaryDir b;
        // Alternated, three of each, on fresh folders: the median of each.
        std::vector<double> plainRuns;
        std::vector<double> summaryRuns;
        // Taking turns spreads a slow drift of the machine, such as a filling disk cache, over
        // both variants instead of charging it to one.
        for (int i = 0; i < kRuns; ++i) {
            plainRuns.push_back(fillMs(a.filePath(QStringLiteral("plain%1").arg(i)), s0, false));
            summaryRuns.push_back(fillMs(b.filePath(QStringLiteral("summary%1").arg(i)), s0, true));
        }
        const double plain = kiv::bench::median(plainRuns);
        const double withSummary = kiv::bench::median(summaryRuns);
        std::printf("fill_sample_ms=%s fill_sample_plain_ms=%s fill_ratio=%s\n", qPrintable(fixed(withSummary)),
                    qPrintable(fixed(plain)), qPrintable(DartFormat::toStringAsFixed(withSummary / plain, 3)));
        std::fflush(stdout);
    }

    // Declared after `temporary`, so it is destroyed first and the files are closed before their
    // folder is removed.
    AppDatabase db(folder);
    AnalyticsDatabase analytics(db);
    {
        QElapsedTimer timer;
        timer.start();
        kiv::bench::fillAnalyticsHistory(db, s0);
        const double fill = ms(timer);
        timer.restart();
        // Must come before the state is read and the reports are timed, as both rely on the filled
        // summary. In an empty folder the fill leaves 5,256,000 sampled plus 73,000 seeded
        // snapshots and 146,000 session rows.
        await(AnalyticsHourSummary::bringUpToDate(&db));
        const double rebuild = ms(timer);
        const std::int64_t snapshots = await(db.run([](DbSession& s) {
            return s.selectValue(QStringLiteral("SELECT count(*) FROM modem_snapshots")).toInt();
        }));
        const std::int64_t sessions = await(db.run([](DbSession& s) {
            return s.selectValue(QStringLiteral("SELECT count(*) FROM session_completions")).toInt();
        }));
        std::printf("snapshots=%lld sessions=%lld fill_ms=%s summary_rebuild_ms=%s\n", static_cast<long long>(snapshots),
                    static_cast<long long>(sessions), qPrintable(fixed(fill)), qPrintable(fixed(rebuild)));
    }
    // A shop and cards for the sales issued during the year reports.
    await(db.transaction([](DbSession& s) {
        s.insert(ShopsCompanion::insert(QStringLiteral("S1"), QStringLiteral("Shop One")));
        for (int i = 1; i <= 20000; ++i) {
            const QString name = QStringLiteral("C%1").arg(i);
            s.insert(VouchersCompanion::insert(QStringLiteral("B1"), name, QStringLiteral("hash-") + name,
                                               QStringLiteral("Gold")));
        }
    }));

    // SQLite may answer a bare count(*) from a narrower index. The condition on total_gb holds for
    // every filled row, but makes the query look at the value in each one.
    const double scan = medianMs([&] {
        await(db.run([](DbSession& s) {
            return s.selectValue(QStringLiteral("SELECT count(*) FROM modem_snapshots WHERE total_gb >= 0")).toInt();
        }));
    });
    std::printf("baseline=full_scan ms=%s\n", qPrintable(fixed(scan)));
    std::fflush(stdout);
    // Handed to the statement builders below, so that the printed plans are for the statements
    // that use the hour summary.
    const AnalyticsHourSummary::State state =
        await(db.run([](DbSession& s) { return AnalyticsHourSummary::state(s); }));

    // The last sample is at 23:55 on 30 December, so this day is a full one with 288 samples per
    // access point; the month starts on 1 December.
    const QDateTime lastDay = yearEnd.addDays(-1);
    const QDateTime lastMonth = yearEnd.addDays(-30);
    struct Period {
        const char* name;
        QDateTime from;
    };
    for (const Period& p : {Period{"day", lastDay}, Period{"month", lastMonth}, Period{"year", yearStart}}) {
        const QString name = QStringLiteral("getApPeriodSummary.") + QString::fromLatin1(p.name);
        printReport(name, medianMs([&] { await(analytics.getApPeriodSummary(p.from, yearEnd)); }), scan);
        printPlan(db, name,
                  AnalyticsDatabase::apPeriodSummaryStatements(toEpochSeconds(p.from), toEpochSeconds(yearEnd), &state));
        const QString total = QStringLiteral("getFleetTotalDataGb.") + QString::fromLatin1(p.name);
        printReport(total, medianMs([&] { await(analytics.getFleetTotalDataGb(p.from, yearEnd)); }), scan);
        const QString users = QStringLiteral("countDistinctUsersInPeriod.") + QString::fromLatin1(p.name);
        printReport(users, medianMs([&] { await(analytics.countDistinctUsersInPeriod(p.from, yearEnd)); }), scan);
    }

    struct Series {
        const char* name;
        QDateTime from;
        int buckets;
        bool dataMode;
        bool months;
    };
    std::vector<FleetBucketsRequest> yearRequests;
    for (const Series& series : {Series{"year_by_day.data", yearStart, kDays, true, false},
                                 Series{"year_by_day.users", yearStart, kDays, false, false},
                                 Series{"year_by_month.data", yearStart, 12, true, true},
                                 Series{"year_by_month.users", yearStart, 12, false, true},
                                 Series{"month_by_week.data", lastMonth, 4, true, false},
                                 Series{"day_by_hour.data", lastDay, 24, true, false},
                                 Series{"day_by_hour.users", lastDay, 24, false, false}}) {
        const QString name = QStringLiteral("getFleetSnapshotBuckets.") + QString::fromLatin1(series.name);
        FleetBucketsRequest request{.bucketCount = series.buckets,
                                    .flags = std::vector<bool>(std::size_t(series.buckets), false),
                                    .start = series.from,
                                    .dataMode = series.dataMode,
                                    .end = yearEnd};
        if (series.months) {
            request.boundaries.emplace();
            // Twelve buckets need thirteen boundaries, the first and last being the outer edges.
            // The end moves to 1 January 2025 to match, a day past `yearEnd`.
            for (int m = 0; m <= 12; ++m)
                request.boundaries->push_back(yearStart.addMonths(m));
            request.end = yearStart.addMonths(12);
        }
        // Picks the four year series in list order. The first must stay year_by_day.data, because
        // the row-reading run further down takes front() under that name.
        if (series.from == yearStart)
            yearRequests.push_back(request);
        printReport(name, medianMs([&] { await(analytics.getFleetSnapshotBuckets(request)); }), scan);
        printPlan(db, name, AnalyticsDatabase::fleetBucketsStatements(request, &state));
    }

    // Before: the statements that read every row, once each.
    const auto timeRows = [&](const QString& name, const std::vector<AnalyticsDatabase::ReportStatement>& statements) {
        // Adds up all statements of one report in a single pass, fetching their full results. The
        // callers leave out the state argument, which selects the statements without the summary.
        QElapsedTimer timer;
        timer.start();
        for (const AnalyticsDatabase::ReportStatement& statement : statements)
            await(db.run([statement](DbSession& s) { return s.customSelect(statement.sql, statement.args).size(); }));
        printReport(name + QStringLiteral(".rows"), ms(timer), scan);
    };
    timeRows(QStringLiteral("getApPeriodSummary.year"),
             AnalyticsDatabase::apPeriodSummaryStatements(toEpochSeconds(yearStart), toEpochSeconds(yearEnd)));
    timeRows(QStringLiteral("getFleetSnapshotBuckets.year_by_day.data"),
             AnalyticsDatabase::fleetBucketsStatements(yearRequests.front()));

    // Sales and refreshes while the dashboard's year view runs its reports together.
    int nextCard = 1;
    std::vector<double> times;
    for (int round = 0; round < kRuns; ++round) {
        // Awaits the reports in turn, so one is in progress at a time while the writes compete
        // with it. The lambda outlives its coroutine because writesDuring returns only when that
        // has ended.
        auto yearView = [&]() -> QCoro::Task<void> {
            co_await analytics.getApPeriodSummary(yearStart, yearEnd);
            co_await analytics.getFleetTotalDataGb(yearStart, yearEnd);
            co_await analytics.countDistinctUsersInPeriod(yearStart, yearEnd);
            for (const FleetBucketsRequest& request : yearRequests)
                co_await analytics.getFleetSnapshotBuckets(request);
        };
        writesDuring(db, yearView(), nextCard, times);
    }
    // The maximum of an empty list cannot be dereferenced; a single 0 stands in when no write was
    // issued. Otherwise `times` holds two entries per turn, a sale and a refresh, and `writes`
    // counts both.
    if (times.empty())
        times.push_back(0);
    std::printf("write_wait_ms=%s write_median_ms=%s writes=%zu\n",
                qPrintable(fixed(*std::max_element(times.begin(), times.end()))),
                qPrintable(fixed(kiv::bench::median(times))), times.size());
    return 0;
}
