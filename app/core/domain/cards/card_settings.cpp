/*
 * Converts a stored card layout to points, of which there are 72 to the inch.
 */
#include "card_settings.h"

#include <algorithm>

namespace kiv {

CardPrintGeometry CardSettings::printGeometry() const
{
    const double d = effectiveDpi();
    CardPrintGeometry g;
    // 59 px at 300 dpi gives 59 * 72 / 300 = 14.16 pt.
    g.marginPt = marginsPx * 72.0 / d;
    g.spacingPt = spacingPx * 72.0 / d;
    g.cardWidthPt = cardWidthMm * 72.0 / 25.4;
    g.cardHeightPt = cardHeightMm * 72.0 / 25.4;
    g.gridCols = std::max(gridCols, 1);
    g.gridRows = std::max(gridRows, 1);
    g.manualMode = manualMode;
    return g;
}

}  // namespace kiv
