#include "card_return_request.h"

#include "core/utils/dart_format.h"

#include <algorithm>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

Json breakdownJson(const CardBreakdown& breakdown)
{
    Json counts = Json::object();
    for (const auto& [type, count] : breakdown)
        counts[type.toStdString()] = count;
    return counts;
}

}  // namespace

Json scanReturnPayload(const ScannedCardReturn& r)
{
    Json payload = Json::object();
    payload["shopId"] = r.shopId.toStdString();
    payload["shopName"] = r.shopName.toStdString();
    payload["voucherIds"] = r.voucherIds;
    payload["cardBreakdown"] = breakdownJson(r.cardBreakdown);
    payload["totalRefundValue"] = r.totalRefundValue;
    payload["includeAmounts"] = r.includeAmounts;
    return payload;
}

QString scanReturnDescription(const QString& shopName, std::int64_t cardCount, double value)
{
    return shopName + QStringLiteral(" - ") + QString::number(cardCount) + QStringLiteral(" x (") +
           DartFormat::toStringAsFixed(value, 0) + QStringLiteral(")");
}

Json manualReturnPayload(const ManualCardReturn& r)
{
    Json payload = Json::object();
    payload["shopId"] = r.shopId.toStdString();
    payload["shopName"] = r.shopName.toStdString();
    payload["cardBreakdown"] = breakdownJson(r.cardBreakdown);
    payload["includeAmounts"] = r.includeAmounts;
    return payload;
}

QString manualReturnDescription(const QString& shopName, const CardBreakdown& breakdown)
{
    QStringList parts;
    for (const auto& [type, count] : breakdown)
        parts << QString::number(count) + QStringLiteral("x ") + type;
    return shopName + QStringLiteral(" - ") + parts.join(QStringLiteral(", "));
}

CardBreakdown breakdownOf(const std::vector<QString>& cardTypes)
{
    CardBreakdown breakdown;
    for (const QString& type : cardTypes) {
        const auto it = std::find_if(breakdown.begin(), breakdown.end(), [&](const auto& e) { return e.first == type; });
        if (it == breakdown.end())
            breakdown.emplace_back(type, 1);
        else
            ++it->second;
    }
    return breakdown;
}

ManualReturnFigures manualReturnFigures(const std::vector<std::pair<QString, QString>>& fields,
                                        const std::map<QString, std::int64_t>& inventory,
                                        const std::function<double(const QString&)>& priceOf)
{
    ManualReturnFigures figures;
    for (const auto& [type, text] : fields) {
        ManualReturnRow row;
        row.cardType = type;
        bool ok = false;
        const int n = text.trimmed().toInt(&ok, 10);
        row.quantity = ok ? n : 0;
        const auto held = inventory.find(type);
        row.held = held == inventory.end() ? 0 : held->second;
        row.unitPrice = priceOf(type);
        row.over = row.quantity > row.held;
        if (row.quantity > 0) {
            figures.breakdown.emplace_back(type, row.quantity);
            figures.count += row.quantity;
            figures.value += double(row.quantity) * row.unitPrice;
        }
        figures.over = figures.over || row.over;
        figures.rows.push_back(row);
    }
    return figures;
}

}  // namespace kiv
