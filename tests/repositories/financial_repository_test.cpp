// The income and expense repository, and the registrations of the database module.

#include "local_data/shop_store_helpers.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/system_database.h"
#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/repositories/branding_repository.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/repositories/sql_financial_repository.h"

#include <QSignalSpy>

#include <algorithm>
#include <tuple>

using namespace kiv;
using namespace kiv::test;

namespace {

// Takes over the raw pointer a watch method returns, waits for the first result and hands back a
// copy of its rows. The query is destroyed on return, so this suits a one-time look; a test that
// needs later results has to hold the query itself.
template <typename T>
std::vector<T> latestOf(WatchedQuery<StampedList<T>>* query)
{
    std::unique_ptr<WatchedQuery<StampedList<T>>> owned(query);
    EXPECT_TRUE(waitUntil([&] { return owned->latest().has_value(); }));
    return *owned->latest().value_or(StampedList<T>{}).items;
}

// Recomputes the stamp of each entry from its own date and compares it with the delivered one at
// the same position. A stamp list that slipped against its items by one row, for example after an
// insert in the middle, therefore fails here.
template <typename T>
void expectStampsOfTheirDates(const StampedList<T>& list)
{
    // The loop indexes both lists by the same position, so differing sizes must end the helper
    // first. The assertion returns from this helper only; the calling test goes on.
    ASSERT_EQ(list.stamps->size(), list.items->size());
    for (std::size_t i = 0; i < list.items->size(); ++i) {
        const LocalStamp want = LocalStamp::of((*list.items)[i].date);
        const LocalStamp& got = (*list.stamps)[i];
        // Tying the six fields compares them as one value, and the entry's id is printed on
        // failure because the tuples alone would not tell which row is wrong.
        EXPECT_EQ(std::tie(got.epochMs, got.year, got.month, got.day, got.hour, got.minute),
                  std::tie(want.epochMs, want.year, want.month, want.day, want.hour, want.minute))
            << (*list.items)[i].id.toStdString();
    }
}

}  // namespace

TEST(FinancialRepository, IncomesAndExpensesShareTheLedgerTable)
{
    AppDatabase db(dbFolder());
    SqlFinancialRepository repository(db);
    const QDateTime day = fromEpochSeconds(1'700'000'000);
    sync(repository.saveExpense({QStringLiteral("e1"), day, ExpenseType::cardProduction, 12.5, std::nullopt},
                                QStringLiteral("HASH")));
    sync(repository.saveIncome({QStringLiteral("i1"), day.addSecs(60), 99.999, QStringLiteral("Consulting"),
                                QStringLiteral("cash")},
                               QStringLiteral("SYSTEM_AUTO")));
    // The two kinds differ in what they put in the shared columns: an expense stores the name of
    // its type as category, while an income stores its free description there and "cash" in the
    // note. Dates are kept in whole seconds, so day plus 60 becomes 1700000060, and a missing note
    // is NULL.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT * FROM ledger_entries ORDER BY id")),
              (QStringList{QStringLiteral("e1|expense|cardProduction|12.5|1700000000|null|HASH"),
                           QStringLiteral("i1|income|Consulting|99.999|1700000060|cash|SYSTEM_AUTO")}));
    // Saving is a plain insert, not a replace: a second expense under "e1" throws even though its
    // type and amount differ, so a save cannot overwrite an entry.
    EXPECT_THROW(sync(repository.saveExpense({QStringLiteral("e1"), day, ExpenseType::rent, 1.0, std::nullopt},
                                             QStringLiteral("H"))),
                 std::exception);  // the id is in use

    // Rows written by others: an unknown category, an opening balance, an online sale.
    runJob(db, [](DbSession& s) {
        // The dates are chosen around day, which is 1700000000: e2 lies 120 seconds after it, the
        // opening balance 180 seconds after, and the online sale 1000 seconds before. The queries
        // are opened after this insert, so their first result already holds these rows.
        s.customStatement(QStringLiteral(
            "INSERT INTO ledger_entries (id, type, category, amount, date, note) VALUES "
            "('e2', 'expense', 'Taxes', 3.0, 1700000120, 'April'), ('ob', 'income', 'opening_balance', 500, 1700000180, NULL), "
            "('LEDGER_OVS_1', 'income', 'Income from Online Selling', 95, 1699999000, 'Online Sale')"));
    });
    // The newest entry comes first, so e2 at plus 120 seconds precedes e1 at plus 0. The stored
    // category "Taxes" matches no expense type and is read as other instead of dropping the row.
    const std::vector<Expense> expenses = latestOf(repository.watchExpenses());
    ASSERT_EQ(expenses.size(), 2u);
    EXPECT_EQ(expenses[0], (Expense{QStringLiteral("e2"), day.addSecs(120), ExpenseType::other, 3.0, QStringLiteral("April")}));
    EXPECT_EQ(expenses[1].type, ExpenseType::cardProduction);
    // Three stored rows besides the expenses are of type income, yet two are delivered: the
    // opening balance is left out. It has the latest date of them, so it would stand first if it
    // were let through.
    const std::vector<ManualIncome> incomes = latestOf(repository.watchIncomes());
    ASSERT_EQ(incomes.size(), 2u);
    EXPECT_EQ(incomes[0], (ManualIncome{QStringLiteral("i1"), day.addSecs(60), 99.999, QStringLiteral("Consulting"),
                                        QStringLiteral("cash")}));
    EXPECT_EQ(incomes[1].description, QStringLiteral("Income from Online Selling"));

    // Writing the unknown category back stores "other".
    Expense again = expenses[0];
    // A fresh id is needed because e2 is still stored and saving refuses an id in use.
    again.id = QStringLiteral("e3");
    sync(repository.saveExpense(again, QStringLiteral("H")));
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT category FROM ledger_entries WHERE id = 'e3'")), QStringList{QStringLiteral("other")});
}

