#pragma once
// The base address of the maker's cloud service (app updates, the owner password reset). The
// preference below overrides the address built in (the KIV_CLOUD_BASE_URL setting of the build).

#include <QString>

namespace kiv {

class KivCloudConfig {
public:
    static inline const QString kOverridePreference = QStringLiteral("net.kiv.cloud_base_url");

    // The override when, trimmed, it begins with "http", else the built-in address; trimmed and
    // without trailing "/" (callers append paths that begin with "/"). Never fails.
    static QString resolveBaseUrl();
    static QString defaultBaseUrl();
};

}  // namespace kiv
