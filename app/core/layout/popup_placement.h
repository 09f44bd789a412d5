#pragma once
// Where a pop-up or dialog stands so that it lies inside an area (the window, or the device's
// screen in a preview): moved back in from the end it overflows, and at the area's start when it
// is larger than the area.

#include <QRect>

#include <algorithm>

namespace kiv {

inline QRect keepInside(const QRect& popup, const QRect& area)
{
    QRect r = popup;
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

}  // namespace kiv