TEST(FinancialRepository, AnExpenseAmountChangesOnlyOnItsExpenseRow)
{
    AppDatabase db(dbFolder());
    SqlFinancialRepository repository(db);
    const QDateTime day = fromEpochSeconds(1'700'000'000);
    sync(repository.saveExpense({QStringLiteral("e1"), day, ExpenseType::rent, 100.0, QStringLiteral("May")}, QStringLiteral("A")));
    sync(repository.saveIncome({QStringLiteral("i1"), day, 50.0, QStringLiteral("Tips"), std::nullopt}, QStringLiteral("A")));
    sync(repository.updateExpenseAmount(QStringLiteral("e1"), 120.0, QStringLiteral("B")));
    sync(repository.updateExpenseAmount(QStringLiteral("i1"), 1.0, QStringLiteral("B")));  // an income: nothing
    // An id that matches no row is no error; the call simply completes without a change.
    sync(repository.updateExpenseAmount(QStringLiteral("none"), 1.0, QStringLiteral("B")));
    // Amounts that are not finite are refused with invalid_argument: infinity on this update, and
    // NaN on the save below. The table read at the end shows that neither call left anything
    // behind.
    EXPECT_THROW(sync(repository.updateExpenseAmount(QStringLiteral("e1"), std::numeric_limits<double>::infinity(),
                                                     QStringLiteral("B"))),
                 std::invalid_argument);
    EXPECT_THROW(sync(repository.saveIncome({QStringLiteral("i2"), day, std::nan(""), QStringLiteral("x"), std::nullopt},
                                            QStringLiteral("A"))),
                 std::invalid_argument);
    // The one valid update changed e1 from 100 to 120 and replaced the operator hash A with B, but
    // kept the note. The income still has 50 and A, although its id was passed to the update, and
    // no i2 row exists.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT id, amount, note, operator_hash FROM ledger_entries ORDER BY id")),
              (QStringList{QStringLiteral("e1|120.0|May|B"), QStringLiteral("i1|50.0|null|A")}));
}

