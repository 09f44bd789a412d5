/*
 * Reads a period's session rows and hourly snapshot figures through SQLite and hands them row by
 * row to two callbacks, with names replaced by small indices. run() must finish the sessions
 * before the hours, because the sessions fill the set of covered (hour, key) pairs that the hours
 * are looked up in. intern() gives a row's name its index and asks SQLite for the normalised forms
 * only the first time a name appears. The name tables only grow, so an index stays valid for the
 * life of the scan, across runs too.
 */
#include "analytics_hour_scan.h"

#include "core/data/local/db_session.h"
#include "core/data/local/sql_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace kiv {

namespace {

// What a name is in the reports (without "hs-", any case) and how it matches across the two
// tables (that in lower case), exactly as the statements over the rows compute them.
constexpr const char* kNormaliseSql =
    "SELECT CASE WHEN ?1 LIKE 'hs-%' THEN SUBSTR(?1, 4) ELSE ?1 END, LOWER(CASE WHEN ?1 LIKE 'hs-%' THEN SUBSTR(?1, "
    "4) ELSE ?1 END)";

AnalyticsHourScan::Number numberOf(sqlite3_stmt* row, int column)
{
    AnalyticsHourScan::Number n;
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL:
        return n;
    case SQLITE_INTEGER:
        n.i = sqlite3_column_int64(row, column);
        break;
    // Reals land here, and so would text or a blob, which SQLite converts to a double.
    default:
        n.integer = false;
        n.d = sqlite3_column_double(row, column);
        break;
    }
    n.present = true;
    return n;
}

std::string_view textOf(sqlite3_stmt* row, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    // The text must be fetched before its length, since the fetch may convert the value. The view
    // points into SQLite's buffer and lasts only until the statement steps or is reset.
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(row, column))) : std::string_view();
}

// A new text gets the map's size before insertion, so indices run 0, 1, 2 and match the positions
// in `list`, provided nothing else appends to that list.
int indexIn(std::map<std::string, int, std::less<>>& index, std::vector<std::string>* list, std::string_view text)
{
    auto found = index.find(text);
    if (found == index.end()) {
        found = index.emplace(std::string(text), int(index.size())).first;
        if (list)
            list->push_back(found->first);
    }
    return found->second;
}

struct HourKeyHash {
    std::size_t operator()(const std::pair<std::int64_t, int>& k) const noexcept
    {
        // Hour 3600 with key 2 gives 3600 * 1000003 + 2 = 3600010802, so the keys of one hour get
        // neighbouring values. Present-day epochs give products near 1.8e15, well inside 64 bits.
        return std::hash<std::int64_t>()(k.first * 1'000'003 + k.second);
    }
};

}  // namespace

bool AnalyticsHourScan::Number::greaterThan(const Number& other) const
{
    // Testing `other` first makes two absent values compare as not greater.
    if (!other.present)
        return present;
    if (!present)
        return false;
    if (integer && other.integer)
        return i > other.i;
    return value() > other.value();
}

std::int64_t AnalyticsHourScan::Number::toInt() const
{
    if (!present)
        return 0;
    return integer ? i : SqlValue(d).toInt();
}

AnalyticsHourScan::AnalyticsHourScan(DbSession& s, const AnalyticsHourSummary::State& state, std::int64_t s0,
                                     std::int64_t s1)
    : m_session(s),
      m_state(state),
      m_s0(s0),
      m_s1(s1),
      m_normalise(std::make_unique<SqlStatement>(s.handle(), QString::fromLatin1(kNormaliseSql)))
{
}

// Defined here because the unique_ptr needs the complete SqlStatement, which the header only
// declares.
AnalyticsHourScan::~AnalyticsHourScan() = default;

std::vector<AnalyticsHourSummary::Cte> AnalyticsHourScan::statements(const AnalyticsHourSummary::State& state,
                                                                     std::int64_t s0, std::int64_t s1)
{
    // The sessions of [s0, s1) and those that cover an hour of the period: these are counted from
    // the clock hours of s0 and s1, both included, as the statements over the rows count them.
    const std::int64_t hourOfS0 = (s0 / 3600) * 3600;
    const std::int64_t hourOfS1 = (s1 / 3600) * 3600;
    // The first two values decide column 3 (in the period), the next two column 4 (covers), the
    // last two the range read. With s0 = 5000 and s1 = 9000 the range is 3600 to 8999: a row at
    // 3600 can cover an hour but is not in the period.
    AnalyticsHourSummary::Cte sessions{
        QStringLiteral("SELECT hour_epoch, server, session_gb, hour_epoch >= ? AND hour_epoch < ?, session_gb > 0 AND "
                       "hour_epoch >= (? / 3600) * 3600 AND hour_epoch <= (? / 3600) * 3600 FROM session_completions "
                       "WHERE hour_epoch >= ? AND hour_epoch <= ?"),
        {s0, s1, s0, s1, std::min(s0, hourOfS0), std::max(s1 - 1, hourOfS1)}};
    std::vector<AnalyticsHourSummary::Cte> out{sessions};
    for (const AnalyticsHourSummary::Cte& hours : AnalyticsHourSummary::hoursInParts(state, s0, s1))
        out.push_back({QStringLiteral("WITH ") + hours.sql +
                           QStringLiteral(" SELECT hour_epoch, interface_name, CASE WHEN seed_count > 0 THEN seed_gb WHEN "
                                          "max_gb > min_gb THEN max_gb - min_gb ELSE 0 END, peak_users, max_users FROM hours"),
                       hours.args});
    return out;
}

