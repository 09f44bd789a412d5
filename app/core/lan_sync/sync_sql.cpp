/*
 * Runs SQL on a session's SQLite handle and carries values between JSON and SQLite columns. Each
 * query prepares its own statement, binds arguments from index 1, steps through the rows and
 * finalizes the statement on leaving the scope, also when something throws. Rows come out as JSON
 * objects or are written directly as JSON text, which saves building the objects. The column cache
 * reads a table's definition once and checks names and values against it, so a caller can refuse a
 * bad row before binding it.
 */
#include "sync_sql.h"

#include "lan_sync_format_error.h"

#include "core/data/local/db_session.h"
#include "core/utils/compact_json_writer.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

// sqlite3_errmsg describes the latest call on the connection, so this must follow the failed call
// before anything else uses the handle.
[[noreturn]] void fail(sqlite3* db, const std::string& sql)
{
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " (" + sql.substr(0, 120) + ")");
}

// Owns one prepared statement for its whole lifetime. It cannot be copied, because two owners
// would finalize the same statement twice.
class RawStatement {
public:
    RawStatement(sqlite3* db, const std::string& sql) : m_db(db), m_sql(sql)
    {
        // Empty or comment-only SQL prepares with SQLITE_OK but yields no statement, so the
        // pointer is checked as well. Throwing here leaks nothing: a failed prepare leaves the
        // pointer null.
        if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK || !m_stmt)
            fail(db, sql);
    }
    ~RawStatement() { sqlite3_finalize(m_stmt); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    void bind(int index, const Json& value)
    {
        int rc = SQLITE_OK;
        switch (value.type()) {
        case Json::value_t::null:
            rc = sqlite3_bind_null(m_stmt, index);
            break;
        case Json::value_t::boolean:
            rc = sqlite3_bind_int64(m_stmt, index, value.get<bool>() ? 1 : 0);
            break;
        case Json::value_t::number_integer:
            rc = sqlite3_bind_int64(m_stmt, index, value.get<std::int64_t>());
            break;
        // The JSON parser stores non-negative integers as unsigned, so a parsed 5 arrives here and
        // -5 in the case above. SQLite integers are signed, and a value above the signed maximum
        // would turn negative in the cast.
        case Json::value_t::number_unsigned: {
            const auto v = value.get<std::uint64_t>();
            if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                throw std::invalid_argument("an integer beyond 64 bits cannot be stored");
            rc = sqlite3_bind_int64(m_stmt, index, std::int64_t(v));
            break;
        }
        case Json::value_t::number_float:
            rc = sqlite3_bind_double(m_stmt, index, value.get<double>());
            break;
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            // SQLITE_TRANSIENT makes SQLite copy the text, so the JSON value need not outlive this
            // call.
            rc = sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        default:
            throw std::invalid_argument("an array or object cannot be stored in a column");
        }
        if (rc != SQLITE_OK)
            fail(m_db, m_sql);
    }

    // True means a row is ready to read, false means the result is complete. Errors throw, so a
    // loop that ends normally has seen every row.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(m_db, m_sql);
    }

    Json column(int i) const
    {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return Json(std::int64_t(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT:
            return Json(sqlite3_column_double(m_stmt, i));
        case SQLITE_NULL:
            return Json();
        default: {
            // TEXT (no synced table has a BLOB column; one would travel as its bytes).
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
            // The text is fetched before its byte count, because sqlite3_column_text may convert
            // the value and the count must describe the converted form.
            return Json(std::string(text ? text : "", std::size_t(sqlite3_column_bytes(m_stmt, i))));
        }
        }
    }

    // The column's value as the JSON text of column(i).
    void appendColumnText(int i, std::string& out) const
    {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            CompactJsonWriter::appendInteger(out, sqlite3_column_int64(m_stmt, i));
            return;
        case SQLITE_FLOAT:
            CompactJsonWriter::appendReal(out, sqlite3_column_double(m_stmt, i));
            return;
        case SQLITE_NULL:
            out += "null";
            return;
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
            CompactJsonWriter::appendString(
                out, std::string_view(text ? text : "", std::size_t(sqlite3_column_bytes(m_stmt, i))));
            return;
        }
        }
    }

    int columnCount() const { return sqlite3_column_count(m_stmt); }
    std::string columnName(int i) const { return sqlite3_column_name(m_stmt, i); }

private:
    sqlite3* m_db;
    std::string m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace

