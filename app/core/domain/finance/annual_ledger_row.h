#pragma once
// One month of the annual ledger: the balance carried in, the month's income and expenses, the
// dues its sales left, and the balance carried out.

namespace kiv {

struct AnnualLedgerRow {
    int month = 1;  // 1 to 12
    double opening = 0.0;
    double income = 0.0;
    double expense = 0.0;
    double dues = 0.0;  // never part of the balance
    double closing = 0.0;  // opening + income - expense
    bool isLocked = false;

    bool operator==(const AnnualLedgerRow&) const = default;
};

}  // namespace kiv
