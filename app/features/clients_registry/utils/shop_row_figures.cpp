/*
 * Derives one shop's row from its ledger totals and turns amounts into text and colours.
 * signClassOf is the shared judge of zero, so the text and the colour of an amount agree. The
 * day's collections can be summed from the transactions or from the index.
 */
#include "shop_row_figures.h"

#include "core/theme/app_colors.h"
#include "core/utils/dart_format.h"
#include "core/utils/kiv_format.h"
#include "core/utils/kiv_math.h"

#include <algorithm>
#include <cmath>

namespace kiv {

SignClass signClassOf(double amount)
{
    // Decides on whole cents: 0.004 becomes 0 and counts as zero, -0.006 becomes -1 and counts as
    // below. NaN counts as zero too.
    const double cents = std::round(amount * 100.0);
    if (std::isnan(cents) || cents == 0.0)
        return SignClass::zero;
    return cents > 0 ? SignClass::above : SignClass::below;
}

ShopRowFigures shopRowFigures(const Shop& shop, const ShopFinancials& figures, const QDateTime& now)
{
    ShopRowFigures row;
    row.sold = figures.totalSales;
    row.received = figures.totalCollected;
    row.openingBalance = shop.openingBalance;
    row.collectRate = std::min(100.0, KivMath::safeDivide(100.0 * row.received, row.sold));
    // The opening balance enters the due amount but not the collect rate.
    row.due = row.sold - row.received + row.openingBalance;
    row.dueClass = signClassOf(row.due);
    // Either test earns the star. With 1000 sold, 955 received and no opening balance, the rate of
    // 95.5 falls short, but the 45 due is under 5% of sales, 50. The sold > 0 test keeps a shop in
    // credit without sales from qualifying.
    row.star = row.collectRate >= 96 || (row.sold > 0 && row.due < 0.05 * row.sold);
    if (shop.lastTransactionDate) {
        const qint64 ms = shop.lastTransactionDate->msecsTo(now);
        // Counts full 24-hour spans, not calendar days. Flooring gives -1 for a transaction up to
        // a day after now; without a date the default stays, which counts as inactive.
        row.idleDays = int(std::floor(double(ms) / 86'400'000.0));
    }
    row.rateTone = row.collectRate >= 90 ? RateTone::good : row.collectRate >= 80 ? RateTone::fair : RateTone::poor;
    return row;
}

QString collectRateText(double collectRate) { return DartFormat::toStringAsFixed(collectRate, 1) + QLatin1Char('%'); }

QString dueText(double due)
{
    switch (signClassOf(due)) {
    case SignClass::above: return KivFormat::money(due);
    case SignClass::zero: return QStringLiteral("0");
    case SignClass::below: return QStringLiteral("\u200E-") + KivFormat::money(-due);
    }
    return {};
}

QColor rateColour(RateTone tone)
{
    switch (tone) {
    case RateTone::good: return AppColors::rateGood;
    case RateTone::fair: return AppColors::rateFair;
    case RateTone::poor: return AppColors::ratePoor;
    }
    return AppColors::ratePoor;
}

QColor dueColour(SignClass dueClass)
{
    switch (dueClass) {
    case SignClass::above: return AppColors::dueOwed;
    case SignClass::zero: return AppColors::dueSettled;
    case SignClass::below: return AppColors::dueCredit;
    }
    return AppColors::dueSettled;
}

double todaysCollections(const std::vector<ShopTransaction>& entries, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    double sum = 0;
    // Each date is converted to local time before its day is compared, so dates stored in other
    // zones fall on the right day.
    for (const ShopTransaction& t : entries)
        if (t.type == TransactionType::sale && t.date.toLocalTime().date() == today)
            sum += t.amountReceived;
    return sum;
}

double todaysCollections(const ShopLedgerIndex& index, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    const std::int64_t from = today.startOfDay().toMSecsSinceEpoch();
    // The range is half-open, ending where tomorrow starts. Asking for that start instead of
    // adding 24 hours keeps it right on days when the clocks change.
    const std::int64_t to = today.addDays(1).startOfDay().toMSecsSinceEpoch();
    double sum = 0;
    for (const ShopLedgerIndex::Entry& e : index.entries())
        if (e.type == TransactionType::sale && e.at.epochMs >= from && e.at.epochMs < to)
            sum += e.amountReceived;
    return sum;
}

QColor todaysCollectionsColour(double amount)
{
    switch (signClassOf(amount)) {
    case SignClass::above: return AppColors::todayAbove;
    case SignClass::below: return AppColors::todayBelow;
    case SignClass::zero: return AppColors::todayZero;
    }
    return AppColors::todayZero;
}

}  // namespace kiv
