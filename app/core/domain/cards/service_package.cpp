/*
 * Maps package types and tiers to their stored names, labels, colours and icons, and converts
 * service packages to and from JSON. The name functions serve both directions: toJson writes their
 * result, and fromJson finds the member by comparing the stored text with the name of each entry
 * in kTypes or kTiers. Only the id and the package name are required; other absent keys get a
 * default or stay empty. The list functions hand whole arrays to JsonFields.
 */
#include "service_package.h"

#include "core/utils/json_fields.h"

#include <array>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

// The candidates fromJson searches. A type missing here would still be written by toJson but would
// read back as monthly.
constexpr std::array<PackageType, 4> kTypes = {PackageType::daily, PackageType::weekly,
                                               PackageType::monthly, PackageType::custom};
// The same rule holds for tiers: one left out here would read back as standard.
constexpr std::array<PackageTier, 3> kTiers = {PackageTier::standard, PackageTier::vip,
                                               PackageTier::premium};

}  // namespace

// These texts are the stored form. Renaming one makes packages saved under the old name read as
// monthly.
QString packageTypeName(PackageType type)
{
    switch (type) {
    case PackageType::daily: return QStringLiteral("daily");
    case PackageType::weekly: return QStringLiteral("weekly");
    case PackageType::monthly: return QStringLiteral("monthly");
    case PackageType::custom: return QStringLiteral("custom");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. The
    // result matches the default of ServicePackage::packageType.
    return QStringLiteral("monthly");
}

QString packageTypeLabel(PackageType type)
{
    // Derives the label from the stored name, "weekly" becoming "Weekly". Indexing the first
    // character relies on packageTypeName never returning an empty text.
    QString name = packageTypeName(type);
    name[0] = name[0].toUpper();
    return name;
}

QString packageTierName(PackageTier tier)
{
    switch (tier) {
    case PackageTier::standard: return QStringLiteral("standard");
    case PackageTier::vip: return QStringLiteral("vip");
    case PackageTier::premium: return QStringLiteral("premium");
    }
    return QStringLiteral("standard");
}

// Spelled out instead of capitalising the stored name, since that would turn "vip" into "Vip".
QString packageTierLabel(PackageTier tier)
{
    switch (tier) {
    case PackageTier::standard: return QStringLiteral("Standard");
    case PackageTier::vip: return QStringLiteral("VIP");
    case PackageTier::premium: return QStringLiteral("Premium");
    }
    return QStringLiteral("Standard");
}

// Colours are ARGB with a leading FF, which makes them opaque. A value outside the enumerators
// gets the standard tier's colour, in line with the fallbacks for name, label and icon.
std::uint32_t packageTierColor(PackageTier tier)
{
    switch (tier) {
    case PackageTier::standard: return 0xFF708090;
    case PackageTier::vip: return 0xFFD4AF37;
    case PackageTier::premium: return 0xFF6A0DAD;
    }
    return 0xFF708090;
}

QString packageTierIcon(PackageTier tier)
{
    switch (tier) {
    case PackageTier::standard: return QStringLiteral("wifi");
    case PackageTier::vip: return QStringLiteral("star");
    case PackageTier::premium: return QStringLiteral("diamond");
    }
    return QStringLiteral("wifi");
}

ServicePackage ServicePackage::fromJson(const Json& json)
{
    JsonFields::requireObject(json, "A service package");
    ServicePackage p;
    p.id = JsonFields::requiredString(json, "id");
    p.packageName = JsonFields::requiredString(json, "packageName");
    // The comparison is exact, including case: "weekly" is found, but "Weekly" matches nothing and
    // p keeps its initial monthly. An unknown name is therefore not an error, though the next save
    // replaces it with "monthly".
    if (const auto name = JsonFields::string(json, "packageType")) {
        for (PackageType t : kTypes)
            if (packageTypeName(t) == *name)
                p.packageType = t;
    }
    // Works as for the type: the label "VIP" is not a stored name and would read as standard, only
    // "vip" selects that tier.
    if (const auto name = JsonFields::string(json, "tier")) {
        for (PackageTier t : kTiers)
            if (packageTierName(t) == *name)
                p.tier = t;
    }
    // From here on, an absent key takes the same value as the member's initialiser in the header,
    // so a default must be changed in both places.
    p.dataAllowance = JsonFields::integer(json, "dataAllowance").value_or(10);
    p.dataUnit = JsonFields::string(json, "dataUnit").value_or(QStringLiteral("GB"));
    p.timeLimit = JsonFields::integer(json, "timeLimit").value_or(30);
    p.timeUnit = JsonFields::string(json, "timeUnit").value_or(QStringLiteral("Days"));
    p.uploadSpeed = JsonFields::string(json, "uploadSpeed").value_or(QStringLiteral("1M"));
    p.downloadSpeed = JsonFields::string(json, "downloadSpeed").value_or(QStringLiteral("2M"));
    p.maxCallers = JsonFields::integer(json, "maxCallers").value_or(1);
    p.price = JsonFields::number(json, "price").value_or(10.0);
    p.passwordType = JsonFields::string(json, "passwordType").value_or(QStringLiteral("Alphanumeric"));
    p.passwordLength = JsonFields::integer(json, "passwordLength").value_or(8);
    p.cardColor = JsonFields::colour(json, "cardColor").value_or(0xFF1B263B);
    p.isActive = JsonFields::boolean(json, "isActive").value_or(true);
    // Without a stored date the moment of reading is used, so such a package gets a new creation
    // time on each load until it is saved.
    p.createdAt = JsonFields::date(json, "createdAt").value_or(DartDateTime::now());
    p.totalGenerated = JsonFields::integer(json, "totalGenerated").value_or(0);
    p.isSyncedToRouter = JsonFields::boolean(json, "isSyncedToRouter").value_or(false);
    // The remaining keys have no default: absence is kept as an empty optional, and toJson writes
    // it back as null.
    p.lastSyncedAt = JsonFields::date(json, "lastSyncedAt");
    p.routerLimitationId = JsonFields::string(json, "routerLimitationId");
    p.routerProfileId = JsonFields::string(json, "routerProfileId");
    p.framedIpv6Prefix = JsonFields::string(json, "framedIpv6Prefix");
    p.ipv6Pool = JsonFields::string(json, "ipv6Pool");
    p.delegatedIpv6Prefix = JsonFields::string(json, "delegatedIpv6Prefix");
    p.activeWeekdays = JsonFields::string(json, "activeWeekdays");
    p.activeFromTime = JsonFields::string(json, "activeFromTime");
    p.activeTillTime = JsonFields::string(json, "activeTillTime");
    return p;
}

// Insertion order becomes key order. A new member must be added both here and in fromJson, or its
// value is lost the next time a list is loaded and saved.
Json ServicePackage::toJson() const
{
    Json j;
    j["id"] = id.toStdString();
    j["packageName"] = packageName.toStdString();
    j["packageType"] = packageTypeName(packageType).toStdString();
    j["tier"] = packageTierName(tier).toStdString();
    j["dataAllowance"] = dataAllowance;
    j["dataUnit"] = dataUnit.toStdString();
    j["timeLimit"] = timeLimit;
    j["timeUnit"] = timeUnit.toStdString();
    j["uploadSpeed"] = uploadSpeed.toStdString();
    j["downloadSpeed"] = downloadSpeed.toStdString();
    j["maxCallers"] = maxCallers;
    j["price"] = price;
    j["passwordType"] = passwordType.toStdString();
    j["passwordLength"] = passwordLength;
    j["cardColor"] = cardColor;
    j["isActive"] = isActive;
    j["createdAt"] = createdAt.toIso8601String().toStdString();
    j["totalGenerated"] = totalGenerated;
    j["isSyncedToRouter"] = isSyncedToRouter;
    j["lastSyncedAt"] = JsonFields::dateOrNull(lastSyncedAt);
    j["routerLimitationId"] = JsonFields::stringOrNull(routerLimitationId);
    j["routerProfileId"] = JsonFields::stringOrNull(routerProfileId);
    j["framedIpv6Prefix"] = JsonFields::stringOrNull(framedIpv6Prefix);
    j["ipv6Pool"] = JsonFields::stringOrNull(ipv6Pool);
    j["delegatedIpv6Prefix"] = JsonFields::stringOrNull(delegatedIpv6Prefix);
    j["activeWeekdays"] = JsonFields::stringOrNull(activeWeekdays);
    j["activeFromTime"] = JsonFields::stringOrNull(activeFromTime);
    j["activeTillTime"] = JsonFields::stringOrNull(activeTillTime);
    return j;
}

std::vector<ServicePackage> ServicePackage::listFromJsonText(const QString& text)
{
    return JsonFields::readList<ServicePackage>(text, "The stored service packages");
}

QString ServicePackage::listToJsonText(const std::vector<ServicePackage>& packages)
{
    return JsonFields::writeList(packages);
}

}  // namespace kiv
