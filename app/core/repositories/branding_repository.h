#pragma once
// The logo printed on card sheets: the Base64 text of the system_settings row
// "branding.logo_base64" (only a restored or synchronised database brings it). Holds nothing:
// every call looks the database up in the locator and reads the row again.

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>

namespace kiv {

class BrandingRepository {
public:
    static constexpr const char* logoKey = "branding.logo_base64";

    // The logo's bytes; nothing when the row is missing, empty or not valid Base64. A failed
    // read fails the task.
    QCoro::Task<std::optional<QByteArray>> getLogoBytes();
};

}  // namespace kiv
