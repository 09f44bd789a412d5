#pragma once
// What the shops registry shows of one shop, worked out from the shop, its ledger figures and
// the time: sold, received, opening balance, collect rate, due, the star, the idle days and the
// colours. Also the day's collections of the whole ledger. Pure functions, no widgets.

#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_financials.h"
#include "core/domain/shops/shop_ledger_index.h"
#include "core/domain/shops/shop_transaction.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <vector>

namespace kiv {

// Above, at or below 0 once rounded to 2 decimals: the residue of a summed ledger
// (0.1 + 0.2 - 0.3) is 0, never a red "0" or a green "-0".
enum class SignClass { below, zero, above };
SignClass signClassOf(double amount);

enum class RateTone { good, fair, poor };

struct ShopRowFigures {
    static constexpr int kNeverTraded = 999;
    static constexpr int kInactiveAfterDays = 20;

    double sold = 0;            // S: the sale entries' totals, returns included
    double received = 0;        // R
    double openingBalance = 0;  // B
    double collectRate = 0;     // P, at most 100, 0 without sales
    double due = 0;             // D = S - R + B
    SignClass dueClass = SignClass::zero;
    bool star = false;
    int idleDays = kNeverTraded;
    RateTone rateTone = RateTone::poor;

    bool inactive() const { return idleDays > kInactiveAfterDays; }
    bool operator==(const ShopRowFigures&) const = default;
};

ShopRowFigures shopRowFigures(const Shop& shop, const ShopFinancials& figures, const QDateTime& now);

// "87.5%".
QString collectRateText(double collectRate);
// Owed: the amount; settled: "0"; in the shop's favour: a left-to-right mark, "-" and the amount.
QString dueText(double due);
QColor rateColour(RateTone tone);
QColor dueColour(SignClass dueClass);

// The amounts received of all sale entries dated on now's calendar day (local time), returns
// (negative) included.
double todaysCollections(const std::vector<ShopTransaction>& entries, const QDateTime& now);
// The same over a ledger's index (integer compares of the entries' instants).
double todaysCollections(const ShopLedgerIndex& index, const QDateTime& now);
QColor todaysCollectionsColour(double amount);

}  // namespace kiv
