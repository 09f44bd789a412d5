#pragma once
// One shop's ledger month by month: the month shown (never after the current one), the rows of
// that month newest first with each sale's running balance of what the shop owes, the month's
// sums, the label of an entry's cards, and the export of the shop's whole history.
//
// Sales and credit sales are alike here (payments without cards and returns are sales too);
// promotions are free cards, whose cost never changes the balance.

#include "core/domain/shops/shop_transaction.h"
#include "services/export_table.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace kiv {

struct LedgerMonth {
    int year = 0;
    int month = 1;

    bool operator==(const LedgerMonth&) const = default;
};

enum class LedgerBalanceKind { settled, owed, credit, expense };

struct LedgerRow {
    QString id;
    bool free = false;
    QString date;       // "MMM d"
    QString cards;      // the card label
    QString total;      // the total, or the free cards' cost
    QString collected;  // "—" for free cards
    QString extra;      // "\u200E+<excess> extra" when more was paid than bought, else ""
    LedgerBalanceKind balanceKind = LedgerBalanceKind::settled;
    QString balance;    // "0", the amount owed, "\u200E+<credit>", or "" for free cards

    bool operator==(const LedgerRow&) const = default;
};

struct LedgerMonthView {
    std::vector<LedgerRow> rows;
    double salesTotal = 0;
    double collected = 0;
    double freeCost = 0;
    double due = 0;  // sales − collected, never below 0
};

struct LedgerExportTexts {
    QString sale = QStringLiteral("Sale");
    QString free = QStringLiteral("Free");
    QString expense = QStringLiteral("Expense");
};

class ShopLedgerView {
public:
    static inline const QStringList kExportHeaders{QStringLiteral("Date"),       QStringLiteral("Type"),
                                                   QStringLiteral("Cards"),      QStringLiteral("Total/Cost"),
                                                   QStringLiteral("Collected"), QStringLiteral("Balance/Note")};

    // One month back (December of the year before January); no lower bound.
    static LedgerMonth previous(LedgerMonth month);
    // One month on, but never past the month of `today`.
    static LedgerMonth next(LedgerMonth month, const QDate& today);

    // The per-type counts ("T-500 ×3  500 ×2"), else the older per-value ones ("T-500 ×3"), else
    // "—"; counts of 0 are left out and signs kept.
    static QString cardLabel(const ShopTransaction& transaction);
    // Each sale's balance after it, oldest first from the opening balance; a result within 0.001
    // of zero is exactly 0.
    static QHash<QString, double> runningBalances(const std::vector<ShopTransaction>& shopTransactions, double openingBalance);
    static LedgerMonthView month(const std::vector<ShopTransaction>& shopTransactions,
                                 const QHash<QString, double>& balances, LedgerMonth month);
    // "MMMM yyyy" in English.
    static QString monthLabel(LedgerMonth month);
    // "#,##0.##" above 0, else "—".
    static QString footerValue(double value);

    // "Shop_" + the name with blanks as "_" + "_AllTransactions".
    static QString exportTitle(const QString& shopName);
    // Every entry, newest first.
    static ExportRows exportRows(const std::vector<ShopTransaction>& shopTransactions, const LedgerExportTexts& texts);
};

}  // namespace kiv
