#pragma once
// What both financial screens share: the refresh behind their Refresh button and first frame,
// and the rules their line charts lay out their axes by.

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kiv {

class FinancialProvider;

// A value axis: its top and bottom and the interval between its grid lines and labels.
struct ChartAxis {
    double top = 5;
    double bottom = 0;
    double interval = 1;
    bool operator==(const ChartAxis&) const = default;
};

// The month titles under a chart: turned a quarter upwards when the names do not fit side by
// side, and the height kept for them.
struct MonthAxisTitles {
    bool rotate = false;
    int reservedHeight = 22;
    int firstValue = 1;  // the axis value of the first label
    QStringList labels;
    // The title at axis value v: the label at trunc(v) - firstValue, nothing outside the labels.
    std::optional<QString> titleAt(double v) const;
};

class FinancialUiUtils {
public:
    using Step = std::function<QCoro::Task<void>()>;
    // Asks LAN sync for a cycle (`syncNow`), then reads the opening balance again. Never fails:
    // a failure of either step is logged ("[FinancialUiUtils] refresh failed: …") and the screen
    // keeps what it shows.
    static QCoro::Task<void> refreshFinancialState(FinancialProvider& provider, Step syncNow);
    // The same with the reload given (tests).
    static QCoro::Task<void> refreshFinancialState(Step syncNow, Step reload);

    // An axis over the finite values that always holds 0, with a "nice" interval (1, 2, 2.5, 5
    // or 10 times a power of ten) and at least 15 % of an interval of room above the largest
    // value (and below a negative smallest one). No values, or only zeros: 0 to 5 by 1.
    static ChartAxis niceChartAxis(const std::vector<double>& values);

    // `labelWidths`: each label's width laid out alone on one line; `availableWidth`: the plot
    // area's (infinite or NaN: room enough).
    static MonthAxisTitles monthAxisTitles(int firstValue, QStringList labels, const std::vector<double>& labelWidths,
                                           double availableWidth);
};

}  // namespace kiv
