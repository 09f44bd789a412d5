// The tab strip: its layout by width and tab count, its heights, the scrolling track's least tab
// width and how it keeps the selected tab in view, an index outside the list, its colours on dark
// pages, and the strip bound to stacked pages.

#include "shell_fixture.h"

#include "core/layout/slicer_layout.h"
#include "widgets/kiv_segmented_slicer.h"
#include "widgets/kiv_tab_controller_slicer.h"

#include <QImage>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>

using namespace kiv;
using namespace kiv::test;

namespace {

std::vector<KivSlicerTabItem> tabs(int n, const QString& label = QStringLiteral("Tab"))
{
    std::vector<KivSlicerTabItem> items;
    for (int i = 0; i < n; ++i)
        items.push_back({label + QString::number(i), QStringLiteral("tune")});
    return items;
}

// Looks for one pixel of exactly this colour in a grab of the widget. QColor::rgb() leaves the
// alpha out on both sides, and blended edge pixels do not match, so the colour has to be painted
// plain somewhere.
bool showsColor(QWidget* w, const QColor& color)
{
    const QImage image = w->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
    return false;
}

}  // namespace

TEST(Slicer, LayoutAndHeightFollowWidthCountAndDensity)
{
    struct Case {
        int width, n;
        bool dense, labelSize;
        SlicerLayout layout;
        int height;
    };
    // The cases sit on both sides of two limits: at 559 wide four tabs stack and five go to the
    // compact track, while at 560 even nine stay wide. Dense lowers each height (60 to 44, 54 to
    // 42, 44 to 40), and a label size set by hand brings the dense stacked strip up to 54.
    for (const Case& c : {Case{559, 4, false, false, SlicerLayout::stacked, 60}, Case{559, 5, false, false, SlicerLayout::compactTrack, 44},
                          Case{560, 4, false, false, SlicerLayout::wide, 54}, Case{560, 9, false, false, SlicerLayout::wide, 54},
                          Case{559, 4, true, false, SlicerLayout::stacked, 44}, Case{559, 4, true, true, SlicerLayout::stacked, 54},
                          Case{800, 3, true, false, SlicerLayout::wide, 42}, Case{400, 6, true, false, SlicerLayout::compactTrack, 40}}) {
        KivSegmentedSlicer slicer(tabs(c.n), 0, KivSlicerTheme::crimsonRed);
        slicer.setDense(c.dense);
        if (c.labelSize)
            slicer.setStackedLabelSize(11);
        // The height of 10 is below each expected one, so the height check passes only if the
        // strip sets its own height.
        slicer.resize(c.width, 10);
        slicer.show();
        EXPECT_EQ(slicer.currentLayout(), c.layout) << c.width << "/" << c.n;
        EXPECT_EQ(slicer.height(), c.height) << c.width << "/" << c.n << " dense " << c.dense;
    }
    EXPECT_EQ(slicerLayoutFor(std::numeric_limits<double>::infinity(), 2), SlicerLayout::wide);
}

