#pragma once
// A frame (a card's shadow, edge and rounded corners) painted at any size from one small template.
// Qt's raster engine hands an antialiased shape of more than about a hundred rows to its thread
// pool and waits for it, so a large card drawn shape by shape put the painting thread to sleep on
// every paint of every card until those threads got a core. The template is drawn once per look
// and pixel ratio, with its corners and a short straight stretch of each side between them; a
// frame of any size is put together from unscaled pieces of it (the corners, the sides in
// stretches, the inside one flat fill), each a plain copy on the painting thread.

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QString>

#include <functional>

class QPainter;

namespace kiv {

struct NinePartLook {
    // Names the look (its shapes and colours): one template is drawn per key and pixel ratio.
    QString key;
    // How far in from each side of the frame its pixels are not the same along that side: the
    // shadow's reach plus the corner's radius and its antialiased edge.
    QMargins corners;
    // The opaque colour everywhere within `corners`.
    QColor inside;
    // Draws the whole frame into `frame`, shape by shape.
    std::function<void(QPainter&, const QRect& frame)> paint;
};

// Paints `frame` from the look's template and answers true. Answers false and paints nothing where
// the pieces would not give the pixels `look.paint` gives: a painter that does more than move by
// whole pixels, a fractional pixel ratio, an opacity or a composition other than plain, an engine
// other than the raster one, a thread other than the application's, a frame smaller than its
// corners, an inside that is not opaque.
bool paintNinePart(QPainter& painter, const QRect& frame, const NinePartLook& look);

}  // namespace kiv
