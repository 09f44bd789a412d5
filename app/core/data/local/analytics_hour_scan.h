#pragma once
// One pass of a report over a period: the session volumes and the snapshot figures of every
// stored access-point name and clock hour (AnalyticsHourSummary::hours), each read once in the
// order SQLite keeps them and added up by the report in memory.
//
// Grouped in SQL, a year's hours (about 440,000 for 50 access points) went through a sort per
// grouping and each was tested against the covered hours one by one; here names are normalised
// once per distinct name (by SQLite itself, so they compare as in the statements) and the covered
// hours are a hash set.

#include "core/data/local/analytics_hour_summary.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace kiv {

class DbSession;
class SqlStatement;

class AnalyticsHourScan {
public:
    // A number as SQLite keeps it: an integer stays one; NULL is absent.
    struct Number {
        bool present = false;
        bool integer = true;
        std::int64_t i = 0;
        double d = 0;
        double value() const { return integer ? double(i) : d; }
        // As SQLite compares them (an absent value gives way).
        bool greaterThan(const Number& other) const;
        // The report's integer reading of it (a real truncated toward zero).
        std::int64_t toInt() const;
    };

    // A session_completions row whose hour lies in [s0, s1).
    struct Session {
        std::int64_t hour = 0;
        int name = 0;  // reportName(name): the server without "hs-"
        double gb = 0;
    };

    // The figures of one stored name in one clock hour with snapshot rows in [s0, s1).
    struct Hour {
        std::int64_t hour = 0;
        int storedName = 0;  // storedName(…): the name as stored
        int name = 0;        // reportName(…): without "hs-"
        double volumeGb = 0;  // seeded rows' sum, else the counter's rise, else 0
        bool covered = false;  // session_completions has volume for this access point in this hour
        Number peakUsers;      // highest live_users of the rows other than seeded ones
        Number maxUsers;       // highest live_users of all rows
    };

    AnalyticsHourScan(DbSession& s, const AnalyticsHourSummary::State& state, std::int64_t s0, std::int64_t s1);
    ~AnalyticsHourScan();
    AnalyticsHourScan(const AnalyticsHourScan&) = delete;
    AnalyticsHourScan& operator=(const AnalyticsHourScan&) = delete;

    // The statements of a scan with their values: the sessions, then the hours in one or more
    // parts read in turn (for the query-plan checks).
    static std::vector<AnalyticsHourSummary::Cte> statements(const AnalyticsHourSummary::State& state, std::int64_t s0,
                                                             std::int64_t s1);

    // Every session row of the period, then every hour; the hours' covered flags need all the
    // sessions read first. Without onSession, session_completions is not read and no hour is
    // covered (a report of users needs neither).
    void run(const std::function<void(const Session&)>& onSession, const std::function<void(const Hour&)>& onHour);

    // Names as UTF-8 bytes, which sort as SQLite's binary collation does.
    const std::string& reportName(int name) const { return m_reportNames[std::size_t(name)]; }
    const std::string& storedName(int name) const { return m_stored[std::size_t(name)].text; }
    int reportNameCount() const { return int(m_reportNames.size()); }

private:
    struct Stored {
        std::string text;
        int report = 0;
        int key = 0;  // the report name in lower case: how sessions and snapshots are matched
        int next = -1;  // the name that came after this one last time
    };
    // The index of the name in `column`, given that of the row before (-1 for none).
    int intern(sqlite3_stmt* row, int column, int previous);

    DbSession& m_session;
    AnalyticsHourSummary::State m_state;
    std::int64_t m_s0;
    std::int64_t m_s1;
    std::unique_ptr<SqlStatement> m_normalise;
    std::map<std::string, int, std::less<>> m_storedIndex;
    std::vector<Stored> m_stored;
    int m_first = -1;  // the name of the first row last time
    std::map<std::string, int, std::less<>> m_reportIndex;
    std::vector<std::string> m_reportNames;
    std::map<std::string, int, std::less<>> m_keyIndex;
};

}  // namespace kiv
