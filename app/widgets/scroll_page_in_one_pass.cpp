/*
 * Turns off both background fills and leaves the page to its style sheet; call it after setWidget.
 */
#include "scroll_page_in_one_pass.h"

#include <QScrollArea>

namespace kiv {

void paintScrollPageInOnePass(QScrollArea& area)
{
    if (QWidget* page = area.widget()) {
        page->setAutoFillBackground(false);
        page->setAttribute(Qt::WA_StyledBackground);
    }
    area.viewport()->setAutoFillBackground(false);
}

}  // namespace kiv
