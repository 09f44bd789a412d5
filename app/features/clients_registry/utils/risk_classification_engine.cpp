/*
 * Turns each shop's financial figures into risk metrics, then groups, filters, orders and formats
 * them. The three ways to build metrics end in the one that matches figures to shops by position.
 * Its list feeds the brackets, the inactivity tiers, the table rows and the export rows. The
 * ledger's entries are read again only when the table is filtered by card type; otherwise rows
 * come straight from the metrics. Nothing is kept between calls except constant label tables and
 * an empty scope.
 */
#include "risk_classification_engine.h"

#include "core/utils/clock.h"
#include "core/utils/dart_format.h"
#include "features/clients_registry/data/clients_provider.h"

#include <algorithm>

namespace kiv {

namespace {

// Microseconds in 24 hours. Days counted with it are elapsed periods, not calendar days, so
// midnight and clock changes play no part.
constexpr std::int64_t kUsPerDay = 86'400'000'000;

// Whether a ratio lies in the bracket of that index (0 … 4; any other index holds none).
bool ratioInBracket(int bracket, double r)
{
    // Each bracket includes its lower bound and excludes its upper one, so neighbours meet without
    // gap or overlap: 0.949 is in bracket 1, 0.95 in bracket 0. Ratios above 1 fall in bracket 0,
    // negative ones in bracket 4.
    switch (bracket) {
    case 0:
        return r >= 0.95;
    case 1:
        return r >= 0.90 && r < 0.95;
    case 2:
        return r >= 0.80 && r < 0.90;
    case 3:
        return r >= 0.70 && r < 0.80;
    case 4:
        return r < 0.70;
    default:
        return false;
    }
}

// A shop's sales of one card type, apportioned from each entry by its share of the entry's cards.
struct DenominationScope {
    // Thirteen places let a month number index directly; place 0 stays unused.
    std::array<double, 13> sales{};  // by month 1 … 12
    std::array<double, 13> collected{};
    double freeCardsCost = 0.0;  // promotions of any date
};

// One pass over the index, grouped by shop slot: the sales of `year` (only `month` unless 0)
// and the promotions of any date that carry the card type.
std::vector<DenominationScope> denominationScopes(const ShopLedgerIndex& index, std::int64_t denomination, int year,
                                                  int month)
{
    // One scope per slot of the index, so an entry's shop number addresses its scope without a
    // lookup.
    std::vector<DenominationScope> scopes(index.shopIds().size());
    for (const ShopLedgerIndex::Entry& e : index.entries()) {
        if (e.type == TransactionType::sale) {
            // Year and month limit sales only; the promotion branch below has no such test.
            if (e.at.year != year || (month != 0 && e.at.month != month))
                continue;
            const std::int64_t n = index.countForDenom(e, denomination);
            if (n < 1)
                continue;
            // The entry's total is split by number of cards, not by price: 10 cards for 500, of
            // which 4 are of this type, give 500 × 4 / 10 = 200. An entry without cards gives 0
            // instead of a division by zero.
            const double share = e.totalQty < 1 ? 0.0 : e.totalAmount * double(n) / double(e.totalQty);
            // Money received is split in the same proportion as the total: with 300 received on
            // that entry, 300 × 200 / 500 = 120. An entry with a total of 0 or below adds nothing
            // here, though a negative share still lowers the sales.
            const double collected = e.totalAmount > 0 ? e.amountReceived * (share / e.totalAmount) : 0.0;
            DenominationScope& scope = scopes[std::size_t(e.shop)];
            scope.sales[std::size_t(e.at.month)] += share;
            scope.collected[std::size_t(e.at.month)] += collected;
        } else if (e.type == TransactionType::promotion) {
            const std::int64_t n = index.countForDenom(e, denomination);
            if (n <= 0)
                continue;
            // Promotions are split by card count too, but from the cost of goods, not from the
            // entry's amount.
            scopes[std::size_t(e.shop)].freeCardsCost +=
                e.totalQty < 1 ? 0.0 : e.costOfGoodsSold * double(n) / double(e.totalQty);
        }
    }
    return scopes;
}

// Fixed decimals; a value that rounds to zero has no sign (0 collected of negative sales is
// "0.0%", not "-0.0%").
QString fixed(double value, int decimals)
{
    // The sign is judged on the rounded text, since a value such as -0.04 is not zero itself but
    // reads as zero with one decimal; -0.06 keeps its sign as "-0.1".
    QString text = DartFormat::toStringAsFixed(value, decimals);
    if (text.startsWith(QLatin1Char('-')) && std::all_of(text.begin() + 1, text.end(), [](QChar c) {
            return c == QLatin1Char('0') || c == QLatin1Char('.');
        }))
        text.remove(0, 1);
    return text;
}

QString whole(double value) { return fixed(value, 0); }
QString percent(double value) { return fixed(value, 1) + QLatin1Char('%'); }

}  // namespace

const std::array<QString, 5>& RiskClassificationEngine::bracketLabels()
{
    // The order must follow the bracket numbers of ratioInBracket.
    static const std::array<QString, 5> labels{QStringLiteral("95%+"), QStringLiteral("90-94%"),
                                               QStringLiteral("80-89%"), QStringLiteral("70-79%"),
                                               QStringLiteral("Below 70%")};
    return labels;
}

const std::array<QString, 13>& RiskClassificationEngine::monthAbbreviations()
{
    // The empty first text keeps month numbers usable as indexes, as bestAndWorstMonths does.
    static const std::array<QString, 13> months{
        QString(),           QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
        QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    return months;
}

ShopRiskMetricsList RiskClassificationEngine::buildShopMetrics(ClientsProvider& provider)
{
    const ListView<Shop> shops = provider.shops();
    std::vector<ShopFinancials> financials;
    financials.reserve(shops->size());
    for (const Shop& shop : *shops)
        financials.push_back(provider.getShopFinancials(shop.id));
    // The clock is read once, so every shop's inactivity is measured against the same instant. The
    // figures were gathered in the order of the shops, as matching by position requires.
    return buildShopMetrics(*shops, financials, clock().nowUs());
}

ShopRiskMetricsList RiskClassificationEngine::buildShopMetrics(const std::vector<Shop>& shops, const ShopLedgerIndex& index,
                                                               const std::vector<ShopFinancials>& figures, std::int64_t nowUs)
{
    std::vector<ShopFinancials> financials;
    financials.reserve(shops.size());
    for (const Shop& shop : shops) {
        const int slot = index.shopIndex(shop.id);
        // A shop without a slot, or with one beyond the figures, still gets an empty entry;
        // skipping it would shift the figures of all later shops.
        financials.push_back(slot >= 0 && std::size_t(slot) < figures.size() ? figures[std::size_t(slot)] : ShopFinancials{});
    }
    return buildShopMetrics(shops, financials, nowUs);
}

ShopRiskMetricsList RiskClassificationEngine::buildShopMetrics(const std::vector<Shop>& shops,
                                                               const std::vector<ShopFinancials>& financials,
                                                               std::int64_t nowUs)
{
    ShopRiskMetricsList metrics;
    metrics.reserve(shops.size());
    for (std::size_t i = 0; i < shops.size(); ++i) {
        const ShopFinancials none;
        // When the figures are fewer than the shops, the rest are treated as shops without sales.
        const ShopFinancials& f = i < financials.size() ? financials[i] : none;
        ShopRiskMetrics m{.shop = shops[i]};
        m.totalSales = f.totalSales;
        m.totalCollected = f.totalCollected;
        m.outstanding = f.totalSales - f.totalCollected;
        // Zero sales are set apart because the division would give no usable number. 800 collected
        // of 1000 gives 0.8, which is bracket 2.
        m.ratio = f.totalSales == 0.0 ? 1.0 : f.totalCollected / f.totalSales;
        // Without a date the default of -1 stays, which lands in no inactivity tier. A last
        // transaction 6 days and 23 hours ago gives 6, still short of the first tier.
        if (const std::optional<QDateTime>& last = shops[i].lastTransactionDate)
            // Whole 24-hour periods, truncated toward zero (a date in the future counts below 0).
            m.daysInactive = int((nowUs - last->toMSecsSinceEpoch() * 1000) / kUsPerDay);
        // The divisor is the number of active months, not 12: 900 over 3 active months gives 300.
        m.avgMonthlyAmount = f.activeMonths == 0 ? 0.0 : f.activeMonthsSales / f.activeMonths;
        m.freeCardsValue = f.freeCardsCost;
        m.freeCardsPct = f.totalSales == 0.0 ? 0.0 : f.freeCardsCost / f.totalSales * 100;
        // Months are numbered from 1 in the figures and from 0 in the array. Keys outside 1 to 12
        // are dropped, as they would write past its bounds; months without a key stay 0.
        for (const auto& [month, sales] : f.monthlySales)
            if (month >= 1 && month <= 12)
                m.monthlySales[std::size_t(month - 1)] = sales;
        for (const auto& [month, collected] : f.monthlyCollected)
            if (month >= 1 && month <= 12)
                m.monthlyCollected[std::size_t(month - 1)] = collected;
        metrics.push_back(std::move(m));
    }
    return metrics;
}

RiskBrackets RiskClassificationEngine::computeBrackets(const ShopRiskMetricsList& metrics)
{
    RiskBrackets brackets;
    // The position in this array is the bracket number, so its order must match ratioInBracket.
    ShopRiskMetricsList* lists[] = {&brackets.rate95Plus, &brackets.rate90to94, &brackets.rate80to89,
                                    &brackets.rate70to79, &brackets.rateBelow70};
    for (const ShopRiskMetrics& m : metrics) {
        // Without this test a shop with no sales would enter the top bracket through its ratio of
        // 1.
        if (!(m.totalSales > 0))
            continue;
        for (int bracket = 0; bracket < 5; ++bracket)
            if (ratioInBracket(bracket, m.ratio)) {
                lists[bracket]->push_back(m);
                break;
            }
    }
    return brackets;
}

InactivityBuckets RiskClassificationEngine::computeInactivityBuckets(const ShopRiskMetricsList& metrics)
{
    InactivityBuckets buckets;
    for (const ShopRiskMetrics& m : metrics) {
        const int d = m.daysInactive;
        // Tested from the longest tier down, so a shop lands in one list at most; 14 days is in
        // the second tier, not also in the first. Anything below 7, including -1, is left out.
        if (d >= 21)
            buckets.threeWeeksPlus.push_back(m);
        else if (d >= 14)
            buckets.twoWeeks.push_back(m);
        else if (d >= 7)
            buckets.oneWeek.push_back(m);
    }
    return buckets;
}

bool RiskClassificationEngine::passesBracket(int rateBracket, const ShopRiskMetrics& metrics)
{
    if (rateBracket < 0)
        return true;
    // Must come before the ratio test, because a shop without sales carries the ratio 1 and would
    // otherwise pass as bracket 0.
    if (metrics.totalSales == 0.0)
        return false;
    if (metrics.totalSales < 0)
        return true;
    return ratioInBracket(rateBracket, metrics.ratio);
}

BestWorstMonths RiskClassificationEngine::bestAndWorstMonths(const ShopRiskMetrics& metrics)
{
    BestWorstMonths months;
    // 0 means no month found yet, as real months start at 1.
    int best = 0;
    int worst = 0;
    for (int month = 1; month <= 12; ++month) {
        const double sales = metrics.salesOf(month);
        // Months without positive sales do not compete, so the worst month is the weakest one that
        // sold something. With January 300, February 0 and March 100, January is best and March
        // worst; a single selling month is both.
        if (!(sales > 0))
            continue;
        // Strict compares: on equal sales the earlier month stays.
        if (best == 0 || sales > metrics.salesOf(best))
            best = month;
        if (worst == 0 || sales < metrics.salesOf(worst))
            worst = month;
    }
    // Both are set by the first selling month, so testing one is enough; the defaults stand for a
    // shop without any.
    if (best == 0)
        return months;
    months.bestMonth = monthAbbreviations()[std::size_t(best)];
    months.bestMonthSales = metrics.salesOf(best);
    months.worstMonth = monthAbbreviations()[std::size_t(worst)];
    months.worstMonthSales = metrics.salesOf(worst);
    return months;
}

std::vector<ShopRiskRow> RiskClassificationEngine::computeTableRows(const RiskTableFilter& filter,
                                                                    const ShopLedgerIndex& index,
                                                                    const ShopRiskMetricsList& metrics)
{
    // A month out of range means all months, which also keeps the array accesses below within
    // bounds.
    const int month = filter.month >= 1 && filter.month <= 12 ? filter.month : 0;
    std::vector<DenominationScope> scopes;
    if (filter.denomination)
        scopes = denominationScopes(index, *filter.denomination, filter.year, month);

    std::vector<ShopRiskRow> rows;
    rows.reserve(metrics.size());
    for (const ShopRiskMetrics& m : metrics) {
        if (filter.zone && m.shop.location != *filter.zone)
            continue;
        // The bracket is judged on the metrics' own ratio, not on the scoped figures, so a row of
        // one month or card type may show a repayment outside the chosen bracket.
        if (!passesBracket(filter.rateBracket, m))
            continue;

        double sales = 0.0;
        double collected = 0.0;
        // Average and free share start from the metrics and change only under a card type; a month
        // filter alone leaves them as they are.
        double average = m.avgMonthlyAmount;
        double freeShare = m.freeCardsPct;
        if (filter.denomination) {
            const int slot = index.shopIndex(m.shop.id);
            static const DenominationScope none;
            // A shop missing from the index has a negative slot and reads an all-zero scope.
            const DenominationScope& scope = slot < 0 ? none : scopes[std::size_t(slot)];
            double activeSales = 0.0;
            int activeMonths = 0;
            // Runs over 1 to 12 for all months, or just once for a chosen one.
            for (int mo = month == 0 ? 1 : month; mo <= (month == 0 ? 12 : month); ++mo) {
                const double monthSales = scope.sales[std::size_t(mo)];
                sales += monthSales;
                collected += scope.collected[std::size_t(mo)];
                // Months at or below 0 count in the sales but not in the average: 200, -50 and 100
                // give sales of 250 and an average of 300 / 2 = 150.
                if (monthSales > 0) {
                    activeSales += monthSales;
                    ++activeMonths;
                }
            }
            average = activeMonths == 0 ? 0.0 : activeSales / activeMonths;
            // Promotions of any date are set against the sales of the chosen period, so the share
            // can exceed 100.
            freeShare = sales == 0.0 ? 0.0 : scope.freeCardsCost / sales * 100;
        } else if (month == 0) {
            // These totals are not bound to the filter's year, which reaches only the card-type
            // pass.
            sales = m.totalSales;
            collected = m.totalCollected;
        } else {
            sales = m.salesOf(month);
            collected = m.collectedOf(month);
        }

        // Repayment is 0 here for a row without sales, although the metric's ratio is 1, so such
        // rows do not rank as fully paid. Best and worst months ignore the month and card-type
        // filters.
        rows.push_back({.shop = m.shop,
                        .totalSales = sales,
                        .repaymentPct = sales == 0.0 ? 0.0 : collected / sales * 100,
                        .totalDue = sales - collected,
                        .freeCardsValue = m.freeCardsValue,
                        .freeCardsPct = freeShare,
                        .avgMonthly = average,
                        .months = bestAndWorstMonths(m)});
    }
    // Stability matters beyond ties here: RiskTableSelection::rows may sort again by sales and
    // keeps this order among equal sales.
    if (filter.sortOrder == 0)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ShopRiskRow& a, const ShopRiskRow& b) { return a.repaymentPct > b.repaymentPct; });
    else
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ShopRiskRow& a, const ShopRiskRow& b) { return a.repaymentPct < b.repaymentPct; });
    return rows;
}

