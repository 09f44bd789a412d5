// Pictures of the financial centre in the root view over the seeded business (eight shops,
// hundreds of cards, a year of shop sales, incomes and expenses), English and Arabic, desktop and
// the phone preview: the screen and its four dialogs. Saved only when KIV_SCREENSHOT_DIR names a
// folder; the layout checks hold either way.

#include "console/root_view_fixture.h"
#include "support/seeded_business.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/repositories/i_clients_repository.h"
#include "core/repositories/i_financial_repository.h"
#include "core/routing/app_routes.h"
#include "core/utils/clock.h"
#include "features/financial_center/models/month_expenses_model.h"
#include "features/financial_center/screens/financial_entry_dialogs.h"
#include "features/financial_center/screens/financial_screen.h"
#include "features/financial_center/screens/financial_settings_dialog.h"
#include "features/financial_center/widgets/financial_action_button.h"
#include "features/financial_center/widgets/financial_kpi_tile.h"
#include "support/row_views.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QListView>
#include <QScrollArea>

namespace kiv::test {
namespace {

// Walks the financial centre through the root view in four rounds, two languages on each of two
// devices, checking the layout and saving a picture of the screen and of each dialog. The fixture
// fixes the clock, seeds the shops and finances against it, and open() then signs in the owner,
// starts the app and returns the screen once its figures have arrived. Dialogs are found by type
// among the visible widgets, so each one is rejected and seen to be gone before the next step. A
// round stops at the first missing dialog, since everything after it works on that pointer.
class FinancialScreenScreenshots : public RootViewFixture {
protected:
    void SetUp() override
    {
        // The clock is set and installed before the base set-up, so code that runs there already
        // reads 14:30 local time on 15 June 2026. Both seeding calls take the same instant, which
        // keeps the pictures' dates the same from run to run.
        clock.setMs(QDateTime(QDate(2026, 6, 15), QTime(14, 30)).toMSecsSinceEpoch());
        setClock(&clock);
        RootViewFixture::SetUp();
        seedBusiness(getIt().get<AppDatabase>(), getIt().get<IClientsRepository>(), Preferences::instance(), clock.now());
        const auto [expenses, incomes] = seedFinances(getIt().get<IFinancialRepository>(), clock.now());
        EXPECT_GT(expenses, 40);
        EXPECT_GT(incomes, 20);
    }
    void TearDown() override
    {
        // The base is torn down while the fake clock is still installed. The pointer is then
        // dropped before this fixture, which owns the clock, is destroyed.
        RootViewFixture::TearDown();
        setClock(nullptr);
    }

    FinancialScreen* open(const QString& lang, bool phone)
    {
        SystemUser owner;
        owner.id = QStringLiteral("owner_1");
        owner.displayName = QStringLiteral("Ali");
        owner.role = SystemRole::owner();
        // The owner becomes the active user before the app starts, so the start and the route
        // below both run under that role.
        RbacSession::setActiveUser(owner);
        startApp(lang, phone);
        app->navigator().pushNamed(routes::financialCenter);
        // The cast gives null if another widget is current after the push. The caller gets that
        // null and must stop on it.
        auto* screen = qobject_cast<FinancialScreen*>(app->navigator().currentWidget());
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        // A missing spinner alone proves little, because it may not have appeared yet, so one
        // finished refresh is required as well. Recomputing is a separate state and gets its own
        // wait after the events have settled.
        EXPECT_TRUE(waitUntil([&] { return !screen->isShowingSpinner() && screen->refreshesDone() >= 1; }, 20000));
        settle();
        EXPECT_TRUE(waitUntil([&] { return !screen->isRecomputing(); }));
        return screen;
    }
    template <typename D>
    D* dialogOpenedBy(QAbstractButton* button)
    {
        button->click();
        D* found = nullptr;
        // The condition itself stores the dialog it finds, so the pointer is set in the same check
        // that ends the wait. On a timeout it stays null, and callers assert on it.
        EXPECT_TRUE(waitUntil([&] { return (found = shown<D>()) != nullptr; }));
        settle();
        return found;
    }
    // The visible dialog of this type, wherever the preview put it.
    template <typename D>
    static D* shown()
    {
        // A dialog may be a top-level window or a child inside one, so each window is tested
        // itself and then searched. Visibility matters because a closed dialog can still exist as
        // an object.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<D*>(top); d && d->isVisible())
                return d;
            for (D* d : top->findChildren<D*>())
                if (d->isVisible())
                    return d;
        }
        return nullptr;
    }

    FakeClock clock;
};

TEST_F(FinancialScreenScreenshots, TheScreenAndItsDialogsInBothLanguagesAndDevices)
{
    for (bool phone : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (phone ? " phone" : " desktop"));
            const int width = phone ? 412 : 1280;
            FinancialScreen* screen = open(lang, phone);
            ASSERT_TRUE(screen);
            EXPECT_EQ(screen->actionsFirst(), phone);
            // The screen's minimum width must fit the width it was given, and the scrolled content
            // must fit its viewport. Together they show that nothing needs scrolling sideways in
            // either language.
            EXPECT_LE(screen->minimumSizeHint().width(), screen->width());
            auto* scroll = findByKey<QScrollArea>(screen, QStringLiteral("fc_scroll"));
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
            // A tile reading "0" would mean that the seeded incomes had not reached the screen
            // when the picture is taken.
            EXPECT_NE(screen->tile(FinancialScreen::annualIncome)->data().value, QStringLiteral("0"));
            saveScreenshot(app.get(), QStringLiteral("financial_center"), lang, width);

            auto* income = dialogOpenedBy<AddIncomeDialog>(screen->addIncomeButton());
            ASSERT_TRUE(income);
            saveScreenshot(income, QStringLiteral("financial_center_add_income"), lang, width);
            income->reject();
            // Waiting here keeps the closed dialog out of the next picture and out of the next
            // round's search by type.
            ASSERT_TRUE(waitUntil([&] { return !shown<AddIncomeDialog>(); }));
            auto* expense = dialogOpenedBy<AddExpenseDialog>(screen->addExpenseButton());
            ASSERT_TRUE(expense);
            saveScreenshot(expense, QStringLiteral("financial_center_add_expense"), lang, width);
            expense->reject();
            ASSERT_TRUE(waitUntil([&] { return !shown<AddExpenseDialog>(); }));
            auto* settings = dialogOpenedBy<FinancialSettingsDialog>(screen->settingsButton());
            ASSERT_TRUE(settings);
            EXPECT_GT(settings->expenseModel()->rowCount(), 3);
            saveScreenshot(settings, QStringLiteral("financial_center_settings"), lang, width);
            const QString first = rowKeys(settings->expenseModel()).front();
            // The edit dialog opens from a row's action and not from a button, so dialogOpenedBy
            // does not fit and the wait is written out here.
            ASSERT_TRUE(clickRowAction(settings->expenseList(), first, 0, QStringLiteral("expense_edit")));
            EditExpenseDialog* edit = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (edit = shown<EditExpenseDialog>()) != nullptr; }));
            settle();
            saveScreenshot(edit, QStringLiteral("financial_center_edit_expense"), lang, width);
            // The edit dialog was opened from the settings dialog, so it is closed first, while
            // its opener is still there.
            edit->reject();
            ASSERT_TRUE(waitUntil([&] { return !shown<EditExpenseDialog>(); }));
            settings->reject();
            ASSERT_TRUE(waitUntil([&] { return !shown<FinancialSettingsDialog>(); }));
        }
    }
}

}  // namespace
}  // namespace kiv::test
