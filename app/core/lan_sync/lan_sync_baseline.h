#pragma once
// What a phone held right after its last successful sync; its next delta is the difference
// between its state then and now.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kiv {

struct LanSyncVoucherState {
    std::int64_t status = 0;
    std::optional<std::string> assignedShopId;
    int syncPending = 0;
    int purgedFromRouter = 0;
    bool operator==(const LanSyncVoucherState&) const = default;
};

struct LanSyncBaseline {
    using Json = nlohmann::ordered_json;
    using RowJsonByKey = std::map<std::string, std::string>;  // row key text → compact row JSON

    // The synced tables other than vouchers, audit_logs and the snapshot-only ones; a table
    // without rows has an empty map.
    std::map<std::string, RowJsonByKey> tableRowJsonByPk;
    std::map<std::int64_t, LanSyncVoucherState> voucherStateById;
    Json prefsByKey = Json::object();  // the synced preferences in order, null when absent
    Json vaultByKey = Json::object();  // the vault entries as read; one whose read failed is absent
    std::int64_t maxAuditLogId = 0;

    bool operator==(const LanSyncBaseline&) const = default;
};

}  // namespace kiv