void SyncSql::forEachRow(DbSession& s, const std::string& sql, const std::vector<Json>& args,
                         const std::function<void(Json&&)>& fn)
{
    RawStatement statement(s.handle(), sql);
    for (std::size_t i = 0; i < args.size(); ++i)
        statement.bind(int(i + 1), args[i]);
    std::vector<std::string> names;
    while (statement.step()) {
        // Names are read after the first step, since that step may re-prepare the statement when
        // the schema has changed. An empty result never needs them.
        if (names.empty())
            for (int i = 0; i < statement.columnCount(); ++i)
                names.push_back(statement.columnName(i));
        Json row = Json::object();
        // An ordered_json object is a vector of pairs whose own emplace searches for the key
        // first. The base class's emplace_back skips that search, so a query with two equal column
        // names would produce a duplicate key.
        auto& members = row.get_ref<Json::object_t&>();
        members.reserve(names.size());
        // Straight onto the member list: a table's column names are distinct.
        for (std::size_t i = 0; i < names.size(); ++i)
            members.Container::emplace_back(names[i], statement.column(int(i)));
        fn(std::move(row));
    }
}

// Appends one JSON array to whatever the string already holds: two rows give [{"id":1},{"id":2}],
// no rows give []. If a step throws, the part written so far stays in the string.
void SyncSql::appendRowsText(DbSession& s, const std::string& sql, std::string& out)
{
    RawStatement statement(s.handle(), sql);
    // `"name":` of each column, written once for all rows.
    std::vector<std::string> keys;
    out += '[';
    bool firstRow = true;
    while (statement.step()) {
        if (keys.empty()) {
            for (int i = 0; i < statement.columnCount(); ++i) {
                std::string key;
                CompactJsonWriter::appendString(key, statement.columnName(i));
                keys.push_back(std::move(key) + ':');
            }
        }
        out += firstRow ? "{" : ",{";
        firstRow = false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i)
                out += ',';
            out += keys[i];
            statement.appendColumnText(int(i), out);
        }
        out += '}';
    }
    out += ']';
}

std::vector<Json> SyncSql::selectRows(DbSession& s, const std::string& sql, const std::vector<Json>& args)
{
    std::vector<Json> rows;
    forEachRow(s, sql, args, [&](Json&& row) { rows.push_back(std::move(row)); });
    return rows;
}

// Gives JSON null both for no row and for a NULL in the first column, so callers cannot tell the
// two apart. Later rows are not read.
Json SyncSql::selectValue(DbSession& s, const std::string& sql, const std::vector<Json>& args)
{
    RawStatement statement(s.handle(), sql);
    for (std::size_t i = 0; i < args.size(); ++i)
        statement.bind(int(i + 1), args[i]);
    if (!statement.step() || statement.columnCount() == 0)
        return Json();
    return statement.column(0);
}

int SyncSql::execute(DbSession& s, const std::string& sql, const std::vector<const Json*>& values)
{
    RawStatement statement(s.handle(), sql);
    for (std::size_t i = 0; i < values.size(); ++i)
        statement.bind(int(i + 1), *values[i]);
    // Stepping to the end completes the statement even when it returns rows.
    while (statement.step()) {
    }
    // SQLite updates this count only for INSERT, UPDATE and DELETE. After another kind of
    // statement it still holds the count of an earlier one.
    return sqlite3_changes(s.handle());
}

int SyncSql::execute(DbSession& s, const std::string& sql, const std::vector<Json>& values)
{
    std::vector<const Json*> pointers;
    pointers.reserve(values.size());
    for (const Json& v : values)
        pointers.push_back(&v);
    return execute(s, sql, pointers);
}

