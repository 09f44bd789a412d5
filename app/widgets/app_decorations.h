#pragma once
// The decorations of painted cards: the large card is white, rounded by 16, edged in the
// outline colour, with one soft shadow a little below it. A widget that paints one keeps
// cardMargins() free around it for the shadow.

#include <QMargins>
#include <QRectF>

class QPainter;

namespace kiv {

class AppDecorations {
public:
    static QMargins cardMargins() { return {4, 2, 4, 6}; }
    // Paints the card with its shadow into `card` (the card's own rectangle, inside the margins).
    static void paintCardLarge(QPainter& painter, const QRectF& card, double radius = 16);
};

}  // namespace kiv
