#pragma once
// The usage history of the access points: four tables outside the mapped schema, created with
// raw SQL the first time something needs them in a process (modem_snapshots, session_completions,
// daily_unique_users, ap_mac_registry), their writers, the reports of the network analytics
// screens, and the access-point display names kept as one system_settings row.
//
// Instants are stored as whole seconds since the epoch; data volumes are gigabytes of 2^30 bytes;
// a day is the local date text "yyyy-MM-dd". Report names drop a leading "hs-" (any case).
//
// The members may be called on a temporary AnalyticsDatabase(db): the work holds the database,
// not this object. Raw writes announce nothing to watched queries; the display-name writes do.

#include "core/data/local/analytics_hour_summary.h"
#include "core/utils/ordered_map.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

class AppDatabase;
class DbSession;

// One access point's data volume of one hour.
struct SessionHourEntry {
    QString server;        // the access-point key (hotspot server or interface name)
    QString friendlyName;  // display name
    std::int64_t hourEpoch = 0;  // first second of the hour
    double deltaGb = 0.0;
};

// One access point's figures for a period.
struct ApPeriodRow {
    double totalGb = 0.0;
    std::int64_t peakUsers = 0;  // highest live_users of its live and backfilled rows
    bool operator==(const ApPeriodRow&) const = default;
};

// Access-point name → figures, in the order the names were first met.
using ApPeriodSummary = OrderedMap<QString, ApPeriodRow>;

// The per-AP summary and the fleet's volume of one period, read together.
struct ApPeriodFigures {
    ApPeriodSummary summary;
    double totalGb = 0.0;
    bool operator==(const ApPeriodFigures&) const = default;
};

// A series of buckets over a period: equal widths, or calendar buckets given by count + 1
// boundaries (any other number of boundaries is ignored).
struct FleetBucketsRequest {
    std::optional<std::vector<QDateTime>> boundaries;
    int bucketCount = 0;
    std::vector<bool> flags;  // returned with the buckets that have a row set to true
    QDateTime start;
    bool dataMode = true;  // gigabytes; otherwise peak users
    QDateTime end;
};

struct FleetBuckets {
    std::vector<double> values;  // one per bucket
    std::vector<bool> flags;     // the request's flags, marked
    bool operator==(const FleetBuckets&) const = default;
};

class AnalyticsDatabase {
public:
    static constexpr const char* activeSeedZone = "ActiveSeed";
    static constexpr const char* backfillZone = "Backfill";
    static constexpr std::int64_t backfillSecondRowOffset = 1740;
    static constexpr const char* apAliasesKey = "ap_aliases_json";

    explicit AnalyticsDatabase(AppDatabase& db) : m_db(db) {}
    AppDatabase& database() const { return m_db; }

    // ---- lazy creation (once per process, again after a failure) ----
    QCoro::Task<void> createApMacRegistryIfNeeded();
    QCoro::Task<void> createSessionCompletionsTable();
    QCoro::Task<void> ensureDailyUsersTable();
    QCoro::Task<void> createSnapshotTableIfNeeded();
    // All four, in the order LAN sync wants them.
    QCoro::Task<void> createAllTables();

    // ---- snapshots ----
    // A live sample; the two gigabyte counters are stored as their sum.
    QCoro::Task<void> insertModemSnapshot(QString apKey, QString displayName, QString zone, std::int64_t liveUsers,
                                          double rxGb, double txGb, QDateTime sampleTime);
    // The seeded row of one hour (replacing an earlier one): delete, then insert, not atomic.
    QCoro::Task<void> upsertActiveSeederSnapshot(QString apKey, QString displayName, std::int64_t sessions,
                                                 double rxGb, double txGb, QDateTime hourStart);
    // A backfilled row, unless one exists at that second or a live row exists in the hour; true
    // when it was written.
    QCoro::Task<bool> insertBackfillSnapshotIfMissing(QString apKey, QString displayName, QDateTime hourStart,
                                                      QDateTime snapshotTime, std::int64_t liveUsers, double gb);
    // live_users of the two backfilled rows of the hour: raised only / set.
    QCoro::Task<void> raiseBackfillLiveUsers(QString apKey, QDateTime hourStart, std::int64_t liveUsers);
    QCoro::Task<void> updateBackfillLiveUsers(QString apKey, QDateTime hourStart, std::int64_t liveUsers);
    // Deletes the rows before the cut-off (a row at the cut-off stays); answers how many.
    QCoro::Task<int> pruneOldSnapshots(QDateTime cutOff);

