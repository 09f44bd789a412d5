#pragma once
// A filled or outlined rounded rectangle (a badge, an icon tile, a button) painted from a pixmap made once per size,
// radius, colour and pixel ratio. Qt's raster engine hands an antialiased shape of more than about
// a hundred spans to its thread pool and waits for it: on a busy two-core machine the painting
// thread then sleeps until those threads get a core, once per shape and row of a table. A pixmap
// of the shape is blended line by line on the painting thread.

#include <QColor>
#include <QRect>

class QPainter;

namespace kiv {

// The same pixels as drawRoundedRect(rect, radius, radius) with an antialiased painter, no pen and
// `fill` as brush, for a painter that only translates.
void paintRoundedFill(QPainter& painter, const QRect& rect, qreal radius, const QColor& fill);
// The same for a one-pixel outline inside `rect` (an outlined button): the pixels of
// drawRoundedRect(rect adjusted by half a pixel, radius, radius) with a pen of width 1 and no brush.
void paintRoundedOutline(QPainter& painter, const QRect& rect, qreal radius, const QColor& line);

}  // namespace kiv
