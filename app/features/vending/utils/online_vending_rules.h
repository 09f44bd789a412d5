#pragma once
// The rules of the online vending page that need no widget: the wallet colours of the sales
// feed, the feed's time, the reading and checks of the pricing and generation dialogs, and the
// figures of the metrics row and the income strip.

#include "core/data/local/tables/online_package_configs_table.h"
#include "core/data/local/tables/online_vending_sales_table.h"
#include "core/domain/finance/manual_income.h"
#include "core/utils/local_stamp.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

// Count and sum of the online sales (or counted incomes) of today, this month and in all.
struct OnlinePeriodFigures {
    std::int64_t todayCount = 0;
    double todayAmount = 0;
    std::int64_t monthCount = 0;
    double monthAmount = 0;
    std::int64_t totalCount = 0;
    double totalAmount = 0;

    bool operator==(const OnlinePeriodFigures&) const = default;
};

struct OnlineIncomeFigures {
    OnlinePeriodFigures periods;
    double average = 0;  // all-time sum ÷ all-time count, 0 without income

    bool operator==(const OnlineIncomeFigures&) const = default;
};

class OnlineVendingRules {
public:
    static inline const QString kOnlineIncome = QStringLiteral("Income from Online Selling");
    static inline const QString kCardsSaleIncome = QStringLiteral("online_cards_sale");
    static constexpr std::int64_t kDefaultThreshold = 10;
    static constexpr int kFeedRows = 30;

    // The badge colour of a wallet name, by its upper case; burgundy for any other name.
    static QColor walletColor(const QString& walletName);
    // "HH:mm" of the local time.
    static QString feedTime(const QDateTime& at);

    // The cost field read as a number; text that does not read as one keeps the opening price.
    static double readSellingCost(const QString& text, double opening);
    // Finite, whole and above 0.
    static bool isValidSellingCost(double cost);
    // The threshold field read as an integer; text that does not read as one keeps the opening
    // threshold (no range check).
    static std::int64_t readThreshold(const QString& text, std::int64_t opening);
    // Another template's enabled package already sells at exactly this cost.
    static bool priceCollides(const std::vector<OnlinePackageConfigRecord>& configs, const QString& templateId, double cost);
    // The price as the dialog's cost field starts: a whole number, half away from zero.
    static QString costFieldText(double price);

    // The quantity of a generation: an integer from 1 to the largest count a run takes; none
    // otherwise (never wrapped).
    static std::optional<int> readQuantity(const QString& text);

    // The sales of the same local day, month and in all; `sales` in any order.
    static OnlinePeriodFigures salesFigures(const std::vector<OnlineVendingSaleRecord>& sales, const QDate& today);
    // The incomes whose description is exactly one of the two online texts; `stamps` are the
    // incomes' dates read once, one per income, in the same order.
    static OnlineIncomeFigures incomeFigures(const std::vector<ManualIncome>& incomes, const std::vector<LocalStamp>& stamps,
                                             const QDate& today);
};

}  // namespace kiv
