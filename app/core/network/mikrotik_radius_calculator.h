#pragma once
// Rate limits and the User Manager limitation body. A rate limit is the download rate, "/" and
// the upload rate, each a number with an optional k, M or G ("10M/5M", "512k/512k").

#include "core/network/gateway_result.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

class MikroTikRadiusCalculator {
public:
    // The rate limit without surrounding blanks. Throws std::invalid_argument when it is not of
    // the form above (case matters: "10m/5m" is refused).
    static QString validateRateLimit(const QString& rateLimit);

    // {"name", "rate-limit-tx" (download), "rate-limit-rx" (upload), "download-limit" and
    // "upload-limit" (bytes, only above 0), "uptime-limit" ("<seconds>s", only when given)}, all
    // texts. Throws as validateRateLimit.
    static RouterRow buildUserManagerLimitationPayload(std::int64_t downloadLimit, const QString& name,
                                                       const QString& rateLimit,
                                                       std::optional<std::int64_t> uptimeLimitSeconds,
                                                       std::int64_t uploadLimit);
};

}  // namespace kiv
