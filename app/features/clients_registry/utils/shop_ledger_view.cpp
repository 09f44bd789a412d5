/*
 * Prepares a shop's transactions for display and export. runningBalances walks the sales oldest
 * first and yields a balance per transaction id; month then looks those balances up while it
 * builds the rows of one month, newest first. The two steps are separate because a month's
 * balances depend on the sales before it. Free cards take part in the rows and the cost sum but
 * not in the balances.
 */
#include "shop_ledger_view.h"

#include "core/utils/dart_format.h"
#include "core/utils/kiv_format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

const QString kDash = QStringLiteral("\u2014");
// The left-to-right mark keeps a leading sign in front of its number inside right-to-left text.
const QString kLrm = QStringLiteral("\u200E");
// Amounts closer to zero than this are treated as rounding residue of summed doubles.
constexpr double kTolerance = 0.001;

bool isFree(const ShopTransaction& t) { return t.type == TransactionType::promotion; }

QString countText(std::int64_t count) { return QStringLiteral(" \u00D7") + QString::number(count); }

// Positions of the entries, newest first (entries of one instant keep their order).
std::vector<std::size_t> newestFirst(const std::vector<ShopTransaction>& entries)
{
    // Sorts positions instead of the transactions themselves, so the caller's list is neither
    // copied nor reordered.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].date > entries[b].date; });
    return order;
}

}  // namespace

LedgerMonth ShopLedgerView::previous(LedgerMonth m)
{
    return m.month == 1 ? LedgerMonth{m.year - 1, 12} : LedgerMonth{m.year, m.month - 1};
}

LedgerMonth ShopLedgerView::next(LedgerMonth m, const QDate& today)
{
    // A month already at or past today's comes back unchanged; it is not pulled back to the
    // current one.
    if (m.year > today.year() || (m.year == today.year() && m.month >= today.month()))
        return m;
    return m.month == 12 ? LedgerMonth{m.year + 1, 1} : LedgerMonth{m.year, m.month + 1};
}

QString ShopLedgerView::cardLabel(const ShopTransaction& t)
{
    QStringList parts;
    // The branch depends on the map having keys, not on its counts being above 0. A present but
    // empty map falls through to the per-value counts.
    if (t.kivCounts && !t.kivCounts->empty()) {
        for (const auto& [key, count] : *t.kivCounts)
            if (count != 0)
                parts << key + countText(count);
    } else if (!t.cardCounts.empty()) {
        for (const auto& [value, count] : t.cardCounts)
            if (count != 0)
                parts << QStringLiteral("T-") + QString::number(value) + countText(count);
    } else {
        return kDash;
    }
    return parts.join(QStringLiteral("  "));
}

QHash<QString, double> ShopLedgerView::runningBalances(const std::vector<ShopTransaction>& entries, double opening)
{
    // Pointers into entries, valid because the list does not change during the call. Promotions
    // are left out, so they get no balance at all.
    std::vector<const ShopTransaction*> sales;
    for (const ShopTransaction& t : entries)
        if (!isFree(t))
            sales.push_back(&t);
    std::stable_sort(sales.begin(), sales.end(),
                     [](const ShopTransaction* a, const ShopTransaction* b) { return a->date < b->date; });
    QHash<QString, double> balances;
    balances.reserve(qsizetype(sales.size()));
    double running = opening;
    for (const ShopTransaction* t : sales) {
        running += t->totalAmount - t->amountReceived;
        // Resets the running sum itself, not just the stored value, so the residue is not carried
        // into later sales. From an opening 0, a sale of 100 with 60 paid leaves 40, and a sale of
        // 50 with 90 paid then brings it to 0.
        if (std::abs(running) < kTolerance)
            running = 0;
        balances.insert(t->id, running);
    }
    return balances;
}

