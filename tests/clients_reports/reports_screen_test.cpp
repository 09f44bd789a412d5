// The Reports & Analytics screen offscreen over the real registry holder and the seeded
// business: its tabs made when first shown, the leaderboard's search and details, what survives
// a tab and a language switch, its export read back by openpyxl, the phone preview and closing.

#include "reports_fixture.h"

#include "features/clients_registry/models/leaderboard_model.h"
#include "features/clients_registry/screens/clients_reports_screen.h"
#include "features/clients_registry/screens/tabs/clients_general_dashboard_tab.h"
#include "features/clients_registry/screens/tabs/clients_risk_alerts_tab.h"
#include "features/clients_registry/screens/tabs/clients_shops_performance_tab.h"
#include "features/clients_registry/widgets/shops_performance/comparative_leaderboard.h"
#include "features/clients_registry/widgets/shops_performance/individual_shop_dashboard.h"
#include "services/export_engine_service.h"
#include "support/seeded_business.h"
#include "widgets/export_dropdown_button.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/navigator.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <nlohmann/json.hpp>

using namespace kiv;
using namespace kiv::test;

namespace {

class ReportsScreen : public ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        business = seedBusiness(db(), clients(), prefs(), at(2026, 6, 15));
    }
    void TearDown() override
    {
        navigator.reset();
        look.reset();
        ReportsFixture::TearDown();
    }

    ClientsReportsScreen& open(QSize size = {1280, 720})
    {
        registry();
        navigator = std::make_unique<Navigator>();
        navigator->push(new QWidget, QStringLiteral("/clients_registry"));
        screen = new ClientsReportsScreen(registry(), locale, *navigator);
        navigator->push(screen, QStringLiteral("/clients_reports"));
        navigator->resize(size);
        navigator->show();
        EXPECT_TRUE(waitUntil([&] {
            return screen->generalTab() && screen->generalTab()->refreshCount() >= 1;
        }));
        return *screen;
    }

    ClientsShopsPerformanceTab& shopsTab()
    {
        screen->showTab(1);
        EXPECT_TRUE(waitUntil([&] {
            return screen->shopsTab() && screen->shopsTab()->leaderboard() && screen->shopsTab()->leaderboard()->isVisible();
        }));
        return *screen->shopsTab();
    }

    QStringList leaderboardIds() { return screen->shopsTab()->leaderboard()->model().keys(); }

    SeededBusiness business;
    std::optional<AppLook> look;
    std::unique_ptr<Navigator> navigator;
    ClientsReportsScreen* screen = nullptr;
};

}  // namespace

TEST_F(ReportsScreen, OpensOnTheGeneralDashboardAndMakesEachTabWhenFirstShown)
{
    ClientsReportsScreen& s = open();
    EXPECT_EQ(s.currentTab(), 0);
    QStringList labels;
    for (const KivSlicerTabItem& item : s.strip()->slicer()->items())
        labels << item.label;
    EXPECT_EQ(labels, (QStringList{"General Dashboard", "Shops Performance", "Risk & Alerts"}));
    EXPECT_EQ(s.strip()->slicer()->selectedIndex(), 0);
    EXPECT_EQ(s.tabPage(1), nullptr);
    EXPECT_EQ(s.tabPage(2), nullptr);
    s.showTab(2);
    ASSERT_TRUE(waitUntil([&] { return s.riskTab() && s.riskTab()->refreshCount() >= 1; }));
    EXPECT_EQ(s.strip()->slicer()->selectedIndex(), 2);

    // A hidden tab waits: a sale refreshes only the shown one, the other catches up when shown.
    const int general = s.generalTab()->refreshCount();
    save({typedSale("late", SeededBusiness::kSteady, at(2026, 6, 14), 500, 500, {{"T-500", 1}})});
    ASSERT_TRUE(waitUntil([&] { return s.riskTab()->refreshCount() >= 2; }));
    EXPECT_EQ(s.generalTab()->refreshCount(), general);
    s.showTab(0);
    EXPECT_TRUE(waitUntil([&] { return s.generalTab()->refreshCount() == general + 1; }));
}

