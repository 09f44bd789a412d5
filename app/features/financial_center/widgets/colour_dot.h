#pragma once
// A filled circle of a category's colour, as the legend and the expense rows show it.

#include <QColor>
#include <QPixmap>

namespace kiv {

QPixmap colourDot(const QColor& colour, int diameter);

}  // namespace kiv
