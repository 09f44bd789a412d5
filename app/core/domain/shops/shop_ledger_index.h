#pragma once
// The figures of every shop transaction that the money screens and the shop figures sum, in the
// list's order: the instant and calendar fields read once, the amounts, the cards of the per-type
// counts, and the shop as a small number. Built once per delivered list (on the database thread,
// with the list), it keeps each pass over 100,000 entries to integer compares and sums.

#include "core/domain/shops/shop_transaction.h"
#include "core/utils/local_stamp.h"

#include <QHash>
#include <QString>

#include <vector>

namespace kiv {

class ShopLedgerIndex {
public:
    struct Entry {
        LocalStamp at;
        TransactionType type = TransactionType::sale;
        int shop = 0;  // index into shopIds()
        double totalAmount = 0.0;
        double amountReceived = 0.0;
        double costOfGoodsSold = 0.0;
        double cardCount = 0.0;  // the per-type counts added up; 0 without them
    };

    ShopLedgerIndex() = default;
    explicit ShopLedgerIndex(const std::vector<ShopTransaction>& transactions);

    const std::vector<Entry>& entries() const { return m_entries; }
    // The shop ids in the order they first occur.
    const std::vector<QString>& shopIds() const { return m_shopIds; }
    // The index of a shop id; -1 when no transaction names it.
    int shopIndex(const QString& shopId) const { return m_shopIndex.value(shopId, -1); }

private:
    std::vector<Entry> m_entries;
    std::vector<QString> m_shopIds;
    QHash<QString, int> m_shopIndex;
};

}  // namespace kiv
