// The financial centre screen over the real holders: its twelve tiles on one small business,
// the deficit note, the spinner while the sources load, one recompute per turn of the event loop,
// the buttons by the user's rights, the refresh that never fails, and the phone form.

#include "financial_screen_fixture.h"

#include "core/theme/app_colors.h"
#include "core/utils/detach.h"
#include "features/financial_center/widgets/financial_action_button.h"
#include "features/financial_center/widgets/financial_kpi_tile.h"
#include "support/test_helpers.h"

namespace kiv::test {
namespace {

using Tile = FinancialScreen::Tile;

// Opens the financial centre screen over real holders and checks it from outside, through the data
// of its tiles, the state of its buttons and its counters. Changes travel from a repository or
// holder to the screen, which recomputes on a later turn of the event loop, so tests wait for the
// recompute before they read the figures. Data is usually seeded before open(), which returns once
// the first refresh and recompute are done. The spinner test builds its own screen instead,
// because it needs a holder that is still loading.
class FinancialScreenTest : public FinancialScreenFixture {
protected:
    FinancialKpiTileData tile(Tile t) const { return screen->tile(t)->data(); }
    // The texts stand in the order of the Tile enum, so a Tile can index the list directly.
    QStringList values() const
    {
        QStringList out;
        for (int i = 0; i < Tile::tileCount; ++i)
            out << screen->tile(Tile(i))->data().value;
        return out;
    }
};

TEST_F(FinancialScreenTest, TheTwelveTilesOfOneBusiness)
{
    seedSmallBusiness();
    open();
    struct Expect {
        Tile tile;
        const char* label;
        const char* value;
        const char* subtitle;
    };
    // The figures hang together: the closing balance is 930 + 250 - 50 = 1,130, the month's profit
    // 250 - 50 = 200 and the year's 650 - 650 = 0.
    const Expect expected[] = {
        {Tile::opening, "Opening Balance", "930", "Prior month close"},
        {Tile::closing, "Closing Balance", "1,130", "Live budget"},
        {Tile::annualIncome, "Annual Total Income", "650", "Cumulative Annual"},
        {Tile::annualDues, "Annual Outstanding Dues", "650", "Carried from last year: 300"},
        {Tile::annualExpenses, "Annual Total Expenses", "650", "Cumulative Annual"},
        {Tile::annualProfit, "Annual Net Profit", "0", "Income - Expenses"},
        {Tile::monthIncome, "Monthly Total Income", "250", "June 2026"},
        {Tile::monthDues, "Monthly Outstanding Dues", "650", "Month opening: 500"},
        {Tile::monthExpenses, "Monthly Total Expenses", "50", "June 2026"},
        {Tile::monthProfit, "Monthly Net Profit", "200", "Income - Expenses"},
        {Tile::todayIncome, "Today's Income", "250", "15 Jun 2026"},
        {Tile::todayExpenses, "Today's Expenses", "30", "15 Jun 2026"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.label);
        const FinancialKpiTileData d = tile(e.tile);
        EXPECT_EQ(d.label, QString::fromUtf8(e.label));
        EXPECT_EQ(d.value, QString::fromUtf8(e.value));
        EXPECT_EQ(d.subtitle, QString::fromUtf8(e.subtitle));
        // None of the twelve carries a warning, not even the annual profit of exactly zero.
        EXPECT_FALSE(d.alertText);
        EXPECT_DOUBLE_EQ(d.scale, 1.0);
    }
    EXPECT_TRUE(tile(Tile::opening).prominent);
    EXPECT_FALSE(tile(Tile::monthIncome).prominent);
    EXPECT_EQ(tile(Tile::annualDues).tooltip, QStringLiteral("Outstanding Dues"));
    // A profit of zero still gets the rising icon; the falling one appears with a loss in the next
    // test.
    EXPECT_EQ(tile(Tile::annualProfit).icon, QStringLiteral("trending_up"));
    EXPECT_FALSE(screen->isShowingSpinner());
    EXPECT_FALSE(screen->actionsFirst());
}

TEST_F(FinancialScreenTest, DeficitUnderANegativeClosingNeverOnDues)
{
    // A shop that paid more than it bought leaves negative dues; a large expense a negative
    // closing balance.
    addSales({sale(QStringLiteral("t1"), QStringLiteral("S1"), at(2026, 6, 1), 100, 400)});
    // The shop bought for 100 and paid 400, so its dues are 100 - 400 = -300. The closing balance
    // is 400 - 1000 = -600.
    addExpenses({{QStringLiteral("e1"), at(2026, 6, 10), ExpenseType::rent, 1000, std::nullopt}});
    open();
    EXPECT_EQ(tile(Tile::closing).value, QStringLiteral("-600"));
    EXPECT_EQ(tile(Tile::closing).alertText, QStringLiteral("Deficit"));
    EXPECT_EQ(screen->tile(Tile::closing)->effectiveAccent(), AppColors::financeAlert);
    EXPECT_EQ(tile(Tile::monthProfit).icon, QStringLiteral("trending_down"));
    EXPECT_EQ(tile(Tile::annualDues).value, QStringLiteral("-300"));
    // Negative dues mean that the shop has paid ahead, which is no deficit, so the sign alone must
    // not raise the note.
    EXPECT_FALSE(tile(Tile::annualDues).alertText);
    EXPECT_FALSE(tile(Tile::monthDues).alertText);
    // Both entries fall within June, so the month still opens at zero.
    EXPECT_EQ(tile(Tile::opening).value, QStringLiteral("0"));
    EXPECT_FALSE(tile(Tile::opening).alertText);
}

TEST_F(FinancialScreenTest, SpinnerUntilTheThreeSourcesAnswered)
{
    registry();
    // A holder that has not heard from its sources yet.
    m_provider = std::make_unique<FinancialProvider>(getIt().getShared<IFinancialRepository>());
    // Guards the test itself: with a holder that had already loaded, the spinner check below would
    // say nothing.
    ASSERT_TRUE(m_provider->isLoading());
    screen = std::make_unique<FinancialScreen>(FinancialScreen::Services{
        *m_provider, registry(), *rbac, locale, ApprovalService::instance(), navigator, {}, {}});
    screen->resize(1280, 800);
    screen->show();
    EXPECT_TRUE(screen->isShowingSpinner());
    // The header stays usable meanwhile.
    EXPECT_TRUE(screen->settingsButton()->isEnabled());
    EXPECT_TRUE(screen->reportsButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return !m_provider->isLoading(); }));
    // Waited for separately, because the screen takes the spinner away in its own time after the
    // holder has finished.
    EXPECT_TRUE(waitUntil([&] { return !screen->isShowingSpinner(); }));
}

