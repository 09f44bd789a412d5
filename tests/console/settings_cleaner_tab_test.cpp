// The router cleaner tab driven offscreen over the router holder on the REST peer and a real
// database: the delete button and banner, the typed confirmation in the real dialog, the veil,
// a slider left at 0, and the tab's width classes.

#include "router_cleaner_fixture.h"

#include "core/repositories/sql_clients_repository.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/system_management/screens/cleaner_dialogs.h"
#include "features/system_management/screens/settings_cleaner_tab.h"
#include "features/system_management/widgets/settings_cleaner_panels.h"
#include "core/theme/cleaner_colors.h"
#include "widgets/admin_slider_row.h"
#include "widgets/floating_message.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs the cleaner tab on the router, vouchers and repository that the base fixture sets up, with
// a clients provider over the same database. Floating messages are diverted into shown as plain
// text, so a test can wait for the list to fill and then read how a delete ended. Tests act either
// through the tab's state (filters) or through its widgets (buttons, sliders, dialog), and wait on
// isLoading or on a button before they read texts. open() must come after the cards and router
// rules a test wants seen by the first load.
class CleanerTabScreen : public RouterCleanerFixture {
protected:
    void SetUp() override
    {
        RouterCleanerFixture::SetUp();
        // setPresenter hands back the presenter it replaces. It is kept for TearDown, because this
        // lambda captures the fixture and must not be called once the fixture is gone.
        previous = FloatingMessages::setPresenter([this](const FloatingMessage& m) { shown.push_back(m.text); });
        clients = std::make_unique<ClientsProvider>(std::make_shared<SqlClientsRepository>(db));
    }
    void TearDown() override
    {
        // The tab goes first: it was built from *clients and from objects of the base fixture, so
        // it has to be gone before they are.
        tab.reset();
        clients.reset();
        FloatingMessages::setPresenter(previous);
        RouterCleanerFixture::TearDown();
    }
    // The width is that of the whole tab, which is 48 more than the layoutWidth its width classes
    // are measured by. A failed load is reported with EXPECT because ASSERT needs a function that
    // returns nothing.
    SettingsCleanerTab& open(int width = 1100)
    {
        tab = std::make_unique<SettingsCleanerTab>(
            SettingsCleanerTab::Holders{*settings, *router, *vouchers, *clients, rbac, locale}, repository);
        tab->resize(width, 900);
        tab->show();
        settle();
        EXPECT_TRUE(waitUntil([&] { return !tab->state().isLoading(); }));
        return *tab;
    }

    RbacProvider rbac;
    std::unique_ptr<ClientsProvider> clients;
    std::unique_ptr<SettingsCleanerTab> tab;
    std::vector<QString> shown;
    FloatingMessages::Presenter previous;
};

// The choices after the empty one ("All …").
QStringList choices(const CleanerFilterDropdown* dropdown)
{
    QStringList out;
    // Index 0 is skipped, so a combo holding the empty choice, Gold and Silver gives two names,
    // and one holding just the empty choice gives an empty list.
    for (int i = 1; i < dropdown->combo()->count(); ++i)
        out << dropdown->combo()->itemText(i);
    return out;
}

}  // namespace

