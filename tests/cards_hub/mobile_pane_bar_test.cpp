// The pane bar keeps no selection of its own: it reports taps and draws what its owner says.

#include "core/theme/app_colors.h"
#include "support/screen_helpers.h"
#include "widgets/mobile_pane_bar.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace kiv;
using namespace kiv::test;

namespace {

// How many pixels of a segment are close to the accent.
int accentPixels(MobilePaneBar& bar, int index)
{
    // The grab is cut to the one segment's rectangle, so accent drawn in its neighbour is not
    // counted.
    const QImage image = bar.grab(bar.segmentRect(index)).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Red must lie between 0x61 and 0x9F while green stays under 0x30 and blue under 0x50.
            // White, black and greys fall outside, since equal channels cannot meet both limits.
            if (c.red() > 0x60 && c.red() < 0xA0 && c.green() < 0x30 && c.blue() < 0x50)
                ++count;
        }
    return count;
}

}  // namespace

TEST(MobilePaneBar, DrawsTheOwnersSelectionAndReportsEveryTap)
{
    // Set before the bar is built and shown. With animations on, the grab right after
    // setSelectedIndex could catch a frame between the two selections.
    MobilePaneBar::setAnimationsEnabled(false);
    MobilePaneBar bar({{QStringLiteral("tune"), QStringLiteral("Setup")}, {QStringLiteral("visibility"), QStringLiteral("Preview")}},
                      1, AppColors::cardsAccent);
    bar.resize(400, bar.sizeHint().height());
    bar.show();
    QList<int> taps;
    QObject::connect(&bar, &MobilePaneBar::segmentTapped, [&](int i) { taps << i; });

    EXPECT_GT(accentPixels(bar, 1), 20);
    EXPECT_EQ(accentPixels(bar, 0), 0);

    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.segmentRect(0).center());
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.segmentRect(1).center());
    // The second tap hits segment 1, which is selected already, and is reported like the first.
    EXPECT_EQ(taps, (QList<int>{0, 1}));
    EXPECT_GT(accentPixels(bar, 1), 20);  // still the owner's choice
    EXPECT_EQ(accentPixels(bar, 0), 0);

    bar.setSelectedIndex(0);
    EXPECT_GT(accentPixels(bar, 0), 20);
    EXPECT_EQ(accentPixels(bar, 1), 0);
}

TEST(MobilePaneBar, SegmentsShareTheWidthAndMirrorRightToLeft)
{
    MobilePaneBar bar({{QStringLiteral("tune"), QStringLiteral("A")}, {QStringLiteral("visibility"), QStringLiteral("B")}}, 0,
                      AppColors::cardsAccent);
    bar.resize(400, 58);
    const QRect first = bar.segmentRect(0);
    EXPECT_LT(first.center().x(), 200);
    // One pixel of tolerance leaves room for rounding when the width is split.
    EXPECT_NEAR(first.width(), bar.segmentRect(1).width(), 1);
    bar.setLayoutDirection(Qt::RightToLeft);
    EXPECT_GT(bar.segmentRect(0).center().x(), 200);
    EXPECT_EQ(bar.segmentAt(bar.segmentRect(0).center()), 0);
    // A point left of the bar belongs to no segment and gives -1, not the nearest index.
    EXPECT_EQ(bar.segmentAt(QPoint(-5, 5)), -1);
}
