/*
 * Finds a visible plain window among the application's top-level widgets, or returns null.
 */
#include "main_window.h"

#include <QApplication>
#include <QWidget>

namespace kiv {

QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowType() == Qt::Window)
            return w;
    }
    return nullptr;
}

}  // namespace kiv
