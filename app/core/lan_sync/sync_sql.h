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

    // Whether a JSON value can be stored in a column: null, a boolean (0 or 1), an integer of
    // 64 bits, a real or a text.
    static bool isStorable(const Json& value);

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

// The column names of the tables that one snapshot or delta names, read once per run, and the
// checks that refuse a row with a foreign column or a value that cannot be stored.
class SyncColumnCache {
public:
    using Json = nlohmann::ordered_json;

    explicit SyncColumnCache(DbSession& s) : m_session(s) {}

    const std::set<std::string>& columnsOf(const std::string& table);
    // "Sync rejected: unknown column \"c\" for table t".
    void requireKnownColumn(const std::string& table, const std::string& column);
    // "Sync rejected: bad value for column \"c\" of table t".
    static void requireStorable(const std::string& table, const std::string& column, const Json& value);
    // Every member of the object: a column of the table with a storable value (`skipId` leaves
    // out "id", which the apply drops).
    void requireRow(const std::string& table, const Json& row, bool skipId = false);

private:
    DbSession& m_session;
    std::map<std::string, std::set<std::string>> m_columns;
};

}  // namespace kiv
