// The financial centre's dialogs over the real holders and database: the add dialogs' amounts,
// default texts and a store that really fails; the correction through the approval guard for the
// owner, delegates with and without the right, the owner's later approval in the approvals dialog
// and an expense gone meanwhile; the settings dialog's opening balance and the month's expenses.

#include "financial_screen_fixture.h"

#include "core/config/preferences.h"
#include "core/utils/detach.h"
#include "features/accounts/screens/approvals_dialog.h"
#include "features/accounts/widgets/approval_row_delegate.h"
#include "features/financial_center/models/month_expenses_model.h"
#include "features/financial_center/screens/financial_entry_dialogs.h"
#include "features/financial_center/screens/financial_settings_dialog.h"
#include "features/financial_center/widgets/expense_row_delegate.h"
#include "features/financial_center/widgets/financial_action_button.h"
#include "support/focus_chain.h"
#include "support/row_views.h"
#include "widgets/fitted_list_view.h"
#include "widgets/toast.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QPushButton>

namespace kiv::test {
namespace {

// Works the dialogs by clicks and keystrokes, then checks three things: what the provider holds,
// which messages appeared and whether the dialog stayed open. Saving and reloading finish later,
// so the tests open a dialog through the fixture's helpers, act, and wait for the outcome before
// reading it. Messages pile up in one shared list, which is cleared before a step whose exact
// wording counts. Failures are real ones, caused in the database or the preference file behind the
// dialog's back. Users and languages are switched while windows are open, so the tests also cover
// how those windows follow.
const QString kInvalid = QStringLiteral("Enter a valid amount greater than zero.");

class FinancialDialogsTest : public FinancialScreenFixture {
protected:
    // Clicks the button and waits for a dialog of type D to appear. A timeout is recorded as a
    // failure and null is returned, so a caller that goes on to use the result would stop there.
    template <typename D>
    D* openFrom(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        D* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = openDialog<D>()) != nullptr; }));
        return dialog;
    }
    FinancialSettingsDialog* openSettings() { return openFrom<FinancialSettingsDialog>(screen->settingsButton()); }
    // The expense's correction dialog, opened from its row in the settings dialog.
    EditExpenseDialog* openEdit(FinancialSettingsDialog* settings, const QString& id)
    {
        EXPECT_TRUE(clickRowAction(settings->expenseList(), id, 0, ExpenseRowDelegate::kEdit));
        EditExpenseDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = openDialog<EditExpenseDialog>()) != nullptr; }));
        return dialog;
    }
    // Empties the field and types as a user would, so the field's own key handling applies. An
    // empty text just leaves the field cleared.
    static void retype(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
    }
    // Refuses every new row of the money table.
    void refuseLedgerInserts()
    {
        // The trigger aborts each insert inside SQLite, so the save meets a real database error.
        // Updates and deletes on the table still work.
        runJob(db(), [](DbSession& s) {
            s.customStatement(QStringLiteral("CREATE TRIGGER refuse_ledger BEFORE INSERT ON ledger_entries "
                                             "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        });
    }
    double amountOf(const QString& id)
    {
        for (const Expense& e : *provider().expenses())
            if (e.id == id)
                return e.amount;
        // No test here stores a negative expense, so -1 can only mean that the expense is not in
        // the provider's list.
        return -1;
    }
    // The default date lies in June 2026, so the row shows up in the settings dialog's list for
    // that month.
    void addRent(double amount = 5000, const QDateTime& date = at(2026, 6, 10))
    {
        addExpenses({{QStringLiteral("rent1"), date, ExpenseType::rent, amount, QStringLiteral("June rent")}});
    }
};

TEST_F(FinancialDialogsTest, AddIncomeRefusesBadAmountsAndNamesABlankSource)
{
    open();
    AddIncomeDialog* dialog = openFrom<AddIncomeDialog>(screen->addIncomeButton());
    // The amount has the focus from the start, so typing can begin without a click.
    EXPECT_EQ(dialog->focusWidget(), dialog->amountField());
    for (const char* text : {"0", "-5", "abc", "1,000", "", "inf", "nan"}) {
        SCOPED_TRACE(text);
        messages.clear();
        retype(dialog->amountField(), QString::fromUtf8(text));
        QTest::keyClick(dialog->amountField(), Qt::Key_Return);
        settle();
        EXPECT_EQ(messageTexts(), QStringList{kInvalid});
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_TRUE(provider().manualIncomes()->empty());

    // Tab leads from the amount to the source, Enter saves.
    retype(dialog->amountField(), QStringLiteral(" 250 "));
    dialog->amountField()->setFocus();
    QTest::keyClick(dialog->amountField(), Qt::Key_Tab);
    EXPECT_EQ(dialog->focusWidget(), dialog->sourceField());
    // A source of blanks alone counts as no source, so the default text is stored in its place.
    QTest::keyClicks(dialog->sourceField(), QStringLiteral("   "));
    QTest::keyClick(dialog->sourceField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !openDialog<AddIncomeDialog>(); }));
    // The dialog can close before the stored row has come back to the provider, so the pending
    // deliveries are run before its list is read.
    drainDeliveries();
    ASSERT_EQ(provider().manualIncomes()->size(), 1u);
    EXPECT_EQ(provider().manualIncomes()->back().amount, 250);
    EXPECT_EQ(provider().manualIncomes()->back().description, QStringLiteral("Manual Income"));
    // The form has no date field. The entry takes the clock's current moment.
    EXPECT_EQ(provider().manualIncomes()->back().date, m_clock.now());

    // The screen stays open through the change of language. The dialog opened next must be in
    // Arabic and laid out from right to left.
    locale.setLocale(QStringLiteral("ar"));
    dialog = openFrom<AddIncomeDialog>(screen->addIncomeButton());
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    QTest::keyClicks(dialog->amountField(), QStringLiteral("10"));
    dialog->confirmButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !openDialog<AddIncomeDialog>(); }));
    // The stored list arrives after the close.
    ASSERT_TRUE(waitUntil([&] { return provider().manualIncomes()->size() == 2; }));
    // The row is found by its amount, so the test does not depend on where the list puts a new
    // income.
    const auto arabic = std::find_if(provider().manualIncomes()->begin(), provider().manualIncomes()->end(),
                                     [](const ManualIncome& i) { return i.amount == 10; });
    ASSERT_NE(arabic, provider().manualIncomes()->end());
    EXPECT_EQ(arabic->description, QStringLiteral("دخل يدوي"));
    messages.clear();
    dialog = openFrom<AddIncomeDialog>(screen->addIncomeButton());
    dialog->confirmButton()->click();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("أدخل مبلغاً صحيحاً أكبر من الصفر.")});
}