// Follows a delete from no filter to the cleared tab. No users are put on the router, which is why
// the closing message speaks of cards removed locally and a router already clean.
TEST_F(CleanerTabScreen, TheTypedWordConfirmsTheDeleteUnderTheVeil)
{
    connectRouter();
    addEngineCards({{.username = QStringLiteral("e1"), .status = 3}, {.username = QStringLiteral("e2"), .status = 3}});
    open();
    EXPECT_FALSE(tab->deleteButton()->isEnabled());
    EXPECT_EQ(tab->banner()->text(), QStringLiteral("Select filters above to preview matching cards."));
    EXPECT_FALSE(tab->clearAllButton()->isVisible());

    // The cards were added without a profile and are still expected under Gold, so this test leans
    // on the profile the fixture gives by default.
    tab->state().selectProfile(QStringLiteral("Gold"));
    // The matches are counted asynchronously, so the enabled button is the sign that the count has
    // arrived and the banner can be read.
    ASSERT_TRUE(waitUntil([&] { return tab->deleteButton()->isEnabled(); }));
    EXPECT_EQ(tab->banner()->text(), QStringLiteral("2 cards match your filters. Deletion is permanent."));
    EXPECT_EQ(tab->deleteButton()->text(), QStringLiteral("Delete 2 Cards Permanently"));
    EXPECT_TRUE(tab->clearAllButton()->isVisible());

    QTest::mouseClick(tab->deleteButton(), Qt::LeftButton);
    auto* dialog = dialogNamed<TypedWordDialog>(QStringLiteral("cleaner_delete_dialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(waitUntil([&] { return dialog->field()->hasFocus(); }));
    // The word is case-sensitive and must stand alone, but spaces around it are ignored. The
    // accepted spelling has to stay last: the click below confirms with whatever text the loop
    // left in the field.
    for (const auto& [typed, ok] : std::vector<std::pair<const char*, bool>>{
             {"delete", false}, {"DELETE!", false}, {" DELETE ", true}}) {
        dialog->field()->setText(QString::fromLatin1(typed));
        EXPECT_EQ(dialog->confirmButton()->isEnabled(), ok) << typed;
    }
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // The message marks the end of the delete, so the veil must be down and the database empty
    // from here on without further waiting.
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown.back(), QStringLiteral("2 card(s) removed locally (router already clean \u2014 cards were auto-expired by RouterOS)."));
    EXPECT_FALSE(tab->veil()->isVisible());
    EXPECT_TRUE(storedUsernames().isEmpty());
    // The state can still be loading when the message appears. The idle button text and the
    // cleared date are read after that load.
    ASSERT_TRUE(waitUntil([&] { return !tab->state().isLoading(); }));
    EXPECT_EQ(tab->deleteButton()->text(), QStringLiteral("Delete Selected Cards"));
    EXPECT_EQ(tab->dateFilter()->text(), QStringLiteral("Any date"));
}

// Holds a delete open long enough to look at the tab in the middle of it, then lets it finish with
// a user that does exist on the router.
TEST_F(CleanerTabScreen, TheVeilCoversARunningDelete)
{
    connectRouter();
    addRouterUsers("user-manager/user", {QStringLiteral("u1")});
    addEngineCards({{.username = QStringLiteral("u1")}});
    // The router takes its time over the lookup.
    restPeer->addRule({.method = "GET", .path = "/rest/user-manager/user", .delayMs = 400});
    open();
    tab->state().pickDay(QDate::currentDate());
    ASSERT_TRUE(waitUntil([&] { return tab->deleteButton()->isEnabled(); }));
    QTest::mouseClick(tab->deleteButton(), Qt::LeftButton);
    auto* dialog = dialogNamed<TypedWordDialog>(QStringLiteral("cleaner_delete_dialog"));
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->field(), QStringLiteral("DELETE"));
    // Return in the field confirms as the button does, once the word is complete.
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return tab->veil()->isVisible(); }));
    EXPECT_EQ(tab->deleteButton()->text(), QStringLiteral("Deleting..."));
    EXPECT_FALSE(tab->deleteButton()->isEnabled());
    // The limit is raised to leave room for the delayed router answer. The message differs from
    // the one in the test above because u1 was found on the router as well as in the database.
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }, 10000));
    EXPECT_EQ(shown.back(), QStringLiteral("1 card(s) removed locally & router synced."));
    EXPECT_FALSE(tab->veil()->isVisible());
}

// A value of 0 asks for confirmation in a dialog, and rejecting it restores the default of that
// slider, not the value it had before.
TEST_F(CleanerTabScreen, ASliderLeftAtZeroAndCancelledGoesBackToItsDefault)
{
    open();
    for (const auto& [slider, fallback] : {std::pair{tab->usedSlider(), 30}, std::pair{tab->expiredSlider(), 7}}) {
        // 55 differs from both defaults, so a return to the previous value would be caught. It
        // also makes the later 0 a real change, since QSlider sends no valueChanged for a value it
        // already has.
        slider->slider()->setValue(55);
        settle();
        slider->slider()->setValue(0);
        auto* dialog = dialogNamed(QStringLiteral("cleaner_zero_day_dialog"));
        ASSERT_TRUE(dialog);
        dialog->reject();
        // s and f are named copies because not every compiler accepts structured bindings in a
        // plain capture.
        ASSERT_TRUE(waitUntil([&, s = slider, f = fallback] { return int(s->value()) == f; }));
    }
    // The provider must hold the defaults as well, so that neither the 55 nor the 0 stays behind
    // in the settings.
    EXPECT_EQ(settings->settings().purgeUsedCardsDays, 30);
    EXPECT_EQ(settings->settings().purgeExpiredCardsDays, 7);
}

TEST_F(CleanerTabScreen, WidthClassesChangeAtTheirBreakpoints)
{
    open();
    struct Case {
        int width;
        int columns;
        bool bannerSide;
        bool slidersSide;
    };
    // Each breakpoint is tried one below, on and one above: columns change at 480 and 720, the
    // banner moves beside the button at 760, and the sliders go side by side at 820. The
    // breakpoint itself already belongs to the wider class.
    for (const Case& c : std::vector<Case>{{479, 1, false, false}, {480, 2, false, false}, {481, 2, false, false},
                                           {719, 2, false, false}, {720, 3, false, false}, {721, 3, false, false},
                                           {759, 3, false, false}, {760, 3, true, false}, {761, 3, true, false},
                                           {819, 3, true, false}, {820, 3, true, true}, {821, 3, true, true}}) {
        // The layout is 48 narrower than the tab, so layout width 480 needs a tab of 528. The
        // first check in the loop confirms this before the classes are compared.
        tab->resize(c.width + 48, 900);
        settle();
        EXPECT_EQ(tab->layoutWidth(), c.width);
        EXPECT_EQ(tab->filterColumns(), c.columns) << c.width;
        EXPECT_EQ(tab->bannerBesideButton(), c.bannerSide) << c.width;
        EXPECT_EQ(tab->slidersSideBySide(), c.slidersSide) << c.width;
    }
}