    // ---- users and hourly volumes ----
    QCoro::Task<void> trackDailyUser(QString date, QString username);
    // One transaction; entries of 0 GB or less are skipped; an empty list does nothing at all.
    QCoro::Task<void> batchAddSessionHourlyGb(std::vector<SessionHourEntry> entries);
    QCoro::Task<void> batchAddSessionHourlyGbReplace(std::vector<SessionHourEntry> entries);

    // ---- the same writers on the database thread, to compose inside one transaction ----
    // The tables must exist (create them first with the members above). Times are seconds since
    // the epoch. The batch writers run in a savepoint of the caller's transaction.
    static bool insertBackfillSnapshotIfMissing(DbSession& s, const QString& apKey, const QString& displayName,
                                                std::int64_t hourStart, std::int64_t snapshotAt,
                                                std::int64_t liveUsers, double gb);
    static void raiseBackfillLiveUsers(DbSession& s, const QString& apKey, std::int64_t hourStart,
                                       std::int64_t liveUsers);
    static void updateBackfillLiveUsers(DbSession& s, const QString& apKey, std::int64_t hourStart,
                                        std::int64_t liveUsers);
    static void trackDailyUser(DbSession& s, const QString& date, const QString& username);
    static void batchAddSessionHourlyGb(DbSession& s, const std::vector<SessionHourEntry>& entries);
    static void batchAddSessionHourlyGbReplace(DbSession& s, const std::vector<SessionHourEntry>& entries);

    // ---- MAC registry ----
    // One transaction; entries with an empty name or address are skipped.
    QCoro::Task<void> upsertApMacs(OrderedMap<QString, QString> macsByInterface);
    QCoro::Task<OrderedMap<QString, QString>> loadApMacRegistry();

    // ---- display names (the system_settings row "ap_aliases_json") ----
    QCoro::Task<std::optional<QString>> loadApAliasesJson();
    QCoro::Task<void> saveApAliases(QString json);
    QCoro::Task<void> deleteApAliases();

    // ---- reports (start inclusive, end exclusive) ----
    QCoro::Task<ApPeriodSummary> getApPeriodSummary(QDateTime start, QDateTime end);
    QCoro::Task<double> getFleetTotalDataGb(QDateTime start, QDateTime end);
    // Both of the above in one pass over the period where its hours from the start are clock
    // hours (a year of history is read once instead of twice); the same figures either way.
    QCoro::Task<ApPeriodFigures> getPeriodFigures(QDateTime start, QDateTime end);
    // Distinct users of the days from start's date to end's date, both included.
    QCoro::Task<std::int64_t> countDistinctUsersInPeriod(QDateTime start, QDateTime end);
    QCoro::Task<FleetBuckets> getFleetSnapshotBuckets(FleetBucketsRequest request);

    // The day text of an instant in its own time zone ("2025-03-07").
    static QString dayText(const QDateTime& instant);
    static QString dayText(const QDate& date);

    // The statements of the reports with their values, for the query-plan checks. Given the hour
    // summary's state, where the period allows, those of the pass over its hours and the session
    // volumes (AnalyticsHourScan: sessions first); otherwise those that read every row.
    struct ReportStatement {
        QString sql;
        SqlArgs args;
    };
    using SummaryState = AnalyticsHourSummary::State;
    static std::vector<ReportStatement> apPeriodSummaryStatements(std::int64_t s0, std::int64_t s1,
                                                                  const SummaryState* state = nullptr);
    static std::vector<ReportStatement> fleetTotalStatements(std::int64_t s0, std::int64_t s1,
                                                             const SummaryState* state = nullptr);
    static std::vector<ReportStatement> fleetBucketsStatements(const FleetBucketsRequest& request,
                                                               const SummaryState* state = nullptr);

private:
    AppDatabase& m_db;
};

}  // namespace kiv
