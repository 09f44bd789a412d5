#pragma once
// Fonts sized in the design's logical pixels (the design writes them as points): the application
// font at that size and weight, whatever the screen's dots per inch.

#include <QFont>
#include <QWidget>

namespace kiv {

inline QFont designFont(const QWidget* widget, double px, int weight = QFont::Normal)
{
    QFont f = widget->font();
    const int dpi = widget->logicalDpiY();
    f.setPointSizeF(px * 72.0 / (dpi > 0 ? dpi : 96));
    f.setWeight(QFont::Weight(weight));
    return f;
}

}  // namespace kiv
