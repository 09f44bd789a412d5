/*
 * Works out how tiles, buttons and expense colours look from plain numbers and flags. For a row of
 * tiles, `of` first picks columns and gap from the width, then `rects` places the tiles using the
 * line count and the heights measured by the caller.
 */
#include "financial_tiles.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/utils/kiv_format.h"

#include <algorithm>

namespace kiv {

KpiTileValue kpiTileValue(double amount, bool alertsOnNegative, const AppStrings& strings)
{
    KpiTileValue tile;
    // -0 reads 0, never "-0" (the formatter also drops the sign of what rounds to 0).
    tile.value = amount == 0.0 ? QStringLiteral("0") : KivFormat::money(amount);
    if (alertsOnNegative && amount < 0)
        tile.alertText = strings.deficit();
    return tile;
}

FinancialTileRowLayout FinancialTileRowLayout::of(int width, int maxCols)
{
    FinancialTileRowLayout layout;
    // At least one column, because `lines` divides by it.
    const int wanted = std::max(1, maxCols);
    layout.columns = width >= 700 ? wanted : std::min(wanted, 2);
    layout.gap = width >= 520 ? 12 : 10;
    return layout;
}

// Rounds up: 7 tiles in 3 columns take (7 + 2) / 3 = 3 lines.
int FinancialTileRowLayout::lines(int count) const { return count <= 0 ? 0 : (count + columns - 1) / columns; }

std::vector<QRect> FinancialTileRowLayout::rects(int count, int width, const std::vector<int>& lineHeights) const
{
    std::vector<QRect> out;
    out.reserve(std::size_t(std::max(0, count)));
    int top = 0;
    for (int line = 0; line < lines(count); ++line) {
        const int first = line * columns;
        const int inLine = std::min(columns, count - first);
        // A line without a given height still gets its rectangles, with height 0.
        const int height = std::size_t(line) < lineHeights.size() ? lineHeights[std::size_t(line)] : 0;
        const int free = std::max(0, width - gap * (inLine - 1));
        // Whole pixels: the first tiles take the remainder so the line ends at the width.
        for (int i = 0; i < inLine; ++i) {
            // Multiplying before dividing keeps neighbouring edges in step. Width 100, gap 10 and
            // 3 tiles leave 80 free: the tiles span 0 to 26, 36 to 63 and 73 to 100.
            const int left = i * gap + free * i / inLine;
            const int right = i * gap + free * (i + 1) / inLine;
            out.emplace_back(left, top, right - left, height);
        }
        top += height + gap;
    }
    return out;
}

FinancialActionSizes FinancialActionSizes::of(bool phone, bool phoneLandscape, bool mobileWidth)
{
    FinancialActionSizes sizes;
    if (phone && phoneLandscape)
        sizes = {44, 22, 15, 0};
    else if (phone)
        sizes = {52, 22, 15, 0};
    else if (mobileWidth)
        sizes = {56, 24, 16, 0};
    else
        sizes = {68, 30, 20, 0};
    // Replaces the 0 set above; the gap depends on the width class alone, whichever device case
    // was chosen.
    sizes.gap = mobileWidth ? 12 : 20;
    return sizes;
}

QColor expenseTypeColor(ExpenseType type)
{
    const auto at = std::size_t(type);
    // A type beyond the colour table takes the last colour instead of reading past the end.
    return at < AppColors::expenseTypes.size() ? AppColors::expenseTypes[at] : AppColors::expenseTypes.back();
}

}  // namespace kiv
