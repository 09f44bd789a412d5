#pragma once
// A JSON backup of the business tables, as other tools write it: {"kiv_backup": {…, "tables":
// {key: [rows]}, "checksum": hex}}. The program reads and verifies it and writes none. The
// checksum is SHA-256 over the tables written as compact JSON (CompactJsonWriter).

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kiv {

struct KivBackupPayload {
    using Json = nlohmann::ordered_json;

    // Payload key → stated number of records, in file order.
    std::vector<std::pair<QString, std::int64_t>> recordCounts;
    // Payload key → array of row objects, in file order.
    Json tables = Json::object();

    // Nothing when it is not a payload or its checksum does not match; throws JsonFormatError
    // when a member has the wrong type.
    static std::optional<KivBackupPayload> fromJson(const Json& decoded);
    // Lowercase hex SHA-256 of the compact form of a tables object.
    static QString checksumOf(const Json& tables);

    // The rows under a payload key (empty when the key is absent).
    const Json& rowsOf(const char* key) const;
};

}  // namespace kiv
