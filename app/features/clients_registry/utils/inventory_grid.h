#pragma once
// How the cards inventory panel lays its profiles out for the width it has: cards in a grid
// whose columns follow the width and the number of profiles (compact past eight), or small
// tiles on narrow widths and a phone lying sideways. And when a profile's stock counts as low.

#include <cstdint>

namespace kiv {

struct InventoryGrid {
    bool tiles = false;    // tiles instead of cards
    bool compact = false;  // smaller cards (cards only)
    int gap = 20;          // between boxes, both ways
    int columns = 1;
    int boxWidth = 0;

    bool operator==(const InventoryGrid&) const = default;
};

InventoryGrid inventoryGridFor(double width, int count, bool phoneLandscape);

// Stock at or below the percentage of all the profile's cards; never for a profile without cards.
bool isLowStock(std::int64_t total, std::int64_t available, int lowStockPercent);
// The share of the profile's cards in stock, 0 to 1.
double stockFill(std::int64_t total, std::int64_t available);

}  // namespace kiv
