#pragma once
// The dialog a flow opens, found among the top-level windows once it shows: the one named so
// and visible (a dialog closed before is hidden until it is deleted).

#include "support/screen_helpers.h"

#include <QApplication>
#include <QWidget>

namespace kiv::test {

template <typename T = QWidget>
T* visibleDialog(const char* name, int timeoutMs = 5000)
{
    T* found = nullptr;
    waitUntil(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String(name) && top->isVisible())
                    found = qobject_cast<T*>(top);
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

}  // namespace kiv::test
