// The navigation rail over a real navigator and language holder: Back and Home follow the pages,
// the rail turns compact on narrow windows, stands on the right in Arabic with its menu opening
// towards the content, and choosing the current language again changes nothing.

#include "shell_fixture.h"

#include "core/locale/locale_provider.h"
#include "core/routing/app_routes.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/navigator.h"
#include "widgets/sidebar_button.h"

#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>

using namespace kiv;
using namespace kiv::test;

namespace {

// A window with the rail beside a navigator whose routes are plain pages.
struct RailHost {
    QWidget window;
    LocaleProvider locale;
    // Declared before rail on purpose: members are initialised in declaration order, and the
    // rail's initialiser uses both the locale and the navigator.
    Navigator* navigator = new Navigator;
    GlassNavBar* rail;

    // Without an accent the rail is built in its plain form.
    explicit RailHost(std::optional<NavPillar> accent = {}) : rail(new GlassNavBar(*navigator, locale, accent))
    {
        navigator->setRoutes({{routes::home, [] { return new QWidget; }},
                              {routes::systemManagement, [] { return new QWidget; }}});
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(rail);
        // The stretch gives the navigator the width the rail leaves, so the rail keeps the 64 or
        // 40 px the tests read. A horizontal layout also mirrors right to left, which moves the
        // rail across.
        row->addWidget(navigator, 1);
        window.resize(1024, 700);
        window.move(300, 0);
        window.show();
        settle();
    }
    // The buttons are looked up by key in the rail on each call, so tests hold no pointer to them
    // between steps.
    SidebarButton* back() const { return findByKey<SidebarButton>(rail, QStringLiteral("nav_back_button")); }
    SidebarButton* home() const { return findByKey<SidebarButton>(rail, QStringLiteral("nav_home_button")); }
};

}  // namespace

// Goes through the combinations of depth and page name. Back depends on there being a page below,
// Home on whether the remaining page is the home page.
TEST(NavigationRail, BackAndHomeFollowTheNavigator)
{
    RailHost host;
    host.navigator->pushNamed(routes::home);
    settle();
    EXPECT_FALSE(host.back()->isEnabled());
    EXPECT_FALSE(host.home()->isEnabled());
    EXPECT_TRUE(host.back()->toolTip().isEmpty()) << "a disabled button shows no tooltip";

    host.navigator->pushNamed(routes::systemManagement);
    settle();
    EXPECT_TRUE(host.back()->isEnabled());
    EXPECT_TRUE(host.home()->isEnabled());
    EXPECT_EQ(host.home()->toolTip(), QStringLiteral("Home"));

    QTest::mouseClick(host.home(), Qt::LeftButton);
    settle();
    EXPECT_EQ(host.navigator->names(), QStringList{routes::home});
    EXPECT_FALSE(host.back()->isEnabled());
    EXPECT_FALSE(host.home()->isEnabled());

    // A single page without a name counts as home; a single named page does not.
    host.navigator->pushNamedAndRemoveAll(routes::systemManagement);
    settle();
    // One page is left, so there is nothing to go back to, yet it is not home and Home stays
    // usable.
    EXPECT_FALSE(host.back()->isEnabled());
    EXPECT_TRUE(host.home()->isEnabled());
    host.navigator->pop();
    auto* unnamed = new QWidget;
    host.navigator->push(unnamed);
    // Removes pages from the bottom until the unnamed one stands alone; the second condition keeps
    // the loop from removing that page itself.
    while (host.navigator->depth() > 1 && host.navigator->widget(0) != unnamed)
        host.navigator->removeWidget(host.navigator->widget(0));
    // removeWidget takes pages out behind the navigator's own calls, so the signal is sent by hand
    // for the rail to update.
    emit host.navigator->pagesChanged();
    ASSERT_EQ(host.navigator->depth(), 1);
    EXPECT_FALSE(host.home()->isEnabled());
}

TEST(NavigationRail, BackGoesOneDownAndAccentTurnsTheInkWhite)
{
    RailHost host(NavPillar::finance);
    host.navigator->pushNamed(routes::home);
    host.navigator->pushNamed(routes::systemManagement);
    settle();
    EXPECT_EQ(host.back()->inkColor(), QColor(Qt::white));
    QTest::mouseClick(host.back(), Qt::LeftButton);
    settle();
    EXPECT_EQ(host.navigator->names(), QStringList{routes::home});
    // Disabled on an accented rail: white at 38 %.
    EXPECT_EQ(host.back()->inkColor().rgb(), QColor(Qt::white).rgb());
    // rgb() above ignores transparency, so the alpha is checked apart, with a small tolerance for
    // its stored precision.
    EXPECT_NEAR(host.back()->inkColor().alphaF(), 0.38, 0.01);
}