TEST_F(FinancialDialogsTest, AddExpenseKeepsABlankCommentAndOtherUnlessPicked)
{
    open();
    AddExpenseDialog* dialog = openFrom<AddExpenseDialog>(screen->addExpenseButton());
    // The order of the categories is fixed here as well as their number, because the test further
    // down picks one by its index.
    ASSERT_EQ(dialog->categoryField()->count(), 14);
    EXPECT_EQ(dialog->categoryField()->itemText(0), QStringLiteral("Salaries"));
    EXPECT_EQ(dialog->categoryField()->itemText(9), QStringLiteral("Cards Printing"));
    EXPECT_EQ(dialog->categoryField()->currentText(), QStringLiteral("Other"));
    QTest::keyClicks(dialog->amountField(), QStringLiteral("12.5"));
    dialog->confirmButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !openDialog<AddExpenseDialog>(); }));
    ASSERT_EQ(provider().expenses()->size(), 1u);
    const Expense saved = provider().expenses()->back();
    EXPECT_EQ(saved.type, ExpenseType::other);
    EXPECT_EQ(saved.amount, 12.5);
    // A comment left blank is stored as an empty text, not as a missing one. A missing value would
    // show up as "(none)".
    EXPECT_EQ(saved.description.value_or(QStringLiteral("(none)")), QString());

    dialog = openFrom<AddExpenseDialog>(screen->addExpenseButton());
    // Index 2 is rent, which the stored type confirms below. The blanks around the comment are
    // trimmed.
    dialog->categoryField()->setCurrentIndex(2);
    QTest::keyClicks(dialog->amountField(), QStringLiteral("40"));
    QTest::keyClicks(dialog->commentField(), QStringLiteral("  June rent "));
    dialog->confirmButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !openDialog<AddExpenseDialog>(); }));
    drainDeliveries();
    ASSERT_EQ(provider().expenses()->size(), 2u);
    const auto rent = std::find_if(provider().expenses()->begin(), provider().expenses()->end(),
                                   [](const Expense& e) { return e.amount == 40; });
    ASSERT_NE(rent, provider().expenses()->end());
    EXPECT_EQ(rent->type, ExpenseType::rent);
    EXPECT_EQ(rent->description, QStringLiteral("June rent"));
}

