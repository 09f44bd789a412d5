// The page header bar and the two notices: the middle element centred from 1,100 px on, the
// compact column and its action row, the sideways phone line with its title cut at 170 px, the
// bar's buttons, the card without a title and the PC-only notice.

#include "shell_fixture.h"

#include "core/preview/device_preview.h"
#include "widgets/pc_only_notice.h"
#include "widgets/premium_enterprise_card.h"
#include "widgets/unified_top_action_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

using namespace kiv;
using namespace kiv::test;

namespace {

const QColor kAccent(0x37, 0x30, 0xA3);

// Puts one bar at the top of a plain window. The flags choose which parts the constructor hands to
// the bar, and middle stays null when none is asked for.
struct BarHost {
    QWidget window;
    UnifiedTopActionBar* bar;
    QLabel* middle = nullptr;

    BarHost(bool compact, bool withMiddle, bool withActions, const QString& title = QStringLiteral("Clients Registry"))
    {
        // The empty lambdas matter: a button built with nullptr in their place is disabled, as the
        // button test below shows.
        QList<QWidget*> leading{UnifiedTopActionBar::secondaryButton(kAccent, compact, false, QStringLiteral("tune"),
                                                                      QStringLiteral("Settings"), [] {}),
                                UnifiedTopActionBar::secondaryButton(kAccent, compact, false, QStringLiteral("print"),
                                                                      QStringLiteral("Reports"), [] {})};
        QList<QWidget*> actions;
        if (withActions)
            actions = {UnifiedTopActionBar::primaryButton(kAccent, compact, false, QStringLiteral("check"), QStringLiteral("Add Shop"), [] {})};
        if (withMiddle) {
            middle = new QLabel(QStringLiteral("Today: 1,250"));
            middle->setObjectName(QStringLiteral("middle"));
        }
        bar = new UnifiedTopActionBar(kAccent, title, leading, actions, compact, middle);
        // Giving the layout the window as parent makes the window own the bar once it is added, so
        // the raw pointers need no delete. With zero margins the bar spans the window, so a width
        // passed to showAt is also the bar's width.
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(bar);
        column->addStretch(1);
    }
    // Geometry may be read only after this returns, because layouts are applied while events are
    // processed. Calling it again on the same host moves the same bar to another width.
    void showAt(int width, int height = 700)
    {
        window.resize(width, height);
        window.show();
        settle();
    }
};

}  // namespace

// One host is narrowed through 1100, 1099 and 620 px. The order counts, because the height read at
// 1099 is the one-line height that the last step compares against.
TEST(HeaderBar, MiddleStandsCentredFrom1100)
{
    BarHost host(false, true, true);
    host.showAt(1100);
    EXPECT_EQ(host.bar->arrangement(), UnifiedTopActionBar::Arrangement::centredMiddle);
    const QRect middle(host.middle->mapTo(host.bar, QPoint(0, 0)), host.middle->size());
    // At 1100 px the middle's centre must lie within 548 to 552. The 2 px leave room for integer
    // rounding in QRect::center.
    EXPECT_NEAR(middle.center().x(), host.bar->width() / 2, 2);

    host.showAt(1099);
    EXPECT_EQ(host.bar->arrangement(), UnifiedTopActionBar::Arrangement::wrap);
    const QRect wrapped(host.middle->mapTo(host.bar, QPoint(0, 0)), host.middle->size());
    // The title group is wider than the single action: spread evenly, the middle is off centre.
    EXPECT_GT(std::abs(wrapped.center().x() - host.bar->width() / 2), 20);
    // The title ends before the middle begins, so the two still stand side by side in the wrap
    // arrangement.
    const QRect title(host.bar->titleLabel()->mapTo(host.bar, QPoint(0, 0)), host.bar->titleLabel()->size());
    EXPECT_LT(title.right(), wrapped.left());

    // Too narrow for one line: the parts wrap and the bar grows.
    const int oneLine = host.bar->height();
    host.showAt(620);
    EXPECT_GT(host.bar->height(), oneLine);
    // The button is found by its text among the bar's children. The assertion stops the test
    // before a null pointer is used below.
    QAbstractButton* action = nullptr;
    for (auto* b : host.bar->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("Add Shop"))
            action = b;
    ASSERT_TRUE(action);
    // Maps the point just under the label into bar coordinates. An action starting at or below it
    // shares no line with the title.
    const int titleBottom = host.bar->titleLabel()->mapTo(host.bar, QPoint(0, host.bar->titleLabel()->height())).y();
    EXPECT_GE(action->mapTo(host.bar, QPoint(0, 0)).y(), titleBottom) << "the actions wrap below";
}

