/*
 * Picks the service address from the stored preference if there is a usable one, else from the
 * compiled-in macro, and gives both the same trimming.
 */
#include "kiv_cloud_config.h"

#include "core/config/preferences.h"

#ifndef KIV_CLOUD_BASE_URL
#define KIV_CLOUD_BASE_URL "https://cloud.kiv.example"
#endif

namespace kiv {

namespace {
QString normalize(QString address)
{
    address = address.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}
}  // namespace

QString KivCloudConfig::defaultBaseUrl() { return normalize(QStringLiteral(KIV_CLOUD_BASE_URL)); }

QString KivCloudConfig::resolveBaseUrl()
{
    try {
        const std::optional<QString> stored = Preferences::instance().getString(kOverridePreference);
        if (stored && stored->trimmed().startsWith(QLatin1String("http")))
            return normalize(*stored);
    } catch (...) {
        // An unreadable store falls back to the built-in address.
    }
    return defaultBaseUrl();
}

}  // namespace kiv
