#pragma once
// What a card template asks of the router profile behind it: the named arguments of
// MikroTikApiService::createHotspotProfile.

#include <QString>

#include <optional>

namespace kiv {

struct HotspotProfileRequest {
    double dataLimit = 0;
    QString dataUnit = QStringLiteral("MB");
    QString downloadSpeed = QStringLiteral("4M");
    QString profileName;
    QString targetEngine = QStringLiteral("usermanager");  // "hotspot" or "usermanager"
    double timeLimit = 0;
    QString timeUnit = QStringLiteral("days");
    QString uploadSpeed = QStringLiteral("2M");
    std::optional<double> totalValidity;
    std::optional<QString> validityUnit;
};

}  // namespace kiv
