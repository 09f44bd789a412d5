#pragma once
// A sellable subscription offer. The packages are stored together as one JSON array under the
// preference kiv_service_pkgs; no screen edits them, so a stored list must survive every save.

#include "core/utils/dart_date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

enum class PackageType { daily, weekly, monthly, custom };
enum class PackageTier { standard, vip, premium };

QString packageTypeName(PackageType type);   // "daily"
QString packageTypeLabel(PackageType type);  // "Daily"
QString packageTierName(PackageTier tier);   // "vip"
QString packageTierLabel(PackageTier tier);  // "VIP"
std::uint32_t packageTierColor(PackageTier tier);
QString packageTierIcon(PackageTier tier);   // "wifi", "star", "diamond"

struct ServicePackage {
    static inline const QString kPreferenceKey = QStringLiteral("kiv_service_pkgs");

    QString id;
    QString packageName;
    PackageType packageType = PackageType::monthly;
    PackageTier tier = PackageTier::standard;
    std::int64_t dataAllowance = 10;
    QString dataUnit = QStringLiteral("GB");
    std::int64_t timeLimit = 30;
    QString timeUnit = QStringLiteral("Days");
    QString uploadSpeed = QStringLiteral("1M");
    QString downloadSpeed = QStringLiteral("2M");
    std::int64_t maxCallers = 1;
    double price = 10.0;
    QString passwordType = QStringLiteral("Alphanumeric");
    std::int64_t passwordLength = 8;
    std::uint32_t cardColor = 0xFF1B263B;
    bool isActive = true;
    DartDateTime createdAt = DartDateTime::now();
    std::int64_t totalGenerated = 0;
    bool isSyncedToRouter = false;
    std::optional<DartDateTime> lastSyncedAt;
    std::optional<QString> routerLimitationId;
    std::optional<QString> routerProfileId;
    std::optional<QString> framedIpv6Prefix;
    std::optional<QString> ipv6Pool;
    std::optional<QString> delegatedIpv6Prefix;
    std::optional<QString> activeWeekdays;
    std::optional<QString> activeFromTime;
    std::optional<QString> activeTillTime;

    // Throws JsonFormatError when "id" or "packageName" is missing, a key has the wrong type or
    // a date does not parse. Unknown type and tier names read as monthly and standard.
    static ServicePackage fromJson(const nlohmann::ordered_json& json);
    // All 28 keys in declaration order.
    nlohmann::ordered_json toJson() const;

    static std::vector<ServicePackage> listFromJsonText(const QString& text);
    static QString listToJsonText(const std::vector<ServicePackage>& packages);
};

}  // namespace kiv
