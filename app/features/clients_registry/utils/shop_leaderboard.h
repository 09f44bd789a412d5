#pragma once
// The year-to-date leaderboard of the resale shops: which shops a zone set and a name search
// keep, their figures (the registry's year sales, collections and cards), the order by sales
// (highest first; equal sales keep the registry's order) and the rows of its export.

#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_financials.h"
#include "services/export_table.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kiv {

struct LeaderboardRow {
    QString shopId;
    QString name;
    QString phone;
    QString location;  // as stored
    double sales = 0;
    double collected = 0;
    double ratio = 0;  // collected × 100 ÷ sales; 0 without sales
    double qty = 0;

    bool operator==(const LeaderboardRow&) const = default;
};

enum class RatioTier { good, fair, poor };

class ShopLeaderboard {
public:
    static inline const QStringList kExportHeaders{
        QStringLiteral("Rank"),      QStringLiteral("Shop"),        QStringLiteral("Location"),
        QStringLiteral("Sales"),     QStringLiteral("Collected"),   QStringLiteral("Outstanding"),
        QStringLiteral("Collection %"), QStringLiteral("Cards Qty")};
    static inline const QString kExportTitle = QStringLiteral("Shop_Leaderboard_YTD");

    // The zone set: the registry's zones without "No Location", then "No Location" last.
    static QStringList zoneSet(const QStringList& availableLocations);
    // The kept shops with their figures, ordered.
    static std::vector<LeaderboardRow> build(const std::vector<Shop>& shops, const QStringList& availableLocations,
                                             const QStringList& zoneSet, const QString& search,
                                             const std::function<ShopFinancials(const QString&)>& figures);
    static ExportRows exportRows(const std::vector<LeaderboardRow>& rows);

    // "N/A" without sales, else the ratio with one decimal and "%".
    static QString ratioText(const LeaderboardRow& row);
    static RatioTier ratioTier(double ratio);
    // The badge's text colour (grey for "N/A") and its tint (a shop without sales counts as 0).
    static QColor ratioColor(const LeaderboardRow& row);
    static QColor tierColor(double ratio);
};

}  // namespace kiv
