#pragma once
// The payload of a "batch_add_vouchers" provisioning job: the batch, its cards and the limits of
// its router profile, written as compact JSON with the members in this order (the provisioning
// queue and whole-table copies read it by these names).

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <cstdint>
#include <vector>

namespace kiv {

// One card of the batch. Its password is its PIN, which is also its user name.
struct BatchSyncVoucher {
    QString username;
    QString rawPin;
    QString provisioningEngine;  // "hotspot" or "usermanager"

    nlohmann::ordered_json toJson() const;
};

// The card template's limits, from which the queue (re)creates the router profile.
struct BatchProfileParams {
    std::int64_t dataLimit = 0;
    QString dataUnit;
    std::int64_t timeLimit = 0;
    QString timeUnit;
    std::int64_t totalValidity = 0;
    QString validityUnit;
    QString uploadSpeed;
    QString downloadSpeed;
    QString targetEngine;

    nlohmann::ordered_json toJson() const;
};

struct BatchSyncPayload {
    QString batchId;
    QString profileName;
    QString adminId;  // who queued it: "system" or "online_hub"
    std::vector<BatchSyncVoucher> vouchers;
    BatchProfileParams profileParams;

    nlohmann::ordered_json toJson() const;
    // The stored form: compact, no blanks.
    QString toJsonText() const;
};

}  // namespace kiv
