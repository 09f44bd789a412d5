#include "report_dashboard.h"

#include "core/theme/app_colors.h"
#include "features/clients_registry/utils/risk_classification_engine.h"

#include <QHash>

#include <algorithm>

namespace kiv {

namespace {
const QString kNoLocation = QStringLiteral("No Location");
}

double DashboardFigures::annualRate() const
{
    double s = 0;
    double c = 0;
    for (std::size_t m = 0; m < 12; ++m) {
        s += sales[m];
        c += collected[m];
    }
    return s != 0 ? c / s * 100 : 0.0;
}

std::vector<CardTypeSeries> DashboardFigures::cardTypeSeries(const QSet<std::int64_t>& selected, bool amountMode) const
{
    std::vector<CardTypeSeries> lines;
    for (std::size_t i = 0; i < cardTypes.size(); ++i) {
        if (!selected.contains(cardTypes[i]))
            continue;
        lines.push_back({cardTypes[i], ReportDashboard::cardTypeColor(i), amountMode ? typeAmounts[i] : typeCounts[i]});
    }
    return lines;
}

std::vector<char> ReportDashboard::zoneFilterSlots(const ShopLedgerIndex& index, const std::vector<Shop>& shops,
                                                   const QSet<QString>& selectedZones)
{
    const std::vector<QString>& ids = index.shopIds();
    std::vector<char> passing(ids.size(), 1);
    if (selectedZones.isEmpty())
        return passing;
    QHash<QString, QString> zones;
    zones.reserve(qsizetype(shops.size()));
    for (const Shop& shop : shops)
        if (!zones.contains(shop.id))
            zones.insert(shop.id, shop.location);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const QString zone = zones.value(ids[i], kNoLocation);
        passing[i] = zone.isEmpty() || zone == kNoLocation || selectedZones.contains(zone);
    }
    return passing;
}

std::vector<char> ReportDashboard::shopSlots(const ShopLedgerIndex& index, const QString& shopId)
{
    std::vector<char> passing(index.shopIds().size(), 0);
    const int slot = index.shopIndex(shopId);
    if (slot >= 0)
        passing[std::size_t(slot)] = 1;
    return passing;
}

DashboardFigures ReportDashboard::compute(const ShopLedgerIndex& index, int year, const std::vector<char>& passing,
                                          std::vector<std::int64_t> cardTypes)
{
    DashboardFigures f;
    f.year = year;
    f.cardTypes = std::move(cardTypes);
    f.typeCounts.assign(f.cardTypes.size(), MonthValues{});
    f.typeAmounts.assign(f.cardTypes.size(), MonthValues{});
    // An entry's cards per type position, merged over its faces (a type may come under several
    // names: "T-500" and "500").
    std::vector<std::pair<std::size_t, std::int64_t>> perType;
    for (const ShopLedgerIndex::Entry& e : index.entries()) {
        if (e.type != TransactionType::sale || e.at.year != year || !passing[std::size_t(e.shop)])
            continue;
        const std::size_t m = std::size_t(e.at.month - 1);
        f.sales[m] += e.totalAmount;
        f.collected[m] += e.amountReceived;
        if (e.faces == 0 || f.cardTypes.empty())
            continue;
        perType.clear();
        for (const CardFaceCount& face : index.facesOf(e)) {
            const auto found = std::lower_bound(f.cardTypes.begin(), f.cardTypes.end(), face.faceValue);
            if (found == f.cardTypes.end() || *found != face.faceValue)
                continue;
            const std::size_t position = std::size_t(found - f.cardTypes.begin());
            auto same = std::find_if(perType.begin(), perType.end(), [&](const auto& p) { return p.first == position; });
            if (same == perType.end())
                perType.emplace_back(position, face.count);
            else
                same->second += face.count;
        }
        for (const auto& [position, count] : perType) {
            f.typeCounts[position][m] += double(count);
            if (count > 0 && e.totalQty > 0)
                f.typeAmounts[position][m] += e.totalAmount * double(count) / double(e.totalQty);
        }
    }
    return f;
}

QColor ReportDashboard::cardTypeColor(std::size_t position)
{
    return AppColors::reportsCardTypes[position % AppColors::reportsCardTypes.size()];
}

double ReportDashboard::grandTotal(const std::vector<CardTypeSeries>& series)
{
    double total = 0;
    for (const CardTypeSeries& line : series)
        for (double v : line.points)
            total += v;
    return total;
}

QString ReportDashboard::rateChipText(const QString& label, double rate, bool rightToLeft)
{
    const QString figure = RiskClassificationEngine::percentText(rate);
    return label + QStringLiteral(": ") + (rightToLeft ? QChar(0x2066) + figure + QChar(0x2069) : figure);
}

}  // namespace kiv