TEST_F(CleanerTabScreen, TheFieldsFollowTheFiltersEachTimeTheyChange)
{
    // Silver spans two batches and Gold one, so choosing Silver must narrow the batch list to B2
    // and B3, and choosing B3 then leaves one card.
    addEngineCards({{.username = QStringLiteral("g1"), .batchId = QStringLiteral("B1"), .profile = QStringLiteral("Gold")},
                    {.username = QStringLiteral("s1"), .batchId = QStringLiteral("B2"), .profile = QStringLiteral("Silver")},
                    {.username = QStringLiteral("s2"), .batchId = QStringLiteral("B3"), .profile = QStringLiteral("Silver")}});
    open();
    // The expected styles come from the shared style function, so whole strings can be compared:
    // the flag is false for an unset field and true for a set one.
    const QString idle = cleanerFieldStyle(QStringLiteral("QComboBox"), false);
    const QString set = cleanerFieldStyle(QStringLiteral("QComboBox"), true);
    const QString strongRed = AppColors::css(AppColors::dangerStrong);
    // Twice over: the second round shows what a field kept from the first one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(choices(tab->profileFilter()), (QStringList{"Gold", "Silver"}));
        EXPECT_EQ(choices(tab->batchFilter()), (QStringList{"B1", "B2", "B3"}));
        EXPECT_EQ(tab->profileFilter()->combo()->currentIndex(), 0);
        EXPECT_EQ(tab->profileFilter()->combo()->styleSheet(), idle);
        EXPECT_FALSE(tab->dateFilter()->clearMark()->isVisible());
        EXPECT_FALSE(tab->deleteButton()->isEnabled());
        EXPECT_FALSE(tab->deleteButton()->styleSheet().contains(strongRed));

        const auto settled = [&] { return waitUntil([&] { return !tab->state().isLoading(); }); };
        tab->state().selectProfile(QStringLiteral("Silver"));
        ASSERT_TRUE(settled());
        EXPECT_TRUE(tab->deleteButton()->isEnabled());
        EXPECT_EQ(choices(tab->batchFilter()), (QStringList{"B2", "B3"}));
        EXPECT_EQ(tab->profileFilter()->combo()->currentText(), QStringLiteral("Silver"));
        EXPECT_EQ(tab->profileFilter()->combo()->styleSheet(), set);
        // A narrowed list is not a selection: the batch field offers fewer choices now but keeps
        // its idle style.
        EXPECT_EQ(tab->batchFilter()->combo()->styleSheet(), idle);
        EXPECT_EQ(tab->banner()->text(), QStringLiteral("2 cards match your filters. Deletion is permanent."));
        EXPECT_TRUE(tab->deleteButton()->styleSheet().contains(strongRed));

        tab->state().selectBatch(QStringLiteral("B3"));
        ASSERT_TRUE(settled());
        EXPECT_TRUE(tab->banner()->text().startsWith(QStringLiteral("1 card"))) << tab->banner()->text().toStdString();
        EXPECT_EQ(tab->batchFilter()->combo()->currentText(), QStringLiteral("B3"));
        EXPECT_EQ(tab->batchFilter()->combo()->styleSheet(), set);
        // The filters add up, and the remaining card does not fall on this day. The button is off
        // with three filters set, which shows that it follows the matches and not the filters.
        tab->state().pickDay(QDate(2020, 1, 1));
        ASSERT_TRUE(settled());
        EXPECT_FALSE(tab->deleteButton()->isEnabled());
        EXPECT_EQ(tab->dateFilter()->text(), QStringLiteral("2020-01-01"));
        EXPECT_TRUE(tab->dateFilter()->clearMark()->isVisible());
        EXPECT_FALSE(tab->deleteButton()->styleSheet().contains(strongRed));

        // Clearing must bring back the exact state checked at the top of the loop, or the second
        // round fails there.
        tab->state().clearFilters();
        ASSERT_TRUE(settled());
        EXPECT_EQ(tab->banner()->text(), QStringLiteral("Select filters above to preview matching cards."));
        EXPECT_EQ(tab->batchFilter()->combo()->styleSheet(), idle);
        EXPECT_EQ(tab->dateFilter()->text(), QStringLiteral("Any date"));
    }
}

TEST_F(CleanerTabScreen, TheRouterCleanerPanelHasItsOwnFill)
{
    open();
    auto* panel = tab->findChild<CleanerPanel*>(QStringLiteral("cleaner_router_panel"));
    ASSERT_TRUE(panel);
    const QImage picture = panel->grab().toImage();
    // In the body's bottom margin, clear of the rounded corners: the panel's colour, not the page's.
    const QColor body = picture.pixelColor(picture.width() / 2, picture.height() - 8);
    EXPECT_EQ(body.rgb(), AppColors::cleanerPanel.rgb());
    // Keeps the check above meaningful: if the two colours were equal, a panel without its own
    // fill would pass too.
    EXPECT_NE(AppColors::cleanerPanel.rgb(), AppColors::darkSurface.rgb());
}
