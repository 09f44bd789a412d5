/*
 * Computes the grid in points, in one of two ways: fixed cards reduce the grid to what fits, while
 * otherwise the requested grid determines the cell size.
 */
#include "a4_grid_layout.h"

#include <algorithm>
#include <cmath>

namespace kiv {

A4GridLayout A4GridLayout::compute(double cardHeightPt, double cardWidthPt, int gridCols, int gridRows,
                                   bool manualMode, double marginPt, double spacingPt)
{
    A4GridLayout g;
    g.gridCols = std::max(gridCols, 1);
    g.gridRows = std::max(gridRows, 1);
    g.marginPt = marginPt;
    g.spacingPt = spacingPt;

    const double usableW = kPageWidthPt - 2 * marginPt;
    const double usableH = kPageHeightPt - 2 * marginPt;
    const double belowHeader = usableH - kHeaderBandPt;

    if (manualMode && cardWidthPt > 0 && cardHeightPt > 0) {
        // n cards need n * size + (n - 1) * spacing, hence the extra spacing on both sides. With
        // 555.28 of space, size 100 and spacing 10, 565.29 / 110 gives 5. The tolerance keeps an
        // exact fit from losing a card to rounding.
        const auto fit = [&](double space, double size) {
            return std::floor((space + spacingPt + kFitTolerancePt) / (size + spacingPt));
        };
        const double fitCols = fit(usableW, cardWidthPt);
        // If not even one card fits, the requested count stays.
        if (fitCols >= 1 && fitCols < g.gridCols)
            g.gridCols = int(fitCols);
        // With margin 20, height 100, no spacing and 8 rows, only 7 fit below the header, so it
        // goes and all 8 fit.
        g.showHeader = fit(belowHeader, cardHeightPt) >= g.gridRows;
        if (!g.showHeader) {
            const double fitRows = fit(usableH, cardHeightPt);
            if (fitRows >= 1 && fitRows < g.gridRows)
                g.gridRows = int(fitRows);
        }
        g.cellWidthPt = cardWidthPt;
        g.cellHeightPt = cardHeightPt;
    } else {
        g.cellWidthPt = (usableW - (g.gridCols - 1) * spacingPt) / g.gridCols;
        g.cellHeightPt = (belowHeader - (g.gridRows - 1) * spacingPt) / g.gridRows;
        g.showHeader = true;
    }
    return g;
}

}  // namespace kiv
