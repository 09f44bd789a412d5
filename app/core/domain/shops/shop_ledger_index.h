#pragma once
// The figures of every shop transaction that the money screens and the shop figures sum, in the
// list's order: the instant and calendar fields read once, the amounts, the cards of the per-type
// counts, the cards by face value, and the shop as a small number. Built once per delivered list
// (on the database thread, with the list), it keeps each pass over 100,000 entries to integer
// compares and sums.

#include "core/domain/shops/card_type_count.h"
#include "core/domain/shops/shop_transaction.h"
#include "core/utils/local_stamp.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <span>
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
        std::int64_t totalQty = 0;  // all its cards (kiv::totalQty)
        std::uint32_t firstFace = 0;  // its cards by face value: faceCounts()[firstFace, + faces)
        std::uint32_t faces = 0;
    };

    ShopLedgerIndex() = default;
    // `stamps`, when it has one per transaction, holds their dates' stamps already read (a ledger
    // merged from an older one keeps them: reading a local time's fields asks the zone).
    explicit ShopLedgerIndex(const std::vector<ShopTransaction>& transactions, std::span<const LocalStamp> stamps = {});

    const std::vector<Entry>& entries() const { return m_entries; }
    // The shop ids in the order they first occur.
    const std::vector<QString>& shopIds() const { return m_shopIds; }
    // The index of a shop id; -1 when no transaction names it.
    int shopIndex(const QString& shopId) const { return m_shopIndex.value(shopId, -1); }

    // An entry's cards by face value, as forEachCardFace lists them.
    std::span<const CardFaceCount> facesOf(const Entry& entry) const
    {
        return std::span<const CardFaceCount>(m_faces).subspan(entry.firstFace, entry.faces);
    }
    // The entry's cards of that face value (kiv::countForDenom).
    std::int64_t countForDenom(const Entry& entry, std::int64_t denomination) const
    {
        std::int64_t cards = 0;
        for (const CardFaceCount& face : facesOf(entry))
            if (face.faceValue == denomination)
                cards += face.count;
        return cards;
    }
    // The face values named anywhere in the ledger, above 0, ascending.
    const std::vector<std::int64_t>& cardTypes() const { return m_cardTypes; }

private:
    std::vector<Entry> m_entries;
    std::vector<CardFaceCount> m_faces;
    std::vector<std::int64_t> m_cardTypes;
    std::vector<QString> m_shopIds;
    QHash<QString, int> m_shopIndex;
};

}  // namespace kiv
