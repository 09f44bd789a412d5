/*
 * Fits a card rectangle into the drawing area and places elements on it. compute() derives the
 * rectangle, the side lengths and the unit together, and centreOf(), elementBox() and dragged()
 * then work from that rectangle alone. Positions are fractions of the card, so they survive a
 * resize; ticks() and guides() answer in millimetres.
 */
#include "card_canvas_geometry.h"

#include <algorithm>
#include <cmath>

namespace kiv {

CardCanvasGeometry CardCanvasGeometry::compute(const QSizeF& area, double cardWidthMm, double cardHeightMm)
{
    CardCanvasGeometry g;
    const bool sized = cardWidthMm > 0 && cardHeightMm > 0;
    const double aspect = sized ? cardWidthMm / cardHeightMm : kDefaultWidthMm / kDefaultHeightMm;
    g.widthMm = cardWidthMm > 0 ? cardWidthMm : kDefaultWidthMm;
    g.heightMm = cardHeightMm > 0 ? cardHeightMm : kDefaultHeightMm;

    // An area smaller than the two rulers gives 0 here rather than a negative length, so the card
    // becomes empty; dragged() tests for that.
    const double availW = std::max(0.0, area.width() - 2 * kRulerDepth);
    const double availH = std::max(0.0, area.height() - 2 * kRulerDepth);
    // The full width is tried first, and the height decides only when the card would be too tall.
    // With the default card in 436 × 236, 400 × 200 is left: a width of 400 needs a height of
    // 252.3, so the card becomes about 317 × 200 and the unit 2.
    double w = availW, h = availW / aspect;
    if (h > availH) {
        h = availH;
        w = availH * aspect;
    }
    g.card = QRectF((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    g.unit = h / 100;
    return g;
}

QPointF CardCanvasGeometry::centreOf(double x, double y) const
{
    return {card.left() + x * card.width(), card.top() + y * card.height()};
}

QRectF CardCanvasGeometry::elementBox(double x, double y, const QSizeF& size) const
{
    const QPointF c = centreOf(x, y);
    return {c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()};
}

QPointF CardCanvasGeometry::dragged(double x, double y, double dx, double dy) const
{
    if (card.width() <= 0 || card.height() <= 0)
        return {x, y};
    // Dividing by the card's size turns pixels into fractions: 30 pixels on a card 300 wide move x
    // by 0.1.
    return {std::clamp(x + dx / card.width(), 0.0, 1.0), std::clamp(y + dy / card.height(), 0.0, 1.0)};
}

std::vector<RulerTick> CardCanvasGeometry::ticks(double sideMm)
{
    std::vector<RulerTick> out;
    // A side of 85.6 ends at tick 85, which makes 86 ticks with the one at 0.
    const int last = int(std::floor(sideMm));
    for (int i = 0; i <= last; ++i) {
        const bool major = i % 5 == 0;
        out.push_back({i, major ? kLongTick : kShortTick, major});
    }
    return out;
}

std::vector<double> CardCanvasGeometry::guides(double sideMm)
{
    std::vector<double> out;
    // The strict comparison keeps a line off the far edge: a side of 85 stops at 80, one of 85.6
    // at 85.
    for (int i = 1; i * kGuideStepMm < sideMm; ++i)
        out.push_back(i * kGuideStepMm);
    return out;
}

}  // namespace kiv
