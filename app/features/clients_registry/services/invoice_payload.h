#pragma once
// What a sale invoice shows: who sold, to whom, the lines, the totals and the sale's date.

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kiv {

struct InvoiceLineItem {
    QString cardType;
    std::int64_t quantity = 0;
    double unitPrice = 0.0;

    bool operator==(const InvoiceLineItem&) const = default;
};

struct InvoicePayload {
    QString issuerName;   // may be empty
    QString shopName;
    QString shopAddress;  // the zone when the shop has no address; may be empty
    QString shopPhone;    // may be empty
    std::vector<InvoiceLineItem> items;
    double totalAmount = 0.0;
    double amountCollected = 0.0;
    QDateTime date;

    // What is still owed, never below 0.
    double outstandingDebt() const { return std::max(0.0, totalAmount - amountCollected); }

    bool operator==(const InvoicePayload&) const = default;
};

}  // namespace kiv