int SyncSql::variableLimit(DbSession& s)
{
    // A limit of -1 reads the current value without changing it.
    return sqlite3_limit(s.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

// Doubles embedded quotes, so a"b becomes "a""b" and stays one identifier.
std::string SyncSql::quoted(std::string_view identifier)
{
    std::string out = "\"";
    for (const char c : identifier) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string SyncSql::columnList(const std::vector<std::string>& columns)
{
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            out += ", ";
        out += quoted(columns[i]);
    }
    return out;
}

std::string SyncSql::placeholders(std::size_t count)
{
    std::string out;
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i)
        out += i ? ", ?" : "?";
    return out;
}

// Follows SQLite's affinity rules, where the order of the tests matters: "FLOATING POINT" contains
// INT and is therefore integer, not real. "VARCHAR(20)" is text, and "BOOLEAN" matches nothing and
// falls to numeric.
SyncSql::Affinity SyncSql::affinityOf(std::string_view declaredType)
{
    std::string type(declaredType);
    for (char& c : type)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
    if (has("INT"))
        return Affinity::integer;
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return Affinity::text;
    if (type.empty() || has("BLOB"))
        return Affinity::blob;
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return Affinity::real;
    return Affinity::numeric;
}

bool SyncSql::isStorable(const Json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // SQLite would store NaN as NULL, and JSON has no form for infinity.
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    return value.is_null() || value.is_boolean() || value.is_number() || value.is_string();
}

bool SyncSql::isStorableExactly(const Json& value, Affinity affinity)
{
    if (!isStorable(value))
        return false;
    // The parser reads an integer literal past 64 bits as a real: an INTEGER column would keep it
    // as REAL, and every later snapshot would carry it to every phone.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (affinity == Affinity::integer && value.is_number_float()) {
        // 3.0 passes, because an INTEGER column converts it to 3 without loss; 3.5 would stay REAL
        // and is refused.
        const double v = value.get<double>();
        // -2^63 itself is also what -9223372036854775809 reads as, and SQLite keeps it as REAL.
        return v == std::trunc(v) && v > -kTwoTo63 && v < kTwoTo63;
    }
    if (affinity == Affinity::real && value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        const double d = double(v);
        // The round trip finds integers a double cannot hold: 9007199254740993 becomes
        // 9007199254740992 and is refused. The range test must come first, since the largest
        // 64-bit integer rounds up to 2^63, and casting that back is undefined.
        return d >= -kTwoTo63 && d < kTwoTo63 && std::int64_t(d) == v;
    }
    return true;
}

// Queries between this and endRead see one state of the database. DEFERRED takes no lock until the
// first of them reads.
void SyncSql::beginRead(DbSession& s)
{
    s.customStatement(QStringLiteral("BEGIN DEFERRED"));
}

void SyncSql::endRead(DbSession& s)
{
    s.customStatement(QStringLiteral("COMMIT"));
}

// For error paths: a ROLLBACK with no open transaction would itself fail, so autocommit is checked
// first, and the result of the rollback is ignored. It ends whichever transaction is open on this
// connection.
void SyncSql::abandonRead(DbSession& s)
{
    if (!sqlite3_get_autocommit(s.handle()))
        sqlite3_exec(s.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- SyncColumnCache ----

const SyncColumnCache::Columns& SyncColumnCache::columnsOf(const std::string& table)
{
    auto it = m_columns.find(table);
    if (it != m_columns.end())
        return it->second;
    Columns columns;
    SyncSql::forEachRow(m_session, "PRAGMA table_info(" + SyncSql::quoted(table) + ")", {}, [&](Json&& row) {
        if (row.contains("name") && row["name"].is_string()) {
            const Json& type = row.contains("type") ? row["type"] : Json();
            columns.emplace(row["name"].get<std::string>(),
                            SyncSql::affinityOf(type.is_string() ? type.get_ref<const std::string&>() : std::string()));
        }
    });
    // The entry is kept without a refresh, so a later schema change goes unnoticed by this cache.
    return m_columns.emplace(table, std::move(columns)).first->second;
}

void SyncColumnCache::requireKnownColumn(const std::string& table, const std::string& column)
{
    if (!columnsOf(table).count(column))
        throw LanSyncFormatError("unknown column \"" + column + "\" for table " + table);
}

// The general check applies under every rule; exactInColumn adds the one that depends on the
// column's affinity.
void SyncColumnCache::requireStorable(const std::string& table, const std::string& column, const Json& value)
{
    bool storable = SyncSql::isStorable(value);
    if (storable && m_rule == ValueRule::exactInColumn) {
        const Columns& columns = columnsOf(table);
        const auto it = columns.find(column);
        // An unknown column counts as blob, which adds no restriction. This method therefore does
        // not detect unknown names; requireRow checks the name first.
        storable = SyncSql::isStorableExactly(value, it == columns.end() ? SyncSql::Affinity::blob : it->second);
    }
    if (!storable)
        throw LanSyncFormatError("bad value for column \"" + column + "\" of table " + table);
}

// Throws at the first bad member. With skipId, "id" is passed over entirely, both its name and its
// value.
void SyncColumnCache::requireRow(const std::string& table, const Json& row, bool skipId)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (skipId && it.key() == "id")
            continue;
        requireKnownColumn(table, it.key());
        requireStorable(table, it.key(), it.value());
    }
}

}  // namespace kiv
