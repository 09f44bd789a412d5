#pragma once
// The expense donut as numbers: the ring's centre, radius and width, one arc per category with a
// small gap after it, the two centre texts and the outside labels of the slices of 3 % or more,
// kept inside the canvas. Angles in radians clockwise from the positive x axis (y down), starting
// at twelve o'clock; each arc also in QPainter::drawArc's units (1/16 degree, counter-clockwise).
// Pure: texts are measured by the caller's function.

#include "core/domain/finance/expense_type.h"
#include "core/utils/ordered_map.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace kiv {

struct ExpenseDonutGeometry {
    static constexpr double kGap = 0.02;
    static constexpr double kLabelMinPercent = 3.0;

    struct Arc {
        ExpenseType type = ExpenseType::other;
        QColor color;
        double start = 0;  // radians
        double sweep = 0;  // radians, the gap taken off
        int qtStart = 0;   // drawArc's start, 1/16 degree
        int qtSpan = 0;    // drawArc's span, 1/16 degree (negative: clockwise)
    };
    struct Label {
        ExpenseType type = ExpenseType::other;
        QColor color;
        double angle = 0;
        QPointF p1, p2, p3;  // the dot and the elbow line
        bool rightSide = true;
        QString text;        // "12.5%"
        QRectF textRect;
    };

    bool drawn = false;  // false: the total is 0 or nothing is positive
    QPointF centre;
    double radius = 0;     // the ring's outer edge
    double ringWidth = 0;
    double arcRadius = 0;  // the stroke's middle
    std::vector<Arc> arcs;
    std::vector<Label> labels;
    QPointF centreLabelMiddle;   // the middle of the centre label ("Total")
    QPointF centreAmountMiddle;  // the middle of the total's amount

    // The entries above 0, in the distribution's order.
    static std::vector<std::pair<ExpenseType, double>> entriesOf(const OrderedMap<ExpenseType, double>& distribution);

    using Measure = std::function<QSizeF(const QString& text)>;
    static ExpenseDonutGeometry of(const std::vector<std::pair<ExpenseType, double>>& entries, double total, QSizeF canvas,
                                   const Measure& measureLabel);
};

}  // namespace kiv