// Each list reads only its own rows now, stamped on the database thread: the same entries in the
// same order as the mapping of the whole ledger, a rerun without a change of its rows delivers the
// very lists of the one before, and a changed list keeps every stamp right.
TEST(FinancialRepository, WatchedListsMatchTheWholeLedgerAndAreSharedUntilTheirRowsChange)
{
    AppDatabase db(dbFolder());
    SqlFinancialRepository repository(db);
    runJob(db, [](DbSession& s) {
        // Builds 300 rows, i from 0 to 299. Multiples of 3 become the 100 expenses, and row 7 is
        // the opening balance among the 200 incomes. Since 7919 and 300 share no factor, (i *
        // 7919) % 300 hits each hour slot once: the dates are shuffled against the insertion order
        // but never equal, so sorting by date has a single right answer.
        s.customStatement(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
            "INSERT INTO ledger_entries (id, type, category, amount, date, note) SELECT 'L' || i, "
            "CASE WHEN i % 3 = 0 THEN 'expense' ELSE 'income' END, CASE WHEN i = 7 THEN 'opening_balance' WHEN i % 3 = 0 "
            "THEN 'rent' ELSE 'Sales' END, i * 1.5, 1700000000 + ((i * 7919) % 300) * 3600, NULL FROM n"));
    });
    std::unique_ptr<WatchedQuery<StampedList<ManualIncome>>> incomes(repository.watchIncomes());
    std::unique_ptr<WatchedQuery<StampedList<Expense>>> expenses(repository.watchExpenses());
    ASSERT_TRUE(waitUntil([&] { return incomes->latest() && expenses->latest(); }));
    // The reference is built the other way round: read all ledger records once, then map them with
    // the repository's own record functions. Equal vectors prove both the row selection and the
    // order of the watched queries.
    const std::vector<LedgerEntryRecord> all = runJob(db, [](DbSession& s) { return FinanceDatabase::getAllLedgerEntries(s); });
    EXPECT_EQ(*incomes->latest()->items, mapRows<ManualIncome>(all, &SqlFinancialRepository::incomeFromRecord));
    EXPECT_EQ(*expenses->latest()->items, mapRows<Expense>(all, &SqlFinancialRepository::expenseFromRecord));
    EXPECT_EQ(incomes->latest()->items->size(), 199u);  // without the opening balance
    expectStampsOfTheirDates(*incomes->latest());

    // An expense written: the incomes read again and deliver what they delivered.
    const StampedList<ManualIncome> before = *incomes->latest();
    // The spies have to be connected before the write, otherwise a result delivered quickly would
    // go uncounted and the wait below would time out.
    QSignalSpy incomeRuns(incomes.get(), &WatchedQueryBase::resultReady);
    QSignalSpy expenseRuns(expenses.get(), &WatchedQueryBase::resultReady);
    // The newest generated row is dated 1700000000 + 299 * 3600 = 1701076400, so 1702000000 puts
    // this expense at the front of its list.
    sync(repository.saveExpense({QStringLiteral("e-new"), fromEpochSeconds(1'702'000'000), ExpenseType::rent, 4.0, std::nullopt},
                                QStringLiteral("H")));
    ASSERT_TRUE(waitUntil([&] { return incomeRuns.count() >= 1 && expenseRuns.count() >= 1; }));
    // These compare the pointers, not the contents: equal rows in a newly built list would fail.
    // Users of the list can thus tell by the pointer that nothing changed.
    EXPECT_EQ(incomes->latest()->items, before.items);
    EXPECT_EQ(incomes->latest()->stamps, before.stamps);
    EXPECT_EQ(expenses->latest()->items->front().id, QStringLiteral("e-new"));
    expectStampsOfTheirDates(*expenses->latest());

    // An income added in the middle of the history and one deleted: new lists, stamps still right.
    sync(repository.saveIncome({QStringLiteral("i-mid"), fromEpochSeconds(1'700'000'000 + 150 * 3600 + 5), 2.0,
                                QStringLiteral("Tips"), std::nullopt},
                               QStringLiteral("H")));
    // The income just saved lies five seconds after hour slot 150, so it falls between two
    // existing rows. L2 is an income too, since 2 % 3 is not 0. After the raw delete the job names
    // the ledger table as updated, so that the watched queries learn of it.
    runJob(db, [](DbSession& s) {
        s.customStatement(QStringLiteral("DELETE FROM ledger_entries WHERE id = 'L2'"));
        s.markTablesUpdated({QStringLiteral("ledger_entries")});
    });
    // The size alone proves nothing here: one row added and one removed leaves 199, the same as
    // before. Requiring that L2 is gone as well rules out both the old list and the one of 200
    // between the two writes.
    ASSERT_TRUE(waitUntil([&] {
        const auto& items = *incomes->latest()->items;
        return items.size() == 199u && std::none_of(items.begin(), items.end(), [](const ManualIncome& i) { return i.id == QLatin1String("L2"); });
    }));
    EXPECT_NE(incomes->latest()->items, before.items);
    expectStampsOfTheirDates(*incomes->latest());
}

TEST(DatabaseModule, RegistersTheStoresAndRepositoriesLazilyOverOneDatabase)
{
    DatabaseModule::registerIn(getIt());
    EXPECT_TRUE(getIt().isRegistered<IClientsRepository>());
    EXPECT_TRUE(getIt().isRegistered<IFinancialRepository>());
    EXPECT_TRUE(getIt().isRegistered<BrandingRepository>());
    // Registering must not open the database. This has to be checked before the first get, because
    // that call builds what it needs.
    EXPECT_FALSE(getIt().isBuilt<AppDatabase>());

    // Asking for one store builds the shared AppDatabase as its dependency. The address
    // comparisons below then show that the three stores hold that same object and not databases of
    // their own.
    FinanceDatabase& finance = getIt().get<FinanceDatabase>();
    EXPECT_TRUE(getIt().isBuilt<AppDatabase>());
    EXPECT_EQ(&finance.database(), &getIt().get<AppDatabase>());
    EXPECT_EQ(&getIt().get<SystemDatabase>().database(), &getIt().get<AppDatabase>());
    EXPECT_EQ(&getIt().get<AnalyticsDatabase>().database(), &getIt().get<AppDatabase>());
    // The locator hands out the interface, so the cast is what shows which implementation stands
    // behind it.
    EXPECT_NE(dynamic_cast<SqlClientsRepository*>(&getIt().get<IClientsRepository>()), nullptr);
    EXPECT_NE(dynamic_cast<SqlFinancialRepository*>(&getIt().get<IFinancialRepository>()), nullptr);
    EXPECT_EQ(&getIt().get<IClientsRepository>(), &getIt().get<IClientsRepository>());
}