TEST_F(FinancialScreenTest, AnIncomeMovesExactlyItsTilesInOneRecomputePerTurn)
{
    seedSmallBusiness();
    open();
    // Deliveries left over from the seeding would otherwise start recomputes that the counter
    // below picks up.
    drainDeliveries();
    settle();
    const QStringList before = values();
    const int recomputes = screen->recomputeCount();
    // Three notifications in one turn: one recompute.
    for (int i = 0; i < 3; ++i)
        provider().notifyLedgerWritten();
    // Nothing is recomputed inside the notification itself; the three calls only leave one
    // recompute due.
    EXPECT_EQ(screen->recomputeCount(), recomputes);
    EXPECT_TRUE(waitUntil([&] { return !screen->isRecomputing(); }));
    settle();
    EXPECT_EQ(screen->recomputeCount(), recomputes + 1);
    // The ledger did not change, so the recompute has to arrive at the same texts.
    EXPECT_EQ(values(), before);

    // Keeps the pointer so that it can be checked below whether the screen reuses its tiles
    // instead of building new ones.
    FinancialKpiTile* closing = screen->tile(Tile::closing);
    // Dated today, so it counts for the day, the month and the year at once. The closing balance
    // goes from 1,130 to 1,155.5.
    addIncomes({{QStringLiteral("i9"), at(2026, 6, 15, 11), 25.5, QString(), std::nullopt}});
    EXPECT_TRUE(waitUntil([&] { return closing->data().value == QStringLiteral("1,155.5"); }));
    // The same tiles stay, updated in place.
    EXPECT_EQ(screen->tile(Tile::closing), closing);
    // Starts from the old texts and raises six of them by 25.5, for example 650 to 675.5 and 200
    // to 225.5. Comparing the whole list also proves that the opening balance, the dues and the
    // expenses stayed put.
    QStringList after = before;
    after[Tile::closing] = QStringLiteral("1,155.5");
    after[Tile::annualIncome] = QStringLiteral("675.5");
    after[Tile::annualProfit] = QStringLiteral("25.5");
    after[Tile::monthIncome] = QStringLiteral("275.5");
    after[Tile::monthProfit] = QStringLiteral("225.5");
    after[Tile::todayIncome] = QStringLiteral("275.5");
    EXPECT_EQ(values(), after);
}