TEST_F(ReportsScreen, TheLeaderboardIsBuiltOnceWhenFirstShownAndAgainOnASale)
{
    open();
    ClientsShopsPerformanceTab& t = shopsTab();
    settle();
    EXPECT_EQ(t.refreshCount(), 0);
    EXPECT_EQ(leaderboardIds().size(), 8);
    const QString first = leaderboardIds().front();
    // A sale that makes another shop the leader reorders the rows.
    const QString last = leaderboardIds().back();
    save({typedSale("lead", last, at(2026, 6, 14), 10'000'000, 0, {{"T-500", 1}})});
    ASSERT_TRUE(waitUntil([&] { return t.refreshCount() == 1; }));
    EXPECT_EQ(leaderboardIds().front(), last);
    EXPECT_EQ(leaderboardIds()[1], first);
}

TEST_F(ReportsScreen, TheLeaderboardShowsInATurnOfItsOwnWithItsScrollBarAsItStays)
{
    // Tall enough for the leaderboard, and below its 560 of height: the page scrolls.
    for (const auto& [size, scrolls] : {std::pair{QSize(1280, 720), false}, std::pair{QSize(1280, 480), true}}) {
        SCOPED_TRACE(size.height());
        open(size);
        screen->showTab(1);
        ClientsShopsPerformanceTab* t = screen->shopsTab();
        ASSERT_TRUE(t);
        // Built in a turn of its own once the tab has shown, and shown in the next.
        EXPECT_FALSE(t->leaderboard());
        EXPECT_FALSE(t->searchField()->isWindow());
        ASSERT_TRUE(waitUntil([&] { return t->leaderboard() != nullptr; }));
        EXPECT_EQ(leaderboardIds().size(), 8);
        auto* scroll = t->leaderboard()->findChild<QScrollArea*>(QStringLiteral("leaderboard_scroll"));
        ASSERT_TRUE(scroll);
        // As the leaderboard shows, before anything paints it, its page's view already has the
        // size it keeps: no scroll bar drawn for one paint and then taken away, or shown late.
        struct Spy : QObject {
            QWidget* view = nullptr;
            QSize shown;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::ShowToParent && shown.isEmpty())
                    shown = view->size();
                return false;
            }
        } spy;
        spy.view = scroll->viewport();
        t->leaderboard()->installEventFilter(&spy);
        ASSERT_TRUE(waitUntil([&] { return t->leaderboard()->isVisible(); }));
        settle();
        EXPECT_EQ(spy.shown, scroll->viewport()->size());
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), scrolls);
        EXPECT_TRUE(t->searchField()->isVisible());
        EXPECT_EQ(t->searchField()->window(), navigator.get());
        navigator.reset();
    }
}

TEST_F(ReportsScreen, TypingAppliesOnlyTheLastTextAndSearchesNamesOnly)
{
    open();
    ClientsShopsPerformanceTab& t = shopsTab();
    EXPECT_EQ(leaderboardIds().size(), 8);
    EXPECT_EQ(t.leaderboard()->countText(), "8 Active Shops");
    QLineEdit* field = t.searchField();
    QTest::keyClicks(field, "ea");
    QTest::keyClicks(field, "st");
    EXPECT_TRUE(t.leaderboard()->debouncePending());
    ASSERT_TRUE(waitUntil([&] { return t.appliedSearch() == "east"; }));
    settle();
    EXPECT_EQ(t.searchApplications(), 1);
    // "East Gate Cafe" by name; Falcon Net is in the zone East, which is not searched.
    EXPECT_EQ(leaderboardIds(), QStringList{SeededBusiness::kBehind});
    EXPECT_EQ(t.leaderboard()->countText(), "1 Active Shops");

    field->setText("777");  // a phone number
    ASSERT_TRUE(waitUntil([&] { return t.appliedSearch() == "777"; }));
    EXPECT_TRUE(leaderboardIds().isEmpty());
    EXPECT_TRUE(t.leaderboard()->showsNoShops());
}

