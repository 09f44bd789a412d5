/*
 * Turns a batch of vouchers into the JSON text kept for a provisioning job. The text form calls
 * the payload's toJson(), which nests one object per voucher and one for the profile limits.
 * ordered_json writes members in the order they are first assigned, so moving an assignment below
 * changes the text.
 */
#include "batch_sync_payload.h"

#include <nlohmann/json.hpp>

namespace kiv {

nlohmann::ordered_json BatchSyncVoucher::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["username"] = username.toStdString();
    json["rawPin"] = rawPin.toStdString();
    json["provisioningEngine"] = provisioningEngine.toStdString();
    return json;
}

nlohmann::ordered_json BatchProfileParams::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["dataLimit"] = dataLimit;
    json["dataUnit"] = dataUnit.toStdString();
    json["timeLimit"] = timeLimit;
    json["timeUnit"] = timeUnit.toStdString();
    json["totalValidity"] = totalValidity;
    json["validityUnit"] = validityUnit.toStdString();
    json["uploadSpeed"] = uploadSpeed.toStdString();
    json["downloadSpeed"] = downloadSpeed.toStdString();
    json["targetEngine"] = targetEngine.toStdString();
    return json;
}

nlohmann::ordered_json BatchSyncPayload::toJson() const
{
    // Made an array explicitly: a batch without vouchers is then written as [], where a
    // default-constructed value would be written as null.
    nlohmann::ordered_json cards = nlohmann::ordered_json::array();
    for (const BatchSyncVoucher& voucher : vouchers)
        cards.push_back(voucher.toJson());
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["batchId"] = batchId.toStdString();
    json["profileName"] = profileName.toStdString();
    json["adminId"] = adminId.toStdString();
    json["vouchers"] = std::move(cards);
    json["profileParams"] = profileParams.toJson();
    return json;
}

QString BatchSyncPayload::toJsonText() const
{
    return QString::fromStdString(toJson().dump());
}

}  // namespace kiv