// Tries the name that followed `previous` last time, which costs one string comparison, then the
// map, and only then normalises. A wrong guess is harmless: the link is corrected.
int AnalyticsHourScan::intern(sqlite3_stmt* row, int column, int previous)
{
    const std::string_view text = textOf(row, column);
    // Rows come in key order, so the names of one hour follow each other as in the hour before.
    int& next = previous >= 0 ? m_stored[std::size_t(previous)].next : m_first;
    if (next >= 0 && m_stored[std::size_t(next)].text == text)
        return next;
    if (const auto found = m_storedIndex.find(text); found != m_storedIndex.end())
        return next = found->second;
    StatementUse normalise(*m_normalise);
    normalise->bindText(1, QString::fromUtf8(text.data(), qsizetype(text.size())));
    normalise->step();
    // "HS-Lobby" is reported as "Lobby" and matched as "lobby"; a stored "lobby" keeps its own
    // report name but shares that key.
    Stored stored{std::string(text), indexIn(m_reportIndex, &m_reportNames, textOf(normalise->handle(), 0)),
                  indexIn(m_keyIndex, nullptr, textOf(normalise->handle(), 1))};
    const int index = int(m_stored.size());
    // The map takes its copy of the text before `stored` is moved from.
    m_storedIndex.emplace(stored.text, index);
    m_stored.push_back(std::move(stored));
    // (m_stored has grown: `next` may refer to its old storage)
    (previous >= 0 ? m_stored[std::size_t(previous)].next : m_first) = index;
    return index;
}

void AnalyticsHourScan::run(const std::function<void(const Session&)>& onSession,
                            const std::function<void(const Hour&)>& onHour)
{
    const std::vector<AnalyticsHourSummary::Cte> sql = statements(m_state, m_s0, m_s1);
    std::unordered_set<std::pair<std::int64_t, int>, HourKeyHash> covered;
    if (onSession) {
        SqlStatement sessions(m_session.handle(), sql[0].sql);
        sessions.bindAll(sql[0].args);
        int previous = -1;
        while (sessions.step()) {
            sqlite3_stmt* r = sessions.handle();
            const bool inPeriod = sqlite3_column_int(r, 3) != 0;
            const bool covers = sqlite3_column_int(r, 4) != 0;
            // Skipped before intern(), so such a row adds no name to the tables.
            if (!inPeriod && !covers)
                continue;
            const std::int64_t hour = sqlite3_column_int64(r, 0);
            previous = intern(r, 1, previous);
            const Stored& server = m_stored[std::size_t(previous)];
            if (covers)
                covered.emplace(hour, server.key);
            if (inPeriod)
                onSession({hour, server.report, sqlite3_column_double(r, 2)});
        }
    }
    // One Hour is reused for all rows, so a callback that keeps figures must copy them. Unlike
    // onSession, onHour must be set.
    Hour h;
    h.storedName = -1;
    for (std::size_t part = 1; part < sql.size(); ++part) {
        SqlStatement hours(m_session.handle(), sql[part].sql);
        hours.bindAll(sql[part].args);
        while (hours.step()) {
            sqlite3_stmt* r = hours.handle();
            h.hour = sqlite3_column_int64(r, 0);
            h.storedName = intern(r, 1, h.storedName);
            // This reference holds only until the next intern(), which may grow m_stored.
            const Stored& name = m_stored[std::size_t(h.storedName)];
            h.name = name.report;
            h.volumeGb = sqlite3_column_double(r, 2);
            h.covered = !covered.empty() && covered.count({h.hour, name.key}) > 0;
            h.peakUsers = numberOf(r, 3);
            h.maxUsers = numberOf(r, 4);
            onHour(h);
        }
    }
}

}  // namespace kiv
