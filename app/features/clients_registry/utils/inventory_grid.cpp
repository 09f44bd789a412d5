#include "inventory_grid.h"

#include "core/utils/kiv_math.h"

#include <algorithm>
#include <cmath>

namespace kiv {

InventoryGrid inventoryGridFor(double width, int count, bool phoneLandscape)
{
    InventoryGrid grid;
    if (width >= 600 && !phoneLandscape) {
        grid.compact = count > 8;
        grid.gap = grid.compact ? 12 : 20;
        const int most = count <= 8 ? 4 : count <= 12 ? 6 : 8;
        const double target = grid.compact ? 132 : 200;
        grid.columns = std::clamp(int(std::floor((width + grid.gap) / (target + grid.gap))), 1, most);
        const double cell = (width - (grid.columns - 1) * grid.gap) / grid.columns;
        grid.boxWidth = grid.compact ? int(std::floor(cell)) : std::clamp(int(std::floor(cell)), 200, 340);
        return grid;
    }
    grid.tiles = true;
    grid.gap = 8;
    grid.columns = width < 600 ? 3 : std::clamp(int(std::floor((width + 8) / 128)), 3, 8);
    grid.boxWidth = int(std::floor((width - (grid.columns - 1) * 8) / grid.columns));
    return grid;
}

bool isLowStock(std::int64_t total, std::int64_t available, int lowStockPercent)
{
    return total >= 1 && KivMath::safeDivide(double(available) * 100.0, double(total)) <= lowStockPercent;
}

double stockFill(std::int64_t total, std::int64_t available)
{
    return std::clamp(KivMath::safeDivide(double(available), double(total)), 0.0, 1.0);
}

}  // namespace kiv