TEST(Slicer, TrackTabsAreAtLeastTheirShareAndTheSelectedOneStaysInView)
{
    // Five shares of 73.2 make 366, so 34 of the 400 pixels are not shared out. At a width of 20
    // there is nothing left to share and the minimum is 0, not a negative number.
    EXPECT_DOUBLE_EQ(compactTrackMinTabWidth(400, 5), 73.2);
    EXPECT_DOUBLE_EQ(compactTrackMinTabWidth(20, 5), 0);

    // The switch is static and keeps its value for tests that run later in the same process, so
    // each test that depends on it sets it first.
    KivSegmentedSlicer::setAnimationsEnabled(false);
    KivSegmentedSlicer shortLabels(tabs(5, QStringLiteral("T")), 0, KivSlicerTheme::royalBlue);
    shortLabels.resize(400, 44);
    shortLabels.show();
    EXPECT_DOUBLE_EQ(shortLabels.minimumTabWidth(), 73.2);
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(shortLabels.segmentRect(i).width(), 73.2 - 1e-9);
    EXPECT_DOUBLE_EQ(shortLabels.maxScrollOffset(), 0) << "five short tabs fit";

    // Long labels overflow; opened on tab 3 the track shows it centred at once.
    KivSegmentedSlicer::setAnimationsEnabled(true);
    QWidget window;
    auto* slicer = new KivSegmentedSlicer(tabs(7, QStringLiteral("Long tab label ")), 3, KivSlicerTheme::crimsonRed, &window);
    window.resize(400, 60);
    slicer->resize(400, 44);
    window.show();
    settle();
    // Without overflow the scroll offset could only be 0 and the checks below would show nothing,
    // so the test stops here.
    ASSERT_GT(slicer->maxScrollOffset(), 0);
    EXPECT_FALSE(slicer->isScrollAnimating());
    const QRectF third = slicer->segmentRect(3);
    // Index 3 is the middle of seven tabs, far enough from both ends for the track to bring its
    // centre to 200, half of the 400 pixel width, within a pixel.
    EXPECT_NEAR(third.center().x(), slicer->width() / 2.0, 1.0);

    // Outside the list: no segment filled, the scroll stays.
    const double before = slicer->scrollOffset();
    for (int index : {-1, 7}) {
        slicer->setSelectedIndex(index);
        settle();
        EXPECT_DOUBLE_EQ(slicer->scrollOffset(), before);
        // Animations are on, so the old fill may take a moment to go; the picture is polled until
        // the selected colour is gone.
        EXPECT_TRUE(waitUntil([&] { return !showsColor(slicer, slicer->colors().selected); })) << index;
    }

    slicer->setSelectedIndex(0);
    // Checked before the event loop runs again: the way back to tab 0 has to start as an
    // animation, unlike the opening. The wait then needs both the offset at 0 and the animation
    // ended.
    EXPECT_TRUE(slicer->isScrollAnimating());
    EXPECT_TRUE(waitUntil([&] { return slicer->scrollOffset() == 0 && !slicer->isScrollAnimating(); }, 2000));
    EXPECT_TRUE(showsColor(slicer, slicer->colors().selected));
}

TEST(Slicer, ThemeColoursOnDarkPages)
{
    const QColor navy(0x16, 0x22, 0x35);
    const QColor lightLabel(0x94, 0xA3, 0xB8);
    const KivSlicerColors crimson = kivSlicerColors(KivSlicerTheme::crimsonRed, true);
    EXPECT_EQ(crimson.trackBackground, navy);
    EXPECT_EQ(crimson.trackBorder, QColor(0x26, 0x35, 0x4D));
    EXPECT_EQ(crimson.unselected, lightLabel);
    EXPECT_EQ(crimson.selected, QColor(0x7A, 0x0C, 0x1E));
    const KivSlicerColors blue = kivSlicerColors(KivSlicerTheme::royalBlue, true);
    // Royal blue keeps its own track background on dark pages and changes its unselected labels,
    // whereas crimson takes navy for the track.
    EXPECT_EQ(blue.trackBackground, kivSlicerColors(KivSlicerTheme::royalBlue, false).trackBackground);
    EXPECT_EQ(blue.unselected, lightLabel);
    EXPECT_EQ(kivSlicerColors(KivSlicerTheme::emeraldGreen, false).unselected, QColor(0x2F, 0x4F, 0x42));
}

