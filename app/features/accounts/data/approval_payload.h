#pragma once
// Typed reads of an approval request's payload. Payloads can come from phones through LAN sync,
// so nothing is taken on trust: a missing field or one of another type fails with
// ApprovalPayloadError naming the field; integers must be whole and fit their type, amounts
// finite. Executors read every field before they act.

#include "features/accounts/data/approval_targets.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kiv {

class ApprovalPayloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ApprovalPayload {
public:
    using Json = nlohmann::ordered_json;

    explicit ApprovalPayload(const Json& payload);

    QString text(const char* key) const;
    std::int64_t integer(const char* key) const;
    double amount(const char* key) const;
    // Missing or null reads as false.
    bool flagOrFalse(const char* key) const;
    std::vector<std::int64_t> integers(const char* key) const;
    CardBreakdown counts(const char* key) const;

private:
    const Json& field(const char* key) const;

    const Json& m_payload;
};

}  // namespace kiv
