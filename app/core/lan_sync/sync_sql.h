#pragma once
// SQL of the sync engine, on the database thread: rows of the synced tables read straight into
// JSON objects with their SQLite types (INTEGER, REAL, TEXT, NULL), JSON values bound as they
// come, and the checks that keep names and values from outside out of the SQL text. Table names
// only ever come from the fixed list; column names are checked against the table, then quoted.

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kiv {

class DbSession;

class SyncSql {
public:
    using Json = nlohmann::ordered_json;

    // Runs a select and hands over each row as an object of its columns in result order.
    static void forEachRow(DbSession& s, const std::string& sql, const std::vector<Json>& args,
                           const std::function<void(Json&&)>& fn);
    // Runs a select and appends its rows as a JSON array, in the bytes CompactJsonWriter writes for
    // the rows forEachRow hands over, without building them as values in between.
    static void appendRowsText(DbSession& s, const std::string& sql, std::string& out);
    static std::vector<Json> selectRows(DbSession& s, const std::string& sql, const std::vector<Json>& args = {});
    // The first column of the first row, null when there is none.
    static Json selectValue(DbSession& s, const std::string& sql, const std::vector<Json>& args = {});
    // One statement bound to the values in order; answers the rows it changed.
    static int execute(DbSession& s, const std::string& sql, const std::vector<const Json*>& values);
    static int execute(DbSession& s, const std::string& sql, const std::vector<Json>& values);

    // The highest number of "?" one statement may hold.
    static int variableLimit(DbSession& s);

    // "name" with inner quotes doubled.
    static std::string quoted(std::string_view identifier);
    // `"a", "b"` and `?, ?` for a column list.
    static std::string columnList(const std::vector<std::string>& columns);
    static std::string placeholders(std::size_t count);

    // How SQLite keeps a value in a column, from the column's declared type (SQLite's own rules).
    enum class Affinity { integer, real, numeric, text, blob };
    static Affinity affinityOf(std::string_view declaredType);

    // Whether a JSON value can be stored in a column: null, a boolean (0 or 1), an integer of
    // 64 bits, a finite real or a text.
    static bool isStorable(const Json& value);
    // Whether it is kept exactly as sent in a column of that affinity: an INTEGER column takes no
    // real with a fraction or beyond 64 bits (1.5, 1e20, an integer literal past 2^64), a REAL
    // column no integer that a double cannot hold.
    static bool isStorableExactly(const Json& value, Affinity affinity);

    // Reads one job's selects as of one moment, also against a second process on the file.
    template <typename F>
    static auto readConsistently(DbSession& s, F&& body) -> decltype(body())
    {
        beginRead(s);
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                endRead(s);
            } else {
                auto result = body();
                endRead(s);
                return result;
            }
        } catch (...) {
            abandonRead(s);
            throw;
        }
    }

private:
    static void beginRead(DbSession& s);
    static void endRead(DbSession& s);
    static void abandonRead(DbSession& s);
};

// The columns of the tables that one snapshot or delta names, read once per run, and the checks
// that refuse a row with a foreign column or a value that cannot be stored.
class SyncColumnCache {
public:
    using Json = nlohmann::ordered_json;
    using Columns = std::map<std::string, SyncSql::Affinity>;

    // What a value must be: storable at all (a snapshot from the PC, whose values come out of its
    // own columns), or kept exactly by its column (a phone's delta).
    enum class ValueRule { storable, exactInColumn };

    explicit SyncColumnCache(DbSession& s, ValueRule rule = ValueRule::storable) : m_session(s), m_rule(rule) {}

    const Columns& columnsOf(const std::string& table);
    // "Sync rejected: unknown column \"c\" for table t".
    void requireKnownColumn(const std::string& table, const std::string& column);
    // "Sync rejected: bad value for column \"c\" of table t".
    void requireStorable(const std::string& table, const std::string& column, const Json& value);
    // Every member of the object: a column of the table with a storable value (`skipId` leaves
    // out "id", which the apply drops).
    void requireRow(const std::string& table, const Json& row, bool skipId = false);

private:
    DbSession& m_session;
    ValueRule m_rule;
    std::map<std::string, Columns> m_columns;
};

}  // namespace kiv