TEST_F(FinancialDialogsTest, AStoreThatFailsKeepsTheDialogAndItsInput)
{
    open();
    refuseLedgerInserts();
    // Pairs the button that opens a dialog with the message its failed save must show.
    struct Case {
        QAbstractButton* opener;
        const char* failure;
    };
    for (const Case& c : {Case{screen->addIncomeButton(), "Failed to save income. Please try again."},
                          Case{screen->addExpenseButton(), "Failed to save expense. Please try again."}}) {
        SCOPED_TRACE(c.failure);
        messages.clear();
        QTest::mouseClick(c.opener, Qt::LeftButton);
        // Both add dialogs share this base type, so one loop can drive either of them.
        FinancialEntryDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = openDialog<FinancialEntryDialog>()) != nullptr; }));
        QTest::keyClicks(dialog->amountField(), QStringLiteral("75"));
        dialog->confirmButton()->click();
        // The save is still under way right after the click. Cancel is disabled meanwhile, so the
        // dialog cannot be dismissed by it before the result is known.
        EXPECT_TRUE(dialog->isBusy());
        EXPECT_FALSE(dialog->cancelButton()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
        EXPECT_EQ(messageTexts(), QStringList{QString::fromUtf8(c.failure)});
        EXPECT_TRUE(dialog->isVisible());
        // The typed amount and an enabled Confirm let the user try again without entering anything
        // twice.
        EXPECT_EQ(dialog->amountField()->text(), QStringLiteral("75"));
        EXPECT_TRUE(dialog->confirmButton()->isEnabled());
        // This dialog has to go before the next pass, which looks for the shared base type and
        // could otherwise find this one again.
        dialog->cancelButton()->click();
        settle();
    }
    EXPECT_TRUE(provider().manualIncomes()->empty());
    EXPECT_TRUE(provider().expenses()->empty());
}

TEST_F(FinancialDialogsTest, TheOwnersCorrectionTakesEffectAndIsAudited)
{
    addRent(12.5);
    open();
    FinancialSettingsDialog* settings = openSettings();
    EditExpenseDialog* edit = openEdit(settings, QStringLiteral("rent1"));
    // The stored amount exactly, not rounded to 13.
    EXPECT_EQ(edit->amountField()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(edit->dateLine()->text(), QStringLiteral("Date: Jun 10, 2026"));
    EXPECT_EQ(findByKey<QLabel>(edit, QStringLiteral("edit_expense_dialog_title"))->text(), QStringLiteral("Adjust: Rent"));
    // The new amount has a fraction too, so rounding on the way to the store would also be
    // noticed.
    retype(edit->amountField(), QStringLiteral("4500.4"));
    edit->confirmButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !openDialog<EditExpenseDialog>(); }));
    EXPECT_EQ(amountOf(QStringLiteral("rent1")), 4500.4);
    // The owner's correction is applied directly: nothing is announced as sent for approval.
    EXPECT_TRUE(messages.empty());
    // The audit entry may arrive after the dialog has closed, so the trail is searched until it
    // turns up. Its details give the type, the old amount and the new one.
    EXPECT_TRUE(waitUntil([&] {
        for (const AuditLogEntry& e : rbac->auditTrail())
            if (e.action == QStringLiteral("FINANCE.ADJUST_EXPENSE") && e.details == QStringLiteral("rent: 12.5 -> 4500.4"))
                return true;
        return false;
    }));
    // The settings list shows the new amount at once.
    EXPECT_TRUE(waitUntil([&] {
        return settings->expenseModel()->expenseOf(QStringLiteral("rent1"))->amount == 4500.4;
    }));
}