// The window's width decides, not the rail's: 599 px gives the 40 px rail and 600 px the 64 px
// one. Widening again shows that the change works both ways.
TEST(NavigationRail, NarrowWindowsGetTheCompactRail)
{
    RailHost host;
    EXPECT_EQ(host.rail->width(), 64);
    host.window.resize(599, 700);
    settle();
    EXPECT_TRUE(host.rail->isCompact());
    EXPECT_EQ(host.rail->width(), 40);
    host.window.resize(600, 700);
    settle();
    EXPECT_FALSE(host.rail->isCompact());
    EXPECT_EQ(host.rail->width(), 64);
}

TEST(NavigationRail, ArabicStandsRightAndOpensTheMenuToItsLeft)
{
    // The pure placement first: over the control, one rail's width towards the content.
    const QRect control(1000, 500, 64, 50);
    // Left to right the menu starts one rail's width from the control, 1000 + 64 = 1064, at the
    // control's own height.
    EXPECT_EQ(GlassNavBar::languageMenuTopLeft(control, 64, 180, false), QPoint(1064, 500));
    // Mirrored, it starts at 1064 - 64 - 180 = 820. A menu 180 px wide then covers 820 to 999 and
    // ends just left of the control at 1000.
    EXPECT_EQ(GlassNavBar::languageMenuTopLeft(control, 64, 180, true), QPoint(1064 - 64 - 180, 500));

    RailHost host;
    host.window.resize(700, 500);
    host.locale.setLocale(QStringLiteral("ar"));
    // The host does not derive a direction from the language, so the test sets both.
    host.window.setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_GT(host.rail->x(), host.navigator->x());
    // QRect::right() is the last column inside the rectangle, hence the width minus one.
    EXPECT_EQ(host.rail->geometry().right(), host.window.width() - 1);

    host.rail->openLanguageMenu();
    QMenu* menu = host.rail->languageMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    // The menu is a window of its own with screen coordinates, so the rail's edge is mapped to the
    // screen before comparing.
    const int railLeft = host.rail->mapToGlobal(QPoint(0, 0)).x();
    EXPECT_LE(menu->geometry().right(), railLeft);
    menu->close();
}

TEST(NavigationRail, BacksArrowPointsTheWayBackInEitherDirection)
{
    // Where the arrow's ink sits: the head makes its mass lean to the side it points to.
    const auto inkCentre = [](SidebarButton* button) {
        // Averages the x of the dark pixels in the upper half of the picture; a grey value below
        // 200 counts as ink.
        const QImage image = button->grab().toImage();
        double sum = 0, count = 0;
        for (int y = 0; y < image.height() / 2; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200) {
                    sum += x;
                    ++count;
                }
        // The result is the offset from the button's middle: a mean of 30 in a picture 64 wide
        // gives -2. Without ink it is 0, which fails both checks below instead of passing by
        // chance.
        return count > 0 ? sum / count - image.width() / 2.0 : 0.0;
    };
    RailHost host;
    host.navigator->pushNamed(routes::home);
    host.navigator->pushNamed(routes::systemManagement);
    settle();
    EXPECT_LT(inkCentre(host.back()), -0.5) << "left to right it points left";
    host.window.setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_GT(inkCentre(host.back()), 0.5) << "right to left it points right";
}

TEST(NavigationRail, ChoosingTheCurrentLanguageNotifiesNothing)
{
    RailHost host;
    settle();
    // The spy is attached after the window has settled, so signals from building it are not
    // counted.
    QSignalSpy changed(&host.locale, &LocaleProvider::changed);
    auto* code = findByKey<QAbstractButton>(host.rail, QStringLiteral("nav_language_button"));
    EXPECT_EQ(code->text(), QStringLiteral("EN"));

    host.rail->openLanguageMenu();
    ASSERT_TRUE(waitUntil([&] { return host.rail->languageMenu()->isVisible(); }));
    // The rail is 64 px wide, so the menu has to begin at its right edge or beyond.
    EXPECT_GE(host.rail->languageMenu()->x(), host.rail->mapToGlobal(QPoint(64, 0)).x()) << "left to right it opens rightwards";
    QTest::mouseClick(findByKey<QAbstractButton>(host.rail->languageMenu(), QStringLiteral("lang_option_en")), Qt::LeftButton);
    settle();
    EXPECT_EQ(changed.count(), 0);

    host.rail->openLanguageMenu();
    QTest::mouseClick(findByKey<QAbstractButton>(host.rail->languageMenu(), QStringLiteral("lang_option_ar")), Qt::LeftButton);
    settle();
    // Exactly one signal for a real change, which also proves that the spy would have caught one
    // after the first choice.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(host.locale.languageCode(), QStringLiteral("ar"));
    // The same button object shows the new code, so the rail updates its texts in place.
    EXPECT_EQ(code->text(), QStringLiteral("AR"));
    EXPECT_EQ(host.back()->label(), QStringLiteral("رجوع"));
}
