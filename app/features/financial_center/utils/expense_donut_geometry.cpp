/*
 * Turns expense amounts into the shapes of a donut chart. entriesOf drops what cannot be a slice,
 * then `of` sizes the ring from the canvas and walks the entries once, with a running angle that
 * places each arc and its label. Fractions are taken of the `total` passed in, so the ring closes
 * only when that total is the sum of the entries.
 */
#include "expense_donut_geometry.h"

#include "core/utils/dart_format.h"
#include "features/financial_center/utils/financial_tiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiv {

namespace {

constexpr double kPi = std::numbers::pi;

// Rounds to the nearest unit: a quarter turn, pi/2, gives 90 * 16 = 1440.
int sixteenthsOfDegree(double radians) { return int(std::lround(radians * 180.0 / kPi * 16.0)); }

// The text's start along one axis: from `wanted`, kept between 2 and the far edge less the text
// and 2; on a canvas too small for the text, at 2.
double clampStart(double wanted, double extent, double canvas)
{
    // On a canvas of 200 a text of 50 may start between 2 and 148. The early return also keeps the
    // bounds in order, which std::clamp requires.
    const double last = canvas - extent - 2;
    if (last < 2)
        return 2;
    return std::clamp(wanted, 2.0, last);
}

}  // namespace

std::vector<std::pair<ExpenseType, double>> ExpenseDonutGeometry::entriesOf(const OrderedMap<ExpenseType, double>& distribution)
{
    std::vector<std::pair<ExpenseType, double>> out;
    // The comparison is false for NaN too, so such an amount is dropped with zeros and negatives.
    for (const auto& [type, amount] : distribution)
        if (amount > 0)
            out.emplace_back(type, amount);
    return out;
}

ExpenseDonutGeometry ExpenseDonutGeometry::of(const std::vector<std::pair<ExpenseType, double>>& entries, double total,
                                              QSizeF canvas, const Measure& measureLabel)
{
    ExpenseDonutGeometry g;
    if (total == 0 || !std::isfinite(total) || entries.empty())
        return g;
    g.drawn = true;
    const double w = canvas.width();
    const double h = canvas.height();
    g.centre = QPointF(w / 2, h / 2);
    // A 400 by 300 canvas gives radius 150 - 60 = 90, ring width 36 (0.45 * 90 = 40.5 is capped)
    // and arc radius 72.
    g.radius = std::max(std::min(w, h) / 2 - 60, 40.0);
    g.ringWidth = std::min(0.45 * g.radius, 36.0);
    g.arcRadius = g.radius - g.ringWidth / 2;
    g.centreLabelMiddle = g.centre - QPointF(0, 9);
    g.centreAmountMiddle = g.centre + QPointF(0, 9);

    double angle = -kPi / 2;
    for (const auto& [type, amount] : entries) {
        const double fraction = amount / total;
        const double sweep = fraction * 2 * kPi;
        Arc arc;
        arc.type = type;
        arc.color = expenseTypeColor(type);
        arc.start = angle;
        arc.sweep = sweep - kGap;
        // Negated because Qt counts angles the other way round: the first start, -pi/2, becomes
        // +1440, which is twelve o'clock there as well.
        arc.qtStart = -sixteenthsOfDegree(arc.start);
        arc.qtSpan = -sixteenthsOfDegree(arc.sweep);
        g.arcs.push_back(arc);

        if (100 * fraction >= kLabelMinPercent) {
            Label label;
            label.type = type;
            label.color = arc.color;
            label.angle = angle + sweep / 2;
            const QPointF u(std::cos(label.angle), std::sin(label.angle));
            label.p1 = g.centre + (g.radius + 4) * u;
            label.p2 = g.centre + (g.radius + 18) * u;
            label.rightSide = u.x() >= 0;
            label.p3 = label.p2 + QPointF(label.rightSide ? 14 : -14, 0);
            label.text = DartFormat::toStringAsFixed(100 * fraction, 1) + QLatin1Char('%');
            const QSizeF size = measureLabel ? measureLabel(label.text) : QSizeF();
            const double left = label.rightSide ? label.p3.x() + 2 : label.p3.x() - size.width() - 2;
            const double top = label.p3.y() - size.height() / 2;
            // Only the text is moved to stay inside the canvas; the elbow line's points keep their
            // places.
            label.textRect = QRectF(clampStart(left, size.width(), w), clampStart(top, size.height(), h), size.width(),
                                    size.height());
            g.labels.push_back(label);
        }
        // Advances by the full sweep, not the shortened one, so the gaps do not add up and shift
        // later slices.
        angle += sweep;
    }
    return g;
}

}  // namespace kiv
