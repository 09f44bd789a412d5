#pragma once
// The stock of one card template: its cards over the statuses available, sold, activated, expired
// and promotional (credit sales not counted), and the three counts not for sale.

#include <QString>

namespace kiv {

struct CardInventorySummary {
    QString cardType;
    double price = 0;
    int total = 0;
    int sold = 0;
    int activated = 0;
    int promotional = 0;

    // Available and expired cards.
    int availableCards() const { return total - sold - activated - promotional; }
};

}  // namespace kiv
