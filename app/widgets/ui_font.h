#pragma once
// A font of a size given in logical pixels, as designs give them (Qt sizes fonts in points:
// 96 logical pixels to the inch). Only size, weight and spacing are set, so a widget given it
// keeps following the application's family when the language switches.

#include <QFont>

namespace kiv {

inline QFont uiFont(double px, QFont::Weight weight, double letterSpacingPx = 0)
{
    QFont f;
    f.setPointSizeF(px * 0.75);
    f.setWeight(weight);
    if (letterSpacingPx != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacingPx);
    return f;
}

}  // namespace kiv
