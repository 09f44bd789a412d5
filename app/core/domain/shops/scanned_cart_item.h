#pragma once
// One card collected by the card scanner, copied from its row of the cards table.

#include <QString>

#include <cstdint>

namespace kiv {

struct ScannedCartItem {
    QString batchId;
    QString profileName;  // also the card type's name
    double price = 0.0;
    std::int64_t id = 0;  // the card's database id

    bool operator==(const ScannedCartItem&) const = default;
};

}  // namespace kiv
