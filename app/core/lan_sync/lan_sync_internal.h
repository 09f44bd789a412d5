#pragma once
// Pieces shared by the files of LanSyncProtocol; not for other callers.

#include "lan_sync_protocol.h"

#include "core/data/local/db_session.h"
#include "core/utils/compact_json_writer.h"

#include <QSet>

#include <initializer_list>
#include <optional>
#include <utility>

namespace kiv {

// Sets LanSyncProtocol::isApplyingSync for the life of one apply, whatever way it ends.
class ApplyingSyncGuard {
public:
    ApplyingSyncGuard() { ++LanSyncProtocol::s_applyDepth; }
    ~ApplyingSyncGuard() { --LanSyncProtocol::s_applyDepth; }
    ApplyingSyncGuard(const ApplyingSyncGuard&) = delete;
    ApplyingSyncGuard& operator=(const ApplyingSyncGuard&) = delete;
};

namespace lansync {

using Json = nlohmann::ordered_json;

inline const std::string kVouchers = "vouchers";
inline const std::string kAuditLogs = "audit_logs";

// The member of an object, or null.
inline const Json& member(const Json& object, const char* name)
{
    static const Json none;
    if (!object.is_object())
        return none;
    auto it = object.find(name);
    return it == object.end() ? none : *it;
}

// An object with room for `members`: its member list is a vector whose elements are copied, not
// moved, when it grows (the keys are const), so a large member added early would be copied
// whole by every later addition.
inline Json reservedObject(std::size_t members)
{
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(members);
    return object;
}

inline bool isNonEmptyObject(const Json& value) { return value.is_object() && !value.empty(); }
inline bool isNonEmptyArray(const Json& value) { return value.is_array() && !value.empty(); }

// A number as a 64-bit integer, a real cut toward zero; none for anything else or a number
// beyond 64 bits.
std::optional<std::int64_t> integerValue(const Json& value);
// An integer column value, 0 when it has none.
inline std::int64_t integerOf(const Json& value) { return integerValue(value).value_or(0); }
// The card state a baseline keeps, from a vouchers row.
LanSyncVoucherState voucherStateOf(const Json& row);
// The row without its "id" member.
Json withoutId(const Json& row);

// Runs `body` in one transaction with foreign-key checks off, and turns them on again whatever
// happens, all inside the caller's job so that no other job runs with the checks off.
template <typename F>
void withForeignKeysOff(DbSession& s, F&& body)
{
    s.customStatement(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        s.transaction([&](DbSession& t) { body(t); });
    } catch (...) {
        s.customStatement(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    s.customStatement(QStringLiteral("PRAGMA foreign_keys = ON"));
}

// Writes rows with "<verb> INTO table (columns) VALUES (…)", one statement for each run of up to
// 1,000 consecutive rows with the same columns. Elements that are not non-empty objects are
// skipped, as is "id" when `dropId`.
void insertRows(DbSession& s, const std::string& verb, const std::string& table, const Json& rows,
                bool dropId = false);

// The table members of a delta, being collected.
struct TableDelta {
    Json voucherUpdates = Json::array();
    Json newVouchers = Json::array();
    Json tableUpserts = reservedObject(LanSyncProtocol::syncedTables().size());
    Json tablePatches = reservedObject(LanSyncProtocol::syncedTables().size());
    Json tableDeletes = reservedObject(LanSyncProtocol::syncedTables().size());
    Json newAuditLogs = Json::array();
};

// A delta: "timestamp" (now) and the parts that are not empty, in the order given; none when
// every part is empty.
std::optional<Json> assembleDelta(std::initializer_list<std::pair<const char*, Json*>> parts);

// After an apply: the state holders reload and every watched query reads again.
QCoro::Task<void> finishApply(AppDatabase& db);

}  // namespace lansync
}  // namespace kiv
