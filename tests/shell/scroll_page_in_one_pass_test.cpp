#include "widgets/scroll_page_in_one_pass.h"

#include "support/screen_helpers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace kiv;
using namespace kiv::test;

namespace {

struct ScrollPage {
    QWidget window;
    QScrollArea* area = new QScrollArea;
    QWidget* page = new QWidget;
    QWidget* card = new QWidget;
    PaintCounter cardPaints{card};

    ScrollPage()
    {
        page->setStyleSheet(QStringLiteral("background: #f5f7fa;"));
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        card->setFixedHeight(120);
        column->addWidget(card);
        column->addStretch(1);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(page);
        paintScrollPageInOnePass(*area);
        (new QVBoxLayout(&window))->addWidget(area);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(400, 300);
        window.show();
        settle();
    }
};

}  // namespace

// A page due for a repaint together with one of its cards paints the card once (a page that fills
// itself paints it twice), and its background is still the page's own colour.
TEST(SharedWidgets, AScrollPageRepaintedWithItsCardsPaintsEachCardOnceAndKeepsItsBackground)
{
    ScrollPage scroll;

    scroll.cardPaints.count = 0;
    scroll.page->update();
    scroll.card->update();
    settle();
    EXPECT_EQ(scroll.cardPaints.count, 1);

    const QImage shot = scroll.window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(8, 8), QColor(0xf5, 0xf7, 0xfa));
    EXPECT_EQ(shot.pixelColor(200, 250), QColor(0xf5, 0xf7, 0xfa));
}