TEST_F(FinancialDialogsTest, ADelegatesCorrectionIsRefusedOrFiledOnceThenApproved)
{
    addRent();
    open();
    // Without the right: no edit icons; the dialog itself refuses in red and closes.
    signIn(delegateWith({}), QStringLiteral("sara"));
    FinancialSettingsDialog* settings = openSettings();
    EXPECT_FALSE(rowActionShown(settings->expenseList(), QStringLiteral("rent1"), 0, ExpenseRowDelegate::kEdit));
    // The row offers this user no edit icon, so the dialog is opened by a direct call. This shows
    // that the right is checked again on confirming and not only by hiding the icon.
    detach(showEditExpenseDialog(screen.get(), provider(), ApprovalService::instance(), provider().expenses()->front(), locale));
    EditExpenseDialog* refused = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (refused = openDialog<EditExpenseDialog>()) != nullptr; }));
    retype(refused->amountField(), QStringLiteral("4500"));
    refused->confirmButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !openDialog<EditExpenseDialog>(); }));
    // The list was not cleared before this, so a count of 1 also means that nothing earlier in the
    // test raised a message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back().text, QStringLiteral("You do not have permission to perform this action."));
    EXPECT_EQ(messages.back().colour, Toast::errorColor());
    EXPECT_EQ(amountOf(QStringLiteral("rent1")), 5000);
    // A refusal files nothing: the amount is unchanged and no request waits for the owner.
    EXPECT_EQ(ApprovalService::instance().pendingCount(), 0);

    // With it: one request, then "already waiting".
    signIn(delegateWith({SystemPermission::canAdjustFinancials}), QStringLiteral("sara"));
    // The settings dialog has been open since before the change of user, so its rows must take up
    // the new right without being reopened.
    ASSERT_TRUE(rowActionShown(settings->expenseList(), QStringLiteral("rent1"), 0, ExpenseRowDelegate::kEdit));
    // Both passes ask for the same correction. The first files the request and the second is
    // recognised as a repeat, which is why a single request is pending afterwards.
    for (int i = 0; i < 2; ++i) {
        messages.clear();
        EditExpenseDialog* edit = openEdit(settings, QStringLiteral("rent1"));
        retype(edit->amountField(), QStringLiteral("4500.4"));
        edit->confirmButton()->click();
        EXPECT_TRUE(waitUntil([&] { return !openDialog<EditExpenseDialog>(); }));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.back().text, i == 0 ? QStringLiteral("Request sent to the Owner for approval. It will take effect once approved.")
                                               : QStringLiteral("This request is already waiting for Owner approval."));
    }
    ASSERT_EQ(ApprovalService::instance().pendingCount(), 1);
    // A copy is taken because approving removes the request from the pending list, while its id is
    // still needed to find the row.
    const ApprovalRequest request = ApprovalService::instance().pending().front();
    EXPECT_EQ(request.details, QStringLiteral("rent: 5000 -> 4500.4"));
    // The payload names the expense and the new amount, which is enough to carry out the
    // correction later, when the dialog that asked for it is gone.
    EXPECT_EQ(request.payload, (nlohmann::ordered_json{{"expenseId", "rent1"}, {"newAmount", 4500.4}}));
    EXPECT_EQ(request.title, QStringLiteral("Adjust recorded expense"));
    // Filing the request alone changes nothing. The old amount stands until the owner approves.
    EXPECT_EQ(amountOf(QStringLiteral("rent1")), 5000);
    settings->closeButton()->click();
    settle();

    // The owner approves in the home bell's dialog, which names no targets.
    signIn(userWith(SystemRole::kOwnerId));
    messages.clear();
    auto* approvals = new ApprovalsDialog(locale, ApprovalService::instance(), {});
    approvals->show();
    settle();
    ASSERT_TRUE(clickRowAction(approvals->pendingView(), request.id, 0, ApprovalRowDelegate::kApprove));
    // The new amount and the shorter pending list are awaited separately, so the test does not
    // rely on which comes first.
    EXPECT_TRUE(waitUntil([&] { return amountOf(QStringLiteral("rent1")) == 4500.4; }));
    EXPECT_TRUE(waitUntil([&] { return ApprovalService::instance().pendingCount() == 0; }));
    // The dialog was created without a parent, so nothing else would delete it.
    delete approvals;
}

