/*
 * Turns raw figures into the axis steps, label texts and widths a monthly chart needs. The
 * functions hold no changing state, so call order matters only where one result feeds another: the
 * axis top sizes the left titles, that width decides the label step, and the step filters the
 * bottom titles.
 */
#include "app_chart_styles.h"

#include "core/utils/dart_format.h"
#include "core/utils/kiv_format.h"

#include <algorithm>
#include <cmath>

namespace kiv {

NiceScale AppChartStyles::niceScale(double maxValue)
{
    if (!std::isfinite(maxValue) || maxValue <= 0)
        return {1.0, 4.0};
    const double rough = maxValue / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    // r is at least 1 and below 10 apart from rounding, so going up to 1, 2, 5 or 10 never shrinks
    // the quarter: 900 gives 225, r 2.25, interval 500, top 1,000.
    const double r = rough / magnitude;
    const double multiplier = r <= 1 ? 1 : r <= 2 ? 2 : r <= 5 ? 5 : 10;
    const double interval = multiplier * magnitude;
    return {interval, std::ceil(maxValue / interval) * interval};
}

NiceScale AppChartStyles::niceScale(double minValue, double maxValue)
{
    if (!std::isfinite(minValue) || minValue >= 0)
        return niceScale(maxValue);
    const double maxUp = std::isfinite(maxValue) ? std::max(maxValue, 0.0) : 0.0;
    // The larger side sets one step for both directions: -300 and 1,000 give interval 500, top
    // 1,000, bottom -500.
    NiceScale scale = niceScale(std::max(maxUp, -minValue));
    scale.top = maxUp > 0 ? std::ceil(maxUp / scale.interval) * scale.interval : 0.0;
    scale.bottom = std::floor(minValue / scale.interval) * scale.interval;
    return scale;
}

namespace {
QString shortNumber(double x)
{
    QString text = DartFormat::toStringAsFixed(x, std::abs(x) >= 100 ? 0 : 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}
}  // namespace

QString AppChartStyles::compactAmount(double value)
{
    // The size picks the unit while the signed value is divided, so negatives keep their sign.
    const double a = std::abs(value);
    if (a >= 1e9)
        return shortNumber(value / 1e9) + QLatin1Char('B');
    if (a >= 1e6)
        return shortNumber(value / 1e6) + QLatin1Char('M');
    if (a >= 1e3)
        return shortNumber(value / 1e3) + QLatin1Char('K');
    return QString::number(DartFormat::round(value));
}

QString AppChartStyles::monthTitle(double x)
{
    static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Written as a negation so that NaN also fails, before the cast to int.
    if (!(x >= 0 && x < 12))
        return {};
    return months.at(int(x));
}

QString AppChartStyles::thousandsTitle(double value)
{
    if (value >= 1000)
        return QString::number(qint64(value / 1000)) + QLatin1Char('k');
    return QString::number(qint64(value));
}

double AppChartStyles::leftTitleWidth(double top)
{
    return std::clamp(compactAmount(top).size() * 6.2 + 10, 28.0, 56.0);
}

int AppChartStyles::labelStep(double availableWidth, double leftTitleWidth, const QStringList& monthLabels)
{
    const double perMonth = std::max(availableWidth - leftTitleWidth, 1.0) / 12;
    qsizetype longest = 1;
    for (const QString& label : monthLabels)
        longest = std::max(longest, label.size());
    // Three-letter names need 3 * 6 + 8 = 26 per month, so 312 beside the left titles.
    return perMonth >= longest * 6 + 8 ? 1 : 2;
}

QString AppChartStyles::bottomTitle(double x, int step, const QStringList& monthLabels)
{
    const double k = std::round(x);
    if (std::abs(x - k) > 0.01 || k < 0 || k > 11)
        return {};
    const int month = int(k);
    // step must not be 0; 2 keeps months 0, 2, 4 and so on.
    if (month % step != 0 || month >= monthLabels.size())
        return {};
    return monthLabels.at(month);
}

QString AppChartStyles::dollarTooltip(double value) { return DartFormat::toStringAsFixed(value, 0); }

QString AppChartStyles::cleanTooltip(double value) { return KivFormat::money(value); }

}  // namespace kiv