std::vector<ShopRiskExportRow> RiskClassificationEngine::computeExportRows(int rateBracket,
                                                                           const ShopRiskMetricsList& metrics)
{
    std::vector<ShopRiskExportRow> rows;
    rows.reserve(metrics.size());
    for (const ShopRiskMetrics& m : metrics) {
        if (!passesBracket(rateBracket, m))
            continue;
        rows.push_back({.shop = m.shop,
                        .totalSales = m.totalSales,
                        .repaymentPct = m.totalSales == 0.0 ? 0.0 : m.totalCollected / m.totalSales * 100,
                        .avgMonthly = m.avgMonthlyAmount,
                        .freeCardsPct = m.freeCardsPct,
                        .freeCardsValue = m.freeCardsValue,
                        .outstanding = m.totalSales - m.totalCollected,
                        .months = bestAndWorstMonths(m)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ShopRiskExportRow& a, const ShopRiskExportRow& b) {
        return a.repaymentPct > b.repaymentPct;
    });
    return rows;
}

QString RiskClassificationEngine::percentText(double value) { return percent(value); }

std::vector<QString> RiskClassificationEngine::exportTexts(const ShopRiskExportRow& row, std::size_t position,
                                                           const QString& settled)
{
    // The test comes before rounding, so 0.4 gives "0" and only values of 0 or below give the
    // dash.
    const auto wholeOrDash = [](double value) { return value > 0 ? whole(value) : QStringLiteral("-"); };
    // The order of the texts is the order of the columns, so whoever lays them out depends on it.
    // A negative due shows the settled text, not a negative amount.
    return {QLatin1Char('#') + QString::number(position + 1),
            row.shop.name,
            row.shop.location,
            whole(row.avgMonthly),
            whole(row.totalSales),
            row.outstanding > 0 ? whole(row.outstanding) : settled,
            percent(row.repaymentPct),
            wholeOrDash(row.freeCardsValue),
            percent(row.freeCardsPct),
            row.months.bestMonth,
            wholeOrDash(row.months.bestMonthSales),
            row.months.worstMonth,
            wholeOrDash(row.months.worstMonthSales)};
}

}  // namespace kiv