TEST(HeaderBar, CompactShowsTheActionRowOnlyWithActions)
{
    BarHost without(true, true, false);
    without.showAt(400);
    EXPECT_EQ(without.bar->arrangement(), UnifiedTopActionBar::Arrangement::compact);
    EXPECT_EQ(without.bar->actionRow(), nullptr);
    EXPECT_TRUE(without.middle->isVisible());

    BarHost with(true, false, true);
    with.showAt(400);
    // An assertion and not an expectation, since the next line dereferences the row.
    ASSERT_NE(with.bar->actionRow(), nullptr);
    auto* action = with.bar->actionRow()->findChild<QAbstractButton*>();
    ASSERT_TRUE(action);
    // In a 400 px window, a lone action wider than 300 px has been stretched over the row.
    EXPECT_GT(action->width(), 300) << "the actions share the row's width";
}

TEST(HeaderBar, SidewaysPhoneShowsOneLineWithTheTitleCut)
{
    // The preview setting belongs to the process and would reach later tests, so the last line
    // resets it. The checks in between are expectations, which let the test run on to that reset
    // even when one fails.
    DevicePreview::configure({QStringLiteral("--device=phone")});
    BarHost host(true, false, true, QStringLiteral("A very long page title that cannot fit in the line"));
    host.showAt(915, 412);
    EXPECT_EQ(host.bar->arrangement(), UnifiedTopActionBar::Arrangement::landscape);
    EXPECT_LE(host.bar->titleLabel()->width(), 170);
    // 0x2026 is the ellipsis character. The label's own text is shortened while title() keeps the
    // full string, which is why the upright check can compare the two.
    EXPECT_TRUE(host.bar->titleLabel()->text().endsWith(QChar(0x2026)));
    // Held upright it is the compact column again.
    host.showAt(412, 915);
    EXPECT_EQ(host.bar->arrangement(), UnifiedTopActionBar::Arrangement::compact);
    EXPECT_EQ(host.bar->titleLabel()->text(), host.bar->title());
    DevicePreview::resetForTests();
}

TEST(HeaderBar, ButtonsDenseOnOneLineAndDisabledWithoutAction)
{
    // These buttons have no parent, so the unique_ptrs own them. Two labels of different length at
    // the same height show that extra text goes into width.
    std::unique_ptr<QAbstractButton> dense(
        UnifiedTopActionBar::primaryButton(kAccent, true, true, QStringLiteral("check"), QStringLiteral("A rather long label"), [] {}));
    std::unique_ptr<QAbstractButton> denseShort(
        UnifiedTopActionBar::primaryButton(kAccent, true, true, QStringLiteral("check"), QStringLiteral("Go"), [] {}));
    EXPECT_EQ(dense->sizeHint().height(), 34);
    EXPECT_EQ(denseShort->sizeHint().height(), 34);
    EXPECT_GT(dense->sizeHint().width(), denseShort->sizeHint().width()) << "the label is never wrapped";
    EXPECT_EQ(dense->minimumSizeHint(), dense->sizeHint());

    std::unique_ptr<QAbstractButton> none(
        UnifiedTopActionBar::secondaryButton(kAccent, false, false, QStringLiteral("tune"), QStringLiteral("Settings"), nullptr));
    EXPECT_FALSE(none->isEnabled());
    int pressed = 0;
    // pressed is declared before the button that refers to it, so it outlives the callback.
    std::unique_ptr<QAbstractButton> some(UnifiedTopActionBar::secondaryButton(
        kAccent, false, false, QStringLiteral("tune"), QStringLiteral("Settings"), [&pressed] { ++pressed; }));
    // A widget that was never laid out has no useful size. Taking the size hint puts the click,
    // which lands in the widget's centre by default, inside a properly sized button.
    some->resize(some->sizeHint());
    QTest::mouseClick(some.get(), Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST(HeaderBar, CardWithoutTitleHasNoStripAndTheNoticeShowsItsTexts)
{
    PremiumEnterpriseCard untitled(QString(), new QLabel(QStringLiteral("form")));
    untitled.show();
    // The strip exists even without a title and is merely hidden. Visibility also depends on the
    // parents, hence the show() before the check.
    EXPECT_FALSE(untitled.titleStrip()->isVisible());
    EXPECT_FALSE(visibleTexts(&untitled).contains(QString()));
    PremiumEnterpriseCard titled(QStringLiteral("Router"), new QLabel(QStringLiteral("form")));
    titled.show();
    EXPECT_TRUE(titled.titleStrip()->isVisible());
    // Comparing the whole list checks the order, title before content, and rules out further
    // visible texts.
    EXPECT_EQ(visibleTexts(&titled), (QStringList{QStringLiteral("Router"), QStringLiteral("form")}));

    PcOnlyNotice notice(QStringLiteral("Requires the Kiv PC version"), QStringLiteral("Runs on the PC only."));
    notice.show();
    EXPECT_EQ(visibleTexts(&notice), (QStringList{QStringLiteral("Requires the Kiv PC version"), QStringLiteral("Runs on the PC only.")}));
}
