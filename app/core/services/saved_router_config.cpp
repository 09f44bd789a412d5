/*
 * Builds a router configuration from stored text entries, deciding SSL first because the fallback
 * port depends on it.
 */
#include "saved_router_config.h"

namespace kiv {

std::optional<MikroTikConfig> savedRouterConfig(const QMap<QString, std::optional<QString>>& stored)
{
    // A missing key and a key stored without a value look the same here.
    const auto entry = [&stored](const char* key) { return stored.value(QString::fromLatin1(key), std::nullopt); };
    const std::optional<QString> host = entry("host");
    if (!host || host->isEmpty())
        return std::nullopt;
    const std::optional<QString> port = entry("port");
    const std::optional<QString> useSsl = entry("useSsl");
    const bool ssl = useSsl ? *useSsl == QLatin1String("true") : (!port || *port == QLatin1String("443"));
    MikroTikConfig config;
    config.host = *host;
    bool parsed = false;
    const int number = port ? port->toInt(&parsed, 10) : 0;
    // Port "abc" without a stored flag means no SSL, so it becomes 8728.
    config.port = parsed ? number : (ssl ? 443 : 8728);
    config.username = entry("username").value_or(QStringLiteral("admin"));
    config.password = entry("password").value_or(QString());
    config.version = 7;
    config.useSSL = ssl;
    return config;
}

}  // namespace kiv