TEST_F(ReportsScreen, APickedShopAndTheSearchSurviveTabAndLanguageSwitches)
{
    ClientsReportsScreen& s = open();
    ClientsShopsPerformanceTab& t = shopsTab();
    // Typed just before leaving: coming back filters by what the field shows.
    QTest::keyClicks(t.searchField(), "fal");
    t.leaderboard()->openDetails(SeededBusiness::kOverpaid);
    ASSERT_TRUE(waitUntil([&] { return t.dashboard() != nullptr; }));
    EXPECT_FALSE(t.leaderboard());
    EXPECT_EQ(t.dashboard()->shop().id, SeededBusiness::kOverpaid);
    // The field waits hidden in the tab, never a window of its own.
    EXPECT_FALSE(t.searchField()->isWindow());
    EXPECT_FALSE(t.searchField()->isVisible());

    s.showTab(0);
    locale.setLocale(QStringLiteral("ar"));
    settle();
    s.showTab(1);
    settle();
    ASSERT_TRUE(t.dashboard());
    EXPECT_EQ(t.dashboard()->shop().id, SeededBusiness::kOverpaid);
    EXPECT_EQ(t.dashboard()->layoutDirection(), Qt::RightToLeft);

    QTest::mouseClick(t.dashboard()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return t.leaderboard() != nullptr; }));
    // Back, the field shows with the leaderboard and has the keyboard.
    ASSERT_TRUE(waitUntil([&] { return t.searchField()->hasFocus(); }));
    EXPECT_TRUE(t.searchField()->isVisible());
    EXPECT_EQ(t.searchField()->text(), "fal");
    EXPECT_EQ(t.appliedSearch(), "fal");
    EXPECT_EQ(leaderboardIds(), QStringList{SeededBusiness::kOverpaid});
    locale.setLocale(QStringLiteral("en"));
}

TEST_F(ReportsScreen, LeaderboardExportHoldsTheShownOrderAndTexts)
{
    open();
    ClientsShopsPerformanceTab& t = shopsTab();
    ExportDropdownButton* button = t.leaderboard()->exportButton();
    ASSERT_TRUE(button);
    button->excelAction()->trigger();
    const QString book = QDir(ExportEngineService::downloadsFolder()).filePath("Shop_Leaderboard_YTD.xlsx");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(book) && !button->isBusy(); }));
    const char* read = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Shop_Leaderboard_YTD']
print(json.dumps([[c.value for c in row] for row in ws.iter_rows()]))
)";
    const nlohmann::json rows = nlohmann::json::parse(python(read, {book}).toStdString());
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], nlohmann::json({"Rank", "Shop", "Location", "Sales", "Collected", "Outstanding",
                                       "Collection %", "Cards Qty"}));
    EXPECT_EQ(rows[1][0], 1);
    // Green Valley never traded: last, "No Location", 0.0 %.
    EXPECT_EQ(rows[8][1], "Green Valley");
    EXPECT_EQ(rows[8][2], "No Location");
    EXPECT_EQ(rows[8][6], "0.0%");
    for (std::size_t r = 1; r < 8; ++r)
        EXPECT_GE(std::stod(rows[r][3].get<std::string>()), std::stod(rows[r + 1][3].get<std::string>())) << r;
}

TEST_F(ReportsScreen, ThePhonePreviewHasNoLedgerAndTheDetailsSecond)
{
    look.emplace();
    AppLook::use(locale, QStringLiteral("en"), "phone");
    ClientsReportsScreen& s = open({412, 915});
    EXPECT_TRUE(s.generalTab()->isPhoneLayout());
    ClientsShopsPerformanceTab& t = shopsTab();
    EXPECT_EQ(t.leaderboard()->exportButton(), nullptr);
    EXPECT_EQ(t.leaderboard()->model().columnAt(1), LeaderboardModel::details);
    t.leaderboard()->openDetails(SeededBusiness::kSteady);
    ASSERT_TRUE(waitUntil([&] { return t.dashboard() != nullptr; }));
    EXPECT_EQ(t.dashboard()->ledger(), nullptr);
}

TEST_F(ReportsScreen, CloseReturnsToTheRegistry)
{
    ClientsReportsScreen& s = open();
    EXPECT_EQ(navigator->depth(), 2);
    QTest::mouseClick(s.closeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->currentName(), "/clients_registry");
}
