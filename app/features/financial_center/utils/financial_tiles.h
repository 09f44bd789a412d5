#pragma once
// The rules the financial centre's tiles, rows and buttons are drawn by: a KPI figure as its tile
// shows it, how a row of tiles takes a width, the primary buttons' sizes by layout, and the colour
// of each expense category. Pure: no widgets.

#include "core/domain/finance/expense_type.h"

#include <QColor>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace kiv {

class AppStrings;

// A KPI amount as its tile shows it: the figure ("#,##0.##", 0 for a negative zero) and the alert
// note under a negative amount, only on tiles that alert.
struct KpiTileValue {
    QString value;
    std::optional<QString> alertText;
    bool operator==(const KpiTileValue&) const = default;
};
KpiTileValue kpiTileValue(double amount, bool alertsOnNegative, const AppStrings& strings);

// How `count` tiles lie in a width: `columns` per line, `gap` between tiles and between lines,
// and each tile's rectangle for line heights given by the caller (the tallest tile of each line).
struct FinancialTileRowLayout {
    int columns = 1;
    int gap = 12;
    static FinancialTileRowLayout of(int width, int maxCols);
    // The number of lines `count` tiles take.
    int lines(int count) const;
    // The tiles' rectangles, left to right, for `lineHeights` (one per line); a last line with
    // fewer tiles shares the whole width among them.
    std::vector<QRect> rects(int count, int width, const std::vector<int>& lineHeights) const;
};

// The primary action buttons: height, icon and font size, and the gap between the two.
struct FinancialActionSizes {
    int height = 68;
    int iconSize = 30;
    int fontSize = 20;
    int gap = 20;
    bool operator==(const FinancialActionSizes&) const = default;
    // `phone`: the phone preview; `phoneLandscape`: lying sideways; `mobileWidth`: the mobile
    // width class.
    static FinancialActionSizes of(bool phone, bool phoneLandscape, bool mobileWidth);
};

// The colour of a category in charts, legends and expense rows.
QColor expenseTypeColor(ExpenseType type);

}  // namespace kiv
