#pragma once
// The arithmetic of the shop reports' monthly line charts: a rounded value axis, compact amounts
// (1.5K for 1,500), month titles, the label step that thins month names on narrow charts and the
// tooltip texts. The chart itself (Qt Charts) is CleanMonthlyLineChart in the widgets.

#include <QString>
#include <QStringList>

namespace kiv {

struct NiceScale {
    double interval = 1;
    double top = 4;
    double bottom = 0;  // below 0 only when a value is
};

class AppChartStyles {
public:
    // The grid step and the top of the value axis for a largest value: (1, 4) for a value that is
    // not a positive finite number; 1,234 gives (500, 1,500).
    static NiceScale niceScale(double maxValue);
    // The same over values that may fall below 0 (a month of returns): the axis reaches down to
    // a whole step below the lowest value instead of cutting it off; from 0 otherwise.
    static NiceScale niceScale(double minValue, double maxValue);
    // 1,500 → "1.5K", 2,000 → "2K", 999 → "999", 999,999 → "1000K".
    static QString compactAmount(double value);

    // monthTitlesData: "Jan" … "Dec" for x in 0 … 11 (by its whole part), else "".
    static QString monthTitle(double x);
    // monthTitlesData's left axis: 2,500 → "2k", 999 → "999".
    static QString thousandsTitle(double value);

    // cleanMonthlyLineChart: the left titles' width for the axis top (28 … 56).
    static double leftTitleWidth(double top);
    // 1 when a month's share of the width holds its longest label, else 2.
    static int labelStep(double availableWidth, double leftTitleWidth, const QStringList& monthLabels);
    // The bottom title at x: month label k for x within 0.01 of a whole k in 0 … 11 that is a
    // multiple of the step; otherwise "".
    static QString bottomTitle(double x, int step, const QStringList& monthLabels);

    // Tooltips: dollarTouchData shows the value without decimals, cleanTouchData as "#,##0.##".
    static QString dollarTooltip(double value);
    static QString cleanTooltip(double value);
};

}  // namespace kiv