TEST_F(FinancialDialogsTest, CorrectingAnExpenseGoneMeanwhileFailsAndStaysOpen)
{
    addRent();
    open();
    FinancialSettingsDialog* settings = openSettings();
    EditExpenseDialog* edit = openEdit(settings, QStringLiteral("rent1"));
    // The last argument names the table that was changed by hand. The provider's list is then
    // expected to empty without the screen being refreshed.
    runJob(db(), [](DbSession& s) {
        s.customUpdate(QStringLiteral("DELETE FROM ledger_entries"), {}, {QStringLiteral("ledger_entries")});
    });
    // The provider must have lost the expense before Confirm is pressed, or the correction might
    // still find it.
    ASSERT_TRUE(waitUntil([&] { return provider().expenses()->empty(); }));
    retype(edit->amountField(), QStringLiteral("4000"));
    edit->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Failed to adjust expense. Please try again.")});
    // The dialog stays open and usable after the failure, as the add dialogs do.
    EXPECT_TRUE(edit->isVisible());
    EXPECT_FALSE(edit->isBusy());
    // The list it came from says the month has none now.
    EXPECT_TRUE(settings->emptyNote()->isVisible());
}

TEST_F(FinancialDialogsTest, SettingsShowTheStoredBalanceExactlyAndTheYears)
{
    open();
    struct Case {
        double balance;
        const char* field;
    };
    // A balance of 0 leaves the field empty. Other balances appear with their sign and fraction
    // and without rounding.
    for (const Case& c : {Case{0, ""}, Case{12.5, "12.5"}, Case{-1500.4, "-1500.4"}}) {
        SCOPED_TRACE(c.field);
        sync(provider().setInitialOpeningBalance(c.balance, at(2026, 1, 1, 0)));
        FinancialSettingsDialog* settings = openSettings();
        EXPECT_EQ(settings->amountField()->text(), QString::fromUtf8(c.field));
        settings->closeButton()->click();
        EXPECT_TRUE(waitUntil([&] { return !openDialog<FinancialSettingsDialog>(); }));
    }
    // A date six years back is listed after the six recent years, and selected.
    sync(provider().setInitialOpeningBalance(10, at(2020, 1, 1, 0)));
    FinancialSettingsDialog* settings = openSettings();
    QStringList years;
    for (int i = 0; i < settings->yearField()->count(); ++i)
        years << settings->yearField()->itemText(i);
    // The six recent years run from 2026 down to 2021. The stored 2020 is added at the end,
    // because without it the dialog could not show the year that is in force.
    EXPECT_EQ(years, (QStringList{"2026", "2025", "2024", "2023", "2022", "2021", "2020"}));
    EXPECT_EQ(settings->yearField()->currentText(), QStringLiteral("2020"));
    EXPECT_EQ(settings->year(), 2020);
}

