/*
 * Translates voucher statuses to stored codes and names, and writes a voucher as JSON. The code
 * and the name are separate forms of the same status: toJson uses the name, while
 * voucherStatusFromCode reverses the code.
 */
#include "voucher.h"

#include "core/utils/json_fields.h"

namespace kiv {

// Codes are spelled out because they differ from declaration order; casting the enum would give
// promotional 2, which is the code of activated.
int voucherStatusCode(VoucherStatus status)
{
    switch (status) {
    case VoucherStatus::available: return 0;
    case VoucherStatus::sold: return 1;
    case VoucherStatus::activated: return 2;
    case VoucherStatus::expired: return 3;
    case VoucherStatus::promotional: return 4;
    case VoucherStatus::creditSale: return 5;
    }
    return 0;
}

std::optional<VoucherStatus> voucherStatusFromCode(int code)
{
    // Searching through voucherStatusCode keeps a single table for both directions. Code 4 gives
    // promotional; 6 or -1 matches no member and gives nothing, so the caller must handle that
    // case.
    for (VoucherStatus s : kAllVoucherStatuses)
        if (voucherStatusCode(s) == code)
            return s;
    return std::nullopt;
}

QString voucherStatusName(VoucherStatus status)
{
    switch (status) {
    case VoucherStatus::available: return QStringLiteral("available");
    case VoucherStatus::sold: return QStringLiteral("sold");
    case VoucherStatus::promotional: return QStringLiteral("promotional");
    case VoucherStatus::activated: return QStringLiteral("activated");
    case VoucherStatus::expired: return QStringLiteral("expired");
    case VoucherStatus::creditSale: return QStringLiteral("creditSale");
    }
    return QStringLiteral("available");
}

// The parameter is unnamed because SaleType has a single member; a second member needs a real
// mapping here.
QString saleTypeName(SaleType)
{
    return QStringLiteral("none");
}

nlohmann::ordered_json Voucher::toJson() const
{
    nlohmann::ordered_json j;
    j["id"] = id.toStdString();
    j["username"] = username.toStdString();
    j["password"] = password.toStdString();
    j["profileId"] = JsonFields::stringOrNull(profileId);
    j["profileName"] = profileName.toStdString();
    j["macAddress"] = JsonFields::stringOrNull(macAddress);
    j["createdAt"] = createdAt.toIso8601String().toStdString();
    j["expiryDate"] = JsonFields::dateOrNull(expiryDate);
    j["status"] = voucherStatusName(status).toStdString();
    j["assignedShopId"] = JsonFields::stringOrNull(assignedShopId);
    j["batchName"] = batchName.toStdString();
    j["saleType"] = saleTypeName(saleType).toStdString();
    j["price"] = price;
    j["soldAt"] = JsonFields::dateOrNull(soldAt);
    j["activatedAt"] = JsonFields::dateOrNull(activatedAt);
    j["lastSyncedAt"] = JsonFields::dateOrNull(lastSyncedAt);
    // An absent number is written as null, which keeps it distinct from a sequence number of 0.
    j["sequenceNumber"] = sequenceNumber ? nlohmann::ordered_json(*sequenceNumber)
                                         : nlohmann::ordered_json(nullptr);
    j["provisioningEngine"] = provisioningEngine.toStdString();
    return j;
}

}  // namespace kiv