TEST(Slicer, TapsReportAndTheBoundPagesFollow)
{
    KivSegmentedSlicer::setAnimationsEnabled(false);
    QWidget window;
    auto* bound = new KivTabControllerSlicer(tabs(3), KivSlicerTheme::emeraldGreen, &window);
    auto* stack = new QStackedWidget(&window);
    for (int i = 0; i < 3; ++i)
        stack->addWidget(new QWidget);
    // The pages are added first, so the stack already has page 0 as its current one when the strip
    // binds.
    bound->bind(stack);
    bound->resize(700, 54);
    window.resize(700, 200);
    window.show();
    settle();
    KivSegmentedSlicer* slicer = bound->slicer();
    EXPECT_EQ(slicer->selectedIndex(), 0);

    QSignalSpy taps(slicer, &KivSegmentedSlicer::changed);
    QTest::mouseClick(slicer, Qt::LeftButton, {}, slicer->segmentRect(2).center().toPoint());
    EXPECT_EQ(taps.count(), 1);
    EXPECT_EQ(stack->currentIndex(), 2);
    EXPECT_EQ(slicer->selectedIndex(), 2);
    stack->setCurrentIndex(1);
    EXPECT_EQ(slicer->selectedIndex(), 1);

    // Without tap switching the strip only reports.
    bound->setTapSwitchesTab(false);
    QTest::mouseClick(slicer, Qt::LeftButton, {}, slicer->segmentRect(0).center().toPoint());
    EXPECT_EQ(stack->currentIndex(), 1);

    QTabWidget tabWidget;
    tabWidget.addTab(new QWidget, QStringLiteral("a"));
    tabWidget.addTab(new QWidget, QStringLiteral("b"));
    tabWidget.setCurrentIndex(1);
    // Tap switching is turned on again first, or the click below would be reported without
    // changing the page.
    bound->setTapSwitchesTab(true);
    bound->bind(&tabWidget);
    EXPECT_EQ(slicer->selectedIndex(), 1);
    QTest::mouseClick(slicer, Qt::LeftButton, {}, slicer->segmentRect(0).center().toPoint());
    EXPECT_EQ(tabWidget.currentIndex(), 0);
    // The stack is not on page 2 yet, so this call does emit a change, which a leftover connection
    // would carry to the strip.
    stack->setCurrentIndex(2);
    EXPECT_EQ(slicer->selectedIndex(), 0) << "the earlier binding is dropped";

    // Right to left the first tab stands at the right.
    window.setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_GT(slicer->segmentRect(0).left(), slicer->segmentRect(2).left());
}

// From the keyboard the arrows ask for the tab beside the selected one the way they point (mirrored
// right to left), Home and End for the ends; nothing past an end, nothing for the tab already shown.
TEST(Slicer, ArrowKeysMoveTheWayTheyPointAndHomeAndEndReachTheEnds)
{
    KivSegmentedSlicer::setAnimationsEnabled(false);
    QWidget window;
    auto* bound = new KivTabControllerSlicer(tabs(3), KivSlicerTheme::royalBlue, &window);
    auto* stack = new QStackedWidget(&window);
    for (int i = 0; i < 3; ++i)
        stack->addWidget(new QWidget);
    bound->bind(stack);
    bound->resize(700, 54);
    window.resize(700, 200);
    window.show();
    settle();
    KivSegmentedSlicer* slicer = bound->slicer();
    // keyClick sends the key straight to the strip whatever has the focus, so this check is what
    // covers reaching it with Tab.
    EXPECT_EQ(slicer->focusPolicy() & Qt::TabFocus, Qt::TabFocus);

    struct Press {
        Qt::LayoutDirection direction;
        Qt::Key key;
        int expected;
    };
    // The presses run in order from tab 0, each starting where the one before ended: 1, 2, still
    // 2, Home 0, still 0, End 2. Then the direction turns, so Right goes back to 1 and Left on to
    // 2.
    const Press presses[] = {
        {Qt::LeftToRight, Qt::Key_Right, 1}, {Qt::LeftToRight, Qt::Key_Right, 2}, {Qt::LeftToRight, Qt::Key_Right, 2},
        {Qt::LeftToRight, Qt::Key_Home, 0},  {Qt::LeftToRight, Qt::Key_Left, 0},  {Qt::LeftToRight, Qt::Key_End, 2},
        {Qt::RightToLeft, Qt::Key_Right, 1}, {Qt::RightToLeft, Qt::Key_Left, 2},
    };
    for (const Press& press : presses) {
        window.setLayoutDirection(press.direction);
        QTest::keyClick(slicer, press.key);
        SCOPED_TRACE(int(press.key));
        EXPECT_EQ(stack->currentIndex(), press.expected);
        EXPECT_EQ(slicer->selectedIndex(), press.expected);
    }
    QSignalSpy asks(slicer, &KivSegmentedSlicer::changed);
    QTest::keyClick(slicer, Qt::Key_End);
    EXPECT_EQ(asks.count(), 0) << "the tab already shown is not asked for again";
}
