#pragma once
// The size a page is laid out at: its top-level widget's size (the window in the normal copy, the
// device's screen inside a preview frame). The layout tests take it.

#include "core/layout/screen_type.h"

#include <QSizeF>
#include <QWidget>

namespace kiv {

inline QSizeF viewSize(const QWidget* widget) { return widget->window()->size(); }
inline ScreenType screenTypeOf(const QWidget* widget) { return screenTypeOf(viewSize(widget).width()); }

}  // namespace kiv