TEST_F(FinancialDialogsTest, SettingsSaveSignedBalancesForTheOwnerOnly)
{
    open();
    FinancialSettingsDialog* settings = openSettings();
    settings->yearField()->setCurrentIndex(1);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand. Index 1 is 2025.
    emit settings->yearField()->activated(1);
    // Zero and negative amounts are valid for an opening balance, unlike in the add dialogs.
    for (const char* text : {"0", "-250"}) {
        retype(settings->amountField(), QString::fromUtf8(text));
        QTest::keyClick(settings->amountField(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return !settings->isBusy(); }));
        EXPECT_EQ(provider().openingBalance(), QString::fromUtf8(text).toDouble());
        // The chosen year is stored as midnight on its 1 January.
        EXPECT_EQ(provider().openingBalanceDate(), at(2025, 1, 1, 0));
        EXPECT_TRUE(settings->isVisible());
    }
    // An empty field is refused even though a stored 0 is displayed as one, so a balance of zero
    // has to be typed.
    for (const char* text : {"", "abc", "1,000"}) {
        messages.clear();
        retype(settings->amountField(), QString::fromUtf8(text));
        settings->saveButton()->click();
        EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Enter a valid opening balance amount.")}) << text;
    }
    // The refused texts left the last good balance in place.
    EXPECT_EQ(provider().openingBalance(), -250);

    // Every other user sees Save disabled, even with the right to correct expenses.
    SystemUser adjuster = delegateWith({SystemPermission::canAdjustFinancials});
    // The dialog stays open while the users change, so Save has to follow the signed-in user. Its
    // state is not settled once on opening.
    for (const SystemUser& user : {adjuster, delegateWith({}), userWith(QStringLiteral("guest"))}) {
        signIn(user, QStringLiteral("sara"));
        EXPECT_FALSE(settings->saveButton()->isEnabled()) << user.role.id.toStdString();
    }
    signIn(userWith(SystemRole::kOwnerId));
    EXPECT_TRUE(settings->saveButton()->isEnabled());
}

