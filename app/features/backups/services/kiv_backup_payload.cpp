/*
 * Turns an already decoded JSON document into a payload in one pass: the shape of the tables
 * first, then their checksum, and only then the descriptive members. Refusal takes two forms: an
 * empty result for a document that is not a payload or whose checksum differs, and an exception
 * for a member of the wrong type. Rows are checked only to be objects; their columns are not
 * looked at here.
 */
#include "kiv_backup_payload.h"

#include "core/utils/compact_json_writer.h"
#include "core/utils/json_fields.h"

#include <QCryptographicHash>

#include <cmath>

namespace kiv {

namespace {

void requireNumberIfPresent(const KivBackupPayload::Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it != object.end() && !it->is_null() && !it->is_number())
        throw JsonFormatError(std::string("kiv_backup.") + key + " is not a number");
}

}  // namespace

QString KivBackupPayload::checksumOf(const Json& tables)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(CompactJsonWriter::write(tables), QCryptographicHash::Sha256).toHex());
}

std::optional<KivBackupPayload> KivBackupPayload::fromJson(const Json& decoded)
{
    if (!decoded.is_object())
        return std::nullopt;
    const auto root = decoded.find("kiv_backup");
    if (root == decoded.end() || !root->is_object())
        return std::nullopt;
    const auto tables = root->find("tables");
    if (tables == root->end() || !tables->is_object())
        return std::nullopt;
    for (const auto& [key, rows] : tables->items()) {
        if (!rows.is_array())
            throw JsonFormatError("kiv_backup.tables." + key + " is not a list");
        for (const Json& row : rows)
            if (!row.is_object())
                throw JsonFormatError("kiv_backup.tables." + key + " holds a row that is not an object");
    }

    // A missing or null checksum leaves this text empty, which cannot equal the 64 hex digits
    // computed below, so such a payload is refused just as a mismatched one is.
    QString stated;
    if (const auto checksum = root->find("checksum"); checksum != root->end() && !checksum->is_null()) {
        if (!checksum->is_string())
            throw JsonFormatError("kiv_backup.checksum is not a text");
        stated = QString::fromStdString(checksum->get<std::string>());
    }
    if (checksumOf(*tables) != stated)
        return std::nullopt;

    // Only the type of the two versions is checked; their values are not kept.
    requireNumberIfPresent(*root, "format_version");
    requireNumberIfPresent(*root, "schema_version");
    KivBackupPayload payload;
    if (const auto counts = root->find("record_counts"); counts != root->end() && !counts->is_null()) {
        if (!counts->is_object())
            throw JsonFormatError("kiv_backup.record_counts is not an object");
        for (const auto& [key, count] : counts->items()) {
            if (!count.is_number())
                throw JsonFormatError("kiv_backup.record_counts." + key + " is not a number");
            // Only a signed integer is taken exactly. Unsigned and fractional counts go through
            // double, so 12.7 is stored as 12.
            if (count.is_number_integer() && !count.is_number_unsigned()) {
                payload.recordCounts.emplace_back(QString::fromStdString(key), count.get<std::int64_t>());
                continue;
            }
            const double value = std::trunc(count.get<double>());
            // The negated form also refuses NaN, and the bounds lie just inside the 64-bit range,
            // so the cast below cannot overflow.
            if (!(value >= -9.2e18 && value <= 9.2e18))
                throw JsonFormatError("kiv_backup.record_counts." + key + " is out of range");
            payload.recordCounts.emplace_back(QString::fromStdString(key), std::int64_t(value));
        }
    }
    payload.tables = *tables;
    return payload;
}

const KivBackupPayload::Json& KivBackupPayload::rowsOf(const char* key) const
{
    // Static, so that the returned reference stays valid after the call.
    static const Json empty = Json::array();
    const auto it = tables.find(key);
    return it == tables.end() ? empty : *it;
}

}  // namespace kiv
