#pragma once
// The decorations of painted cards: the large card is white, rounded by 16, edged in the
// outline colour, with one soft shadow a little below it. A widget that paints one keeps
// cardMargins() free around it for the shadow.

#include "widgets/nine_part_frame.h"

#include <QMargins>
#include <QRectF>

class QPainter;

namespace kiv {

class AppDecorations {
public:
    static QMargins cardMargins() { return {4, 2, 4, 6}; }
    // Paints the card with its shadow into `card` (the card's own rectangle, inside the margins):
    // from the card's template where the card lies on whole pixels, else shape by shape.
    static void paintCardLarge(QPainter& painter, const QRectF& card, double radius = 16);
    // The same card drawn shape by shape (several antialiased rounded rectangles).
    static void paintCardLargeShapes(QPainter& painter, const QRectF& card, double radius = 16);
    // The card with its margins as a frame made of a template's pieces.
    static NinePartLook cardLargeLook(double radius = 16);
};

}  // namespace kiv