TEST_F(FinancialDialogsTest, AFailedBalanceSaveSaysSoAndKeepsTheAmount)
{
    open();
    FinancialSettingsDialog* settings = openSettings();
    // A preference file that cannot be read is never written over.
    QDir().mkpath(QFileInfo(Preferences::instance().filePath()).path());
    // Truncating the file and writing broken JSON makes the save fail at the file itself. The
    // settings dialog is already open by then, so only the save meets the damage.
    QFile file(Preferences::instance().filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ not json");
    // Closing flushes the text to disk, so the save that follows finds the broken file and not an
    // empty one.
    file.close();
    retype(settings->amountField(), QStringLiteral("900"));
    settings->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Failed to save the opening balance. Please try again.")});
    EXPECT_EQ(messages.back().colour, Toast::errorColor());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(settings->isBusy());
    EXPECT_EQ(settings->amountField()->text(), QStringLiteral("900"));
    EXPECT_TRUE(settings->saveButton()->isEnabled());
    // The balance in memory stays at 0 as well. Had it become 900, the screen would show a figure
    // that was never stored.
    EXPECT_EQ(provider().openingBalance(), 0);
}

TEST_F(FinancialDialogsTest, OnTheFirstOnlyThatDaysExpensesAreListed)
{
    // The first expense falls an hour before June begins and must stay out of the list. The two of
    // 1 June differ in time, type and comment.
    addExpenses({{QStringLiteral("may"), at(2026, 5, 31, 23), ExpenseType::rent, 10, std::nullopt},
                 {QStringLiteral("jun1"), at(2026, 6, 1, 9), ExpenseType::internet, 1234.5, std::nullopt},
                 {QStringLiteral("jun1b"), at(2026, 6, 1, 10), ExpenseType::other, 5, QStringLiteral("Tea")}});
    // The clock moves before the screen opens, so the month to list is June and today is its first
    // day.
    m_clock.setMs(at(2026, 6, 1, 12).toMSecsSinceEpoch());
    open();
    FinancialSettingsDialog* settings = openSettings();
    // June's, in the holder's order.
    QStringList june;
    // The expected ids are collected from the provider, so the test checks that the list keeps the
    // provider's order without fixing what that order is.
    for (const Expense& e : *provider().expenses())
        if (e.id.startsWith(QStringLiteral("jun")))
            june << e.id;
    EXPECT_EQ(june.size(), 2);
    EXPECT_EQ(rowKeys(settings->expenseModel()), june);
    // An expense without a comment still shows the separator after its date, and the amount is
    // grouped with its fraction kept: 1234.5 reads 1,234.5.
    EXPECT_EQ(rowTexts(settings->expenseList(), QStringLiteral("jun1")),
              (QStringList{"Internet", "Jun 1 • ", "1,234.5"}));
    EXPECT_EQ(rowTexts(settings->expenseList(), QStringLiteral("jun1b")), (QStringList{"Other", "Jun 1 • Tea", "5"}));
    EXPECT_FALSE(settings->emptyNote()->isVisible());
    // Icons only with the right to correct.
    EXPECT_TRUE(rowActionShown(settings->expenseList(), QStringLiteral("jun1"), 0, ExpenseRowDelegate::kEdit));
    // The right to record expenses does not include the right to correct them.
    signIn(delegateWith({SystemPermission::canRecordExpenses}), QStringLiteral("sara"));
    EXPECT_FALSE(rowActionShown(settings->expenseList(), QStringLiteral("jun1"), 0, ExpenseRowDelegate::kEdit));
    // A new expense shows at once.
    signIn(userWith(SystemRole::kOwnerId));
    addExpenses({{QStringLiteral("jun1c"), at(2026, 6, 1, 11), ExpenseType::rent, 7, std::nullopt}});
    // Two rows plus the new one make three, so May's expense is still left out after the update.
    EXPECT_TRUE(waitUntil([&] { return rowKeys(settings->expenseModel()).size() == 3; }));
}

TEST_F(FinancialDialogsTest, EveryFormIsFilledByKeyboardInBothLanguages)
{
    // The edit dialog further down is opened from a row of the month's list, so there has to be an
    // expense in it.
    addRent();
    open();
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        SCOPED_TRACE(lang.toStdString());
        // The language changes under the open screen. The Tab order is expected to be the same for
        // Arabic, although the layout is mirrored there.
        locale.setLocale(lang);
        settle();
        expectFocusChain(screen.get(), {"fc_settings", "fc_reports", "fc_refresh", "fc_add_income", "fc_add_expense"});
        AddIncomeDialog* income = openFrom<AddIncomeDialog>(screen->addIncomeButton());
        expectFocusChain(income, {"add_income_dialog_amount", "add_income_source", "add_income_dialog_cancel",
                                  "add_income_dialog_confirm"});
        income->reject();
        // Each dialog must be gone before the next step, or the search by type in the second pass
        // could find the old one.
        ASSERT_TRUE(waitUntil([&] { return !openDialog<AddIncomeDialog>(); }));
        AddExpenseDialog* expense = openFrom<AddExpenseDialog>(screen->addExpenseButton());
        expectFocusChain(expense, {"add_expense_dialog_amount", "add_expense_category", "add_expense_comment",
                                   "add_expense_dialog_cancel", "add_expense_dialog_confirm"});
        expense->reject();
        ASSERT_TRUE(waitUntil([&] { return !openDialog<AddExpenseDialog>(); }));
        FinancialSettingsDialog* settings = openSettings();
        expectFocusChain(settings, {"opening_balance_year", "opening_balance_amount", "opening_balance_save",
                                    "month_expenses_list", "financial_settings_close"});
        // The correction dialog opens on top of the settings dialog, so it is closed first and the
        // settings after it.
        EditExpenseDialog* edit = openEdit(settings, QStringLiteral("rent1"));
        expectFocusChain(edit, {"edit_expense_dialog_amount", "edit_expense_dialog_cancel", "edit_expense_dialog_confirm"});
        edit->reject();
        ASSERT_TRUE(waitUntil([&] { return !openDialog<EditExpenseDialog>(); }));
        settings->reject();
        ASSERT_TRUE(waitUntil([&] { return !openDialog<FinancialSettingsDialog>(); }));
    }
}

}  // namespace
}  // namespace kiv::test