TEST_F(FinancialScreenTest, ButtonsFollowTheRightsAndTheDelegateSignIn)
{
    open();
    struct Case {
        const char* who;
        SystemUser user;
        std::optional<QString> delegate;
        bool income, expense;
    };
    // Holds both recording rights, so only the read-only role can be what disables the buttons.
    SystemUser readOnly = userWith(QStringLiteral("auditor"), {SystemPermission::canRecordIncome, SystemPermission::canRecordExpenses});
    readOnly.role.readOnly = true;
    // The owner comes again at the end to show that buttons disabled for one user are enabled for
    // the next. Each row is checked right after sign-in, without waiting, so the buttons must
    // follow at once.
    const Case cases[] = {
        {"owner", userWith(SystemRole::kOwnerId), std::nullopt, true, true},
        {"income only", delegateWith({SystemPermission::canRecordIncome}), QStringLiteral("sara"), true, false},
        {"expenses only", delegateWith({SystemPermission::canRecordExpenses}), QStringLiteral("sara"), false, true},
        {"read-only", readOnly, std::nullopt, false, false},
        {"guest", userWith(QStringLiteral("guest")), std::nullopt, false, false},
        {"owner again", userWith(SystemRole::kOwnerId), std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        signIn(c.user, c.delegate);
        EXPECT_EQ(screen->addIncomeButton()->isEnabled(), c.income);
        EXPECT_EQ(screen->addIncomeButton()->hasAction(), c.income);
        EXPECT_EQ(screen->addExpenseButton()->isEnabled(), c.expense);
    }
    // A disabled button ignores taps.
    signIn(delegateWith({}), QStringLiteral("sara"));
    QTest::mouseClick(screen->addIncomeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(openDialog<QDialog>());
}

TEST_F(FinancialScreenTest, RefreshNeverFailsAndReportsPushesTheAnalyticsPage)
{
    int syncs = 0;
    bool failSync = false;
    // Stands in for the sync step of the refresh. It refers to the two variables above, which lets
    // the test make later refreshes fail without opening a new screen.
    open([&]() -> QCoro::Task<void> {
        ++syncs;
        if (failSync)
            throw std::runtime_error("no PC on the network");
        co_return;
    });
    EXPECT_EQ(syncs, 1);  // after the first frame

    failSync = true;
    LogCapture log;
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    // A refresh whose sync throws still counts as done; without that the screen would stay in its
    // refreshing state.
    EXPECT_TRUE(waitUntil([&] { return screen->refreshesDone() == 2; }));
    EXPECT_TRUE(log.contains(QStringLiteral("[FinancialUiUtils] refresh failed: no PC on the network")));
    // F5 is the keyboard's pull-to-refresh.
    screen->activateWindow();
    QTest::keyClick(screen.get(), Qt::Key_F5);
    EXPECT_TRUE(waitUntil([&] { return screen->refreshesDone() == 3; }));
    // The sync was tried again on F5 although the one before it had failed.
    EXPECT_EQ(syncs, 3);

    // A reload that fails ends too, and is logged.
    LogCapture reloadLog;
    bool ended = false;
    detach([&]() -> QCoro::Task<void> {
        co_await FinancialUiUtils::refreshFinancialState({}, []() -> QCoro::Task<void> {
            throw std::runtime_error("preferences unreadable");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of coming out when the task is awaited.
            co_return;
        });
        // Reached only if the refresh finished without passing the exception on.
        ended = true;
    }());
    EXPECT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(reloadLog.contains(QStringLiteral("[FinancialUiUtils] refresh failed: preferences unreadable")));

    QTest::mouseClick(screen->reportsButton(), Qt::LeftButton);
    // The fixture counts each time the page is built, so one click has to build it exactly once.
    EXPECT_EQ(analyticsPushed, 1);
}

TEST_F(FinancialScreenTest, PhoneFormPutsTheActionsFirstWithShortLabels)
{
    DevicePreview::configure({QStringLiteral("--device=phone")});
    seedSmallBusiness();
    open();
    // The screen was opened at desktop size, so this also tests the change of form on a screen
    // already showing.
    screen->resize(412, 860);
    settle();
    EXPECT_TRUE(screen->actionsFirst());
    // The desktop form calls the same tile "Annual Total Income" and gives it a subtitle; here
    // both shrink to one short word.
    const FinancialKpiTileData d = tile(Tile::annualIncome);
    EXPECT_EQ(d.label, QStringLiteral("Income"));
    EXPECT_FALSE(d.subtitle);
    EXPECT_DOUBLE_EQ(d.scale, 0.9);
    EXPECT_TRUE(d.compact);
    EXPECT_EQ(screen->addIncomeButton()->height(), 52 + 6);
    // A wider minimum would keep the window from narrowing to the phone's width and cut off the
    // layout.
    EXPECT_LE(screen->minimumSizeHint().width(), 412);
    // The header's three buttons share too little width for their words: icons, the words as
    // tips and accessible names; back on the desktop they show again.
    for (QAbstractButton* b : {screen->settingsButton(), screen->reportsButton(), screen->refreshButton()}) {
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_FALSE(b->toolTip().isEmpty());
        EXPECT_EQ(b->accessibleName(), b->toolTip());
    }
    EXPECT_EQ(screen->settingsButton()->accessibleName(), QStringLiteral("Settings"));
    // Drops the phone setting before the resize, so that the wide form is chosen again.
    DevicePreview::configure({});
    screen->resize(1280, 800);
    settle();
    EXPECT_EQ(screen->refreshButton()->text(), QStringLiteral("Refresh"));
    // The tip only replaces a hidden label, so it goes away once the text is back.
    EXPECT_TRUE(screen->refreshButton()->toolTip().isEmpty());
}

}  // namespace
}  // namespace kiv::test
