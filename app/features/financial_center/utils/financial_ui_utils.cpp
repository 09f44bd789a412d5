/*
 * Runs the screens' refresh and computes the scales of their charts. The refresh is a coroutine
 * that awaits the sync first and the reload second, so that the reload sees what the sync brought.
 * The axis functions are plain calculations without shared state.
 */
#include "financial_ui_utils.h"

#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"
#include "features/financial_center/data/financial_provider.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kiv {

QCoro::Task<void> FinancialUiUtils::refreshFinancialState(FinancialProvider& provider, Step syncNow)
{
    // Becomes null when the provider is destroyed, which a plain reference held across the wait
    // could not show.
    QPointer<FinancialProvider> holder(&provider);
    co_await refreshFinancialState(std::move(syncNow), [holder]() -> QCoro::Task<void> {
        // The holder may have ended while the sync ran.
        if (holder)
            co_await holder->reloadFromPrefs();
    });
}

QCoro::Task<void> FinancialUiUtils::refreshFinancialState(Step syncNow, Step reload)
{
    std::optional<QString> failure;
    // Both steps share one try block: when the sync fails, the reload is skipped and only the
    // failure is logged.
    try {
        if (syncNow)
            co_await syncNow();
        if (reload)
            co_await reload();
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (failure)
        logLine(QStringLiteral("FinancialUiUtils"), QStringLiteral("refresh failed: ") + *failure);
}

ChartAxis FinancialUiUtils::niceChartAxis(const std::vector<double>& values)
{
    // Starting both at 0 is what keeps 0 on the axis, even when all values lie on one side of it.
    double max = 0;
    double min = 0;
    for (const double v : values) {
        if (!std::isfinite(v))
            continue;
        max = std::max(max, v);
        min = std::min(min, v);
    }
    if (!(max - min > 0))
        return {};
    // Aims at about five intervals. For 0 to 980, raw is 196, magnitude 100 and normalised 1.96,
    // so the interval is 200. The top would be 1000, but only 20 is left above 980, less than 15 %
    // of 200, so it becomes 1200.
    const double raw = (max - min) / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log(raw) / 2.302585092994046));
    const double normalised = raw / magnitude;
    const double step = normalised <= 1 ? 1 : normalised <= 2 ? 2 : normalised <= 2.5 ? 2.5 : normalised <= 5 ? 5 : 10;
    const double interval = step * magnitude;
    double top = std::ceil(max / interval) * interval;
    if (top - max < 0.15 * interval)
        top += interval;
    double bottom = std::floor(min / interval) * interval;
    if (min < 0 && min - bottom < 0.15 * interval)
        bottom -= interval;
    return {top, bottom, interval};
}

MonthAxisTitles FinancialUiUtils::monthAxisTitles(int firstValue, QStringList labels,
                                                  const std::vector<double>& labelWidths, double availableWidth)
{
    double widest = 0;
    for (const double w : labelWidths)
        widest = std::max(widest, w);
    // Twelve points have eleven spaces between them. With a width of 660 a slot is 60; a widest
    // label of 56 needs 62, so the titles turn and 56 + 12 = 68 is kept for them.
    const double slot = std::isfinite(availableWidth) ? availableWidth / 11 : INFINITY;
    MonthAxisTitles titles;
    titles.rotate = slot < widest + 6;
    titles.reservedHeight = titles.rotate ? int(std::ceil(widest)) + 12 : 22;
    titles.firstValue = firstValue;
    titles.labels = std::move(labels);
    return titles;
}

std::optional<QString> MonthAxisTitles::titleAt(double v) const
{
    if (!std::isfinite(v))
        return std::nullopt;
    // With a first value of 1, 3.7 gives index 2, the third label. The finite check comes first
    // because NaN would pass the range tests below and reach the cast.
    const double index = std::trunc(v) - firstValue;
    if (index < 0 || index > 11 || index >= double(labels.size()))
        return std::nullopt;
    return labels.at(qsizetype(index));
}

}  // namespace kiv