LedgerMonthView ShopLedgerView::month(const std::vector<ShopTransaction>& entries, const QHash<QString, double>& balances,
                                      LedgerMonth shown)
{
    LedgerMonthView view;
    // A fixed locale keeps the month names English whatever the system's language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (std::size_t i : newestFirst(entries)) {
        const ShopTransaction& t = entries[i];
        // The calendar day is the one the stored date carries; no time zone conversion takes place
        // here.
        const QDate day = t.date.date();
        if (day.year() != shown.year || day.month() != shown.month)
            continue;
        LedgerRow row;
        row.id = t.id;
        row.free = isFree(t);
        row.date = english.toString(day, QStringLiteral("MMM d"));
        row.cards = cardLabel(t);
        if (row.free) {
            view.freeCost += t.costOfGoodsSold;
            row.total = KivFormat::money(t.costOfGoodsSold);
            row.collected = kDash;
            row.balanceKind = LedgerBalanceKind::expense;
        } else {
            view.salesTotal += t.totalAmount;
            view.collected += t.amountReceived;
            row.total = KivFormat::money(t.totalAmount);
            row.collected = KivFormat::money(t.amountReceived);
            // Compares this sale alone, whatever the shop owed before: 250 received for a total of
            // 200 shows 50 extra, even when the payment went towards an older debt.
            const double excess = t.amountReceived - t.totalAmount;
            if (excess > kTolerance)
                row.extra = kLrm + QLatin1Char('+') + KivFormat::money(excess) + QStringLiteral(" extra");
            // A sale missing from the map reads as 0 and would show as settled, so the balances
            // must cover every sale in these entries.
            const double balance = balances.value(t.id, 0.0);
            if (std::abs(balance) < kTolerance) {
                row.balanceKind = LedgerBalanceKind::settled;
                row.balance = QStringLiteral("0");
            } else if (balance > 0) {
                row.balanceKind = LedgerBalanceKind::owed;
                row.balance = KivFormat::money(balance);
            } else {
                row.balanceKind = LedgerBalanceKind::credit;
                // The balance is negative here; it is negated so that the credit prints as a
                // positive amount after the plus sign.
                row.balance = kLrm + QLatin1Char('+') + KivFormat::money(-balance);
            }
        }
        view.rows.push_back(std::move(row));
    }
    // Covers this month's sums alone, not the running balance: 300 sold and 500 collected gives 0,
    // not -200.
    view.due = std::max(0.0, view.salesTotal - view.collected);
    return view;
}

QString ShopLedgerView::monthLabel(LedgerMonth m)
{
    // Day 1 exists in every month, so the date is valid for months 1 to 12.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate(m.year, m.month, 1), QStringLiteral("MMMM yyyy"));
}

QString ShopLedgerView::footerValue(double value) { return value > 0 ? KivFormat::money(value) : kDash; }

QString ShopLedgerView::exportTitle(const QString& shopName)
{
    QString name = shopName;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("Shop_") + name + QStringLiteral("_AllTransactions");
}

ExportRows ShopLedgerView::exportRows(const std::vector<ShopTransaction>& entries, const LedgerExportTexts& texts)
{
    ExportRows rows;
    rows.reserve(entries.size());
    for (std::size_t i : newestFirst(entries)) {
        const ShopTransaction& t = entries[i];
        const QString date = t.date.date().toString(QStringLiteral("yyyy-MM-dd"));
        // The last column of a sale is its own total less what was received, not the running
        // balance: 200 sold with 150 received gives "50.00", and an overpaid sale gives a negative
        // number.
        if (isFree(t))
            rows.push_back({date, texts.free, cardLabel(t), DartFormat::toStringAsFixed(t.costOfGoodsSold, 2), kDash,
                            texts.expense});
        else
            rows.push_back({date, texts.sale, cardLabel(t), DartFormat::toStringAsFixed(t.totalAmount, 2),
                            DartFormat::toStringAsFixed(t.amountReceived, 2),
                            DartFormat::toStringAsFixed(t.totalAmount - t.amountReceived, 2)});
    }
    return rows;
}

}  // namespace kiv
