// The money holder: loading, optimistic adds and adjustments with their rollbacks, the opening
// balance in the preference store with its audit row, the locator registration and the rights.

#include "finance_fixture.h"

#include "core/config/preferences.h"
#include "core/lan_sync/lan_sync_protocol.h"
#include "core/utils/argument_error.h"
#include "core/utils/event_loop_hop.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_executors.h"

#include <cmath>
#include <limits>

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs a FinancialProvider over the real repository and its database, with two substitute
// repositories that force failures, and checks what it shows, what it stores and how often it
// signals a change. Calls on the holder are awaited through sync(), while the stored rows come
// back later as deliveries through the event loop. Tests therefore wait for a list to settle, or
// drain the deliveries, before they count signals or compare lists. The preferences, the locator
// and the active user are shared state, so what a test needs there is set before the call that
// reads it.
const QString kNoPermission = QStringLiteral("You do not have permission to perform this action.");

// Turns a thrown std::exception into its message so that refusals can be compared as text. A call
// that succeeds gives "(no error)", which matches no expected message, so a missing refusal fails
// the comparison. Anything thrown that is not a std::exception passes through.
template <typename F>
QString errorOf(F&& run)
{
    try {
        run();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no error)");
}

// The shop ledger as a source that always fails to read.
class BrokenClientsRepository : public IClientsRepository {
public:
    QCoro::Task<void> saveShop(Shop) override { co_return; }
    QCoro::Task<void> saveTransaction(ShopTransaction) override { co_return; }
    QCoro::Task<bool> decideTransaction(ShopTransaction, ShopTransaction) override { co_return false; }
    // The shops still load, as an empty list, so the transactions are the one source of this
    // repository that fails.
    WatchedQuery<std::vector<Shop>>* watchAllShops(QObject* parent) override
    {
        return new WatchedQuery<std::vector<Shop>>(getIt().get<AppDatabase>(), {QStringLiteral("shops")},
                                                    [](DbSession&) { return std::vector<Shop>{}; }, parent);
    }
    WatchedQuery<SharedShopLedger>* watchTransactions(QObject* parent) override
    {
        // The query throws each time it is read. Its return type has to be spelled out, because a
        // lambda that only throws would be deduced to return void.
        return new WatchedQuery<SharedShopLedger>(
            getIt().get<AppDatabase>(), {QStringLiteral("shop_transactions")},
            [](DbSession&) -> SharedShopLedger { throw std::runtime_error("disk I/O error"); }, parent);
    }
};

// The real repository, except that an amount update first lets a newer expense and the new
// amount reach the holder's list, and then fails.
class UpdateFailsAfterDelivery : public IFinancialRepository {
public:
    explicit UpdateFailsAfterDelivery(std::shared_ptr<IFinancialRepository> inner) : m_inner(std::move(inner)) {}
    // Not owned. It is set after construction, since the holder itself takes this repository in
    // its constructor, and it must be set before updateExpenseAmount runs, which dereferences it.
    FinancialProvider* holder = nullptr;

    QCoro::Task<void> saveExpense(Expense e, QString h) override { return m_inner->saveExpense(e, h); }
    QCoro::Task<void> saveIncome(ManualIncome i, QString h) override { return m_inner->saveIncome(i, h); }
    // Writes through the inner repository first and throws last, so the caller sees a failure
    // although the new amount is already stored and delivered.
    QCoro::Task<void> updateExpenseAmount(QString id, double amount, QString hash) override
    {
        // Dated 14 June, after the edited expense of 1 June. With the newest first, this entry
        // takes the front and pushes the edited one to the back, where the loop below looks for
        // it.
        co_await m_inner->saveExpense({QStringLiteral("newer"), at(2026, 6, 14), ExpenseType::rent, 7.0, std::nullopt}, hash);
        co_await m_inner->updateExpenseAmount(id, amount, hash);
        // Lets the event loop run until the holder has received both writes.
        while (holder->expenses()->size() < 2 || holder->expenses()->back().amount != amount)
            co_await resumeFromEventLoop();
        // Thrown only once both writes are in the holder's list, so the rollback has to work on a
        // list that changed since the adjustment began.
        throw std::runtime_error("disk full");
    }
    WatchedQuery<StampedList<ManualIncome>>* watchIncomes(QObject* p) override { return m_inner->watchIncomes(p); }
    WatchedQuery<StampedList<Expense>>* watchExpenses(QObject* p) override { return m_inner->watchExpenses(p); }

private:
    std::shared_ptr<IFinancialRepository> m_inner;
};

class FinancialProviderTest : public FinanceFixture {};

}  // namespace

TEST_F(FinancialProviderTest, FreshInstallLoadsEmpty)
{
    // Built directly instead of through provider(), so that the spy is attached before the first
    // delivery and the loading state can still be seen.
    FinancialProvider holder(getIt().getShared<IFinancialRepository>());
    QSignalSpy changes(&holder, &FinancialProvider::changed);
    EXPECT_TRUE(holder.isLoading());
    // The constructor has already put the holder into the locator, before any data arrived.
    EXPECT_EQ(getIt().getShared<FinancialProvider>().get(), &holder);
    ASSERT_TRUE(waitUntil([&] { return !holder.isLoading(); }));
    // Three signals for the three lists checked below: a first answer counts as a change even when
    // it is empty.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(holder.openingBalance(), 0.0);
    EXPECT_FALSE(holder.openingBalanceDate());
    EXPECT_TRUE(holder.expenses()->empty() && holder.manualIncomes()->empty() && holder.transactions()->empty());
    // The year follows the fixture's clock, which stands in June 2026.
    EXPECT_EQ(holder.selectedYear(), 2026);
}

TEST_F(FinancialProviderTest, LoadsWhenOneSourceFails)
{
    // Has to be registered before the holder is first created, because that is when it starts to
    // watch the shop ledger.
    getIt().registerSingleton<IClientsRepository>(std::make_shared<BrokenClientsRepository>());
    LogCapture log;
    addExpenses({});  // loads the holder
    // A source that fails still counts as having answered. Otherwise one unreadable table would
    // keep the holder loading forever.
    EXPECT_FALSE(provider().isLoading());
    EXPECT_TRUE(log.contains(QStringLiteral("[FinancialProvider] transactions stream error: disk I/O error")));
    EXPECT_TRUE(provider().transactions()->empty());
}

TEST_F(FinancialProviderTest, ReadsBothStoredPreferences)
{
    // Stored before the first provider() call, so the values can only come from the holder's own
    // loading. The date is kept as milliseconds since the epoch.
    Preferences::instance().setAll({{FinancialProvider::kOpeningBalanceKey, 250.5},
                                    {FinancialProvider::kOpeningBalanceDateKey, at(2025, 1, 1, 0).toMSecsSinceEpoch()}});
    EXPECT_EQ(provider().openingBalance(), 250.5);
    EXPECT_EQ(provider().openingBalanceDate(), at(2025, 1, 1, 0));
}

TEST_F(FinancialProviderTest, AddsAreStoredWithClockIdsAndFallbackHash)
{
    provider();
    // Two entries in one frozen microsecond still get ids of their own.
    sync(provider().addExpense(ExpenseType::rent, 100.0, at(2026, 6, 1), QStringLiteral("June")));
    sync(provider().addExpense(ExpenseType::internet, 30.0, at(2026, 6, 2)));
    sync(provider().addManualIncome(QStringLiteral("Consulting"), 80.0, at(2026, 6, 3)));
    // The clock has not moved since the three calls, so their ids can be worked out afterwards:
    // the current microsecond for the rent, one more for the internet and two more for the income.
    const QString us = QString::number(m_clock.nowUs());
    const QString us1 = QString::number(m_clock.nowUs() + 1);
    const QString us2 = QString::number(m_clock.nowUs() + 2);
    // Sorting by id gives the order of entry, since the three ids follow one another. None of the
    // calls names an operator, and the rows carry SYSTEM_AUTO.
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT id, type, category, amount, note, operator_hash FROM ledger_entries ORDER BY id")),
              (QStringList{us + QStringLiteral("|expense|rent|100.0|June|SYSTEM_AUTO"),
                           us1 + QStringLiteral("|expense|internet|30.0|null|SYSTEM_AUTO"),
                           us2 + QStringLiteral("|income|Consulting|80.0|null|SYSTEM_AUTO")}));
    ASSERT_TRUE(waitUntil([&] { return provider().expenses()->size() == 2 && provider().manualIncomes()->size() == 1; }));
    EXPECT_EQ(provider().expenses()->front().id, us1);  // the stored order: newest date first
}

TEST_F(FinancialProviderTest, FailedSaveLeavesTheListAsBefore)
{
    // A row already holds the id the next entry takes.
    runJob(db(), [id = QString::number(m_clock.nowUs())](DbSession& s) {
        // An income row, so the clash on the id makes the insert fail while the expense list
        // compared below stays free of it. It does show up as the single manual income.
        s.customStatement(QStringLiteral("INSERT INTO ledger_entries (id, type, category, amount, date) "
                                         "VALUES ('%1', 'income', 'Tips', 5, 1700000000)").arg(id));
    });
    // Brings its own id, so the id taken by the planted row is still the next one that the clock
    // source gives out.
    addExpenses({{QStringLiteral("e1"), at(2026, 6, 1), ExpenseType::rent, 10.0, std::nullopt}});
    drainDeliveries();  // the income row's delivery must not be counted below
    // Keeps the list as it stood before the failing call, to be compared by content afterwards.
    const ListView<Expense> before = provider().expenses();
    QSignalSpy changes(&provider(), &FinancialProvider::changed);

    EXPECT_THROW(sync(provider().addExpense(ExpenseType::rent, 50.0, at(2026, 6, 2))), std::exception);
    // One signal when the entry is shown ahead of the save, and one when it is taken back.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(*provider().expenses(), *before);
    // The planted income and e1; the refused expense left no row.
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT count(*) FROM ledger_entries")), QStringList{QStringLiteral("2")});

    // A failed income is taken back the same way.
    ClockIdSource::instance().reset();
    // After the reset the id source starts again from the same frozen microsecond, so this income
    // runs into the planted row too. Without the reset it would get the next free id and be saved.
    EXPECT_THROW(sync(provider().addManualIncome(QStringLiteral("Tips"), 5.0, at(2026, 6, 2))), std::exception);
    // Two more signals, again for showing and taking back: 2 + 2 = 4.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(provider().manualIncomes()->size(), 1u);
}

TEST_F(FinancialProviderTest, RefusesNonFiniteAmountsBeforeShowingThem)
{
    // Loads the holder first, so that the signals of loading do not reach the spy.
    provider();
    QSignalSpy changes(&provider(), &FinancialProvider::changed);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(errorOf([&] { sync(provider().addExpense(ExpenseType::rent, inf, at(2026, 6, 1))); }),
              QStringLiteral("Invalid argument (amount): must be a finite number: Infinity"));
    EXPECT_EQ(errorOf([&] { sync(provider().addManualIncome(QStringLiteral("x"), std::nan(""), at(2026, 6, 1))); }),
              QStringLiteral("Invalid argument (amount): must be a finite number: NaN"));
    // No signal at all shows that the amount is checked before the entry is put into the list. A
    // check made later would give two, as in a failed save.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(provider().expenses()->empty() && provider().manualIncomes()->empty());
}

TEST_F(FinancialProviderTest, AdjustmentRefusals)
{
    const Expense rent{QStringLiteral("e1"), at(2026, 6, 1), ExpenseType::rent, 10.0, QStringLiteral("June")};
    addExpenses({rent});
    QSignalSpy changes(&provider(), &FinancialProvider::changed);
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, infinite and NaN amounts all get the same wording and differ only in the
    // value printed at the end.
    const struct {
        double amount;
        const char* error;
    } cases[] = {
        {0.0, "Invalid argument (newAmount): Expense amount must be positive: 0.0"},
        {-5.0, "Invalid argument (newAmount): Expense amount must be positive: -5.0"},
        {inf, "Invalid argument (newAmount): Expense amount must be positive: Infinity"},
        {-inf, "Invalid argument (newAmount): Expense amount must be positive: -Infinity"},
        {std::nan(""), "Invalid argument (newAmount): Expense amount must be positive: NaN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { sync(provider().adjustExpense(rent, c.amount)); }), QString::fromUtf8(c.error));
    // A copy with a valid amount to come and an unknown id, so the refusal is about the lookup and
    // not about the amount.
    Expense missing = rent;
    missing.id = QStringLiteral("nope");
    EXPECT_EQ(errorOf([&] { sync(provider().adjustExpense(missing, 5.0)); }), QStringLiteral("Expense not found: nope"));
    // The approval of a delegate's correction acts on the holder as its expense target.
    ApprovalContext approval;
    // The targets only point to the holder, which the fixture keeps alive for the whole test.
    auto targets = std::make_shared<ApprovalTargets>();
    targets->expenses = &provider();
    approval.targets = targets;
    const ApprovalExecutor& approved = approvalExecutors().at(ApprovalActions::adjustExpense);
    // The executor answers with its own wording for a missing expense, different from the holder's
    // "Expense not found".
    EXPECT_EQ(errorOf([&] { sync(approved(approval, {{"expenseId", "nope"}, {"newAmount", 5.0}})); }),
              QStringLiteral("Expense no longer exists."));
    // Covers the seven refusals above together: not one of them showed a value, even for a moment.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(*provider().expenses(), std::vector<Expense>{rent});

    // The approved correction of an existing expense goes through.
    sync(approved(approval, {{"expenseId", "e1"}, {"newAmount", 12.5}}));
    EXPECT_EQ(provider().expenses()->front().amount, 12.5);
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT amount, operator_hash FROM ledger_entries")),
              QStringList{QStringLiteral("12.5|SYSTEM_AUTO")});
}

TEST_F(FinancialProviderTest, FailedUpdateRestoresByIdAfterADelivery)
{
    auto repository = std::make_shared<UpdateFailsAfterDelivery>(getIt().getShared<IFinancialRepository>());
    const Expense rent{QStringLiteral("e1"), at(2026, 6, 1), ExpenseType::rent, 10.0, QStringLiteral("June")};
    // Saved through the repository before the holder exists, so the holder receives e1 as stored
    // data and not as an entry of its own.
    sync(finances().saveExpense(rent, QStringLiteral("H")));
    FinancialProvider holder(repository);
    repository->holder = &holder;
    // Waits for the row as well as for the end of loading, because the adjustment needs e1 in the
    // list.
    ASSERT_TRUE(waitUntil([&] { return !holder.isLoading() && holder.expenses()->size() == 1; }));

    // The amount goes from 10 to 99 in the list, then both deliveries arrive, then the update
    // throws.
    EXPECT_EQ(errorOf([&] { sync(holder.adjustExpense(rent, 99.0)); }), QStringLiteral("disk full"));
    // The delivery put the newer expense first; the old amount is back where the id now stands.
    ASSERT_EQ(holder.expenses()->size(), 2u);
    // A rollback by the old position 0 would have overwritten this entry. Going by id puts the
    // 10.0 back at position 1.
    EXPECT_EQ((*holder.expenses())[0].id, QStringLiteral("newer"));
    EXPECT_EQ((*holder.expenses())[1], rent);
}

TEST_F(FinancialProviderTest, ADeliveryOfWhatItShowsTellsNobodyAndKeepsTheFigures)
{
    // The second expense lies half an hour before June begins, so a wrong month would show in the
    // sums below.
    addExpenses({{QStringLiteral("e1"), at(2026, 6, 1), ExpenseType::rent, 100.0, std::nullopt},
                 {QStringLiteral("e2"), at(2026, 5, 31, 23, 30), ExpenseType::rent, 50.0, std::nullopt}});
    // Late deliveries of these two expenses must not reach the spy.
    drainDeliveries();
    QSignalSpy changes(&provider(), &FinancialProvider::changed);
    // Both lists rerun after an income's write; only the incomes changed.
    addIncomes({{QStringLiteral("i1"), at(2026, 6, 2), 30.0, QStringLiteral("Tips"), std::nullopt}});
    drainDeliveries();
    // The incomes account for the one signal. The expense list was delivered again with equal
    // content and stayed silent.
    EXPECT_EQ(changes.count(), 1);
    // Entries carried over keep their calendar fields; a new one between them gets its own.
    addExpenses({{QStringLiteral("e3"), at(2026, 5, 31, 23, 45), ExpenseType::rent, 7.0, std::nullopt}});
    // At 23:45 on 31 May the new entry sorts between the other two. June keeps its 100, and May
    // becomes 50 + 7 = 57, which would go wrong if calendar fields were carried over by position.
    EXPECT_EQ(provider().getMonthlyExpenses(2026, 6), 100.0);
    EXPECT_EQ(provider().getMonthlyExpenses(2026, 5), 57.0);
    EXPECT_EQ(provider().getDailyIncome(at(2026, 6, 2)), 30.0);
}

TEST_F(FinancialProviderTest, OpeningBalanceIsStoredAndAudited)
{
    provider();
    EXPECT_EQ(errorOf([&] { sync(provider().setInitialOpeningBalance(std::nan(""), at(2025, 1, 1, 0))); }),
              QStringLiteral("Invalid argument (balance): must be a finite number: NaN"));
    // The refusal came before anything was written to the preferences.
    EXPECT_FALSE(Preferences::instance().containsKey(FinancialProvider::kOpeningBalanceKey));

    QSignalSpy changes(&provider(), &FinancialProvider::changed);
    sync(provider().setInitialOpeningBalance(1500.0, at(2025, 1, 1, 0)));
    // The balance and its date change together and give a single signal.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(Preferences::instance().getDouble(FinancialProvider::kOpeningBalanceKey), 1500.0);
    EXPECT_EQ(Preferences::instance().getInt(FinancialProvider::kOpeningBalanceDateKey), at(2025, 1, 1, 0).toMSecsSinceEpoch());
    EXPECT_EQ(provider().openingBalance(), 1500.0);
    EXPECT_EQ(provider().openingBalanceDate(), at(2025, 1, 1, 0));
    // The audit row holds the balance before and after. The old value is 0.0 because none had been
    // set.
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT action, details, performed_by FROM audit_logs")),
              QStringList{QStringLiteral(
                  "OPENING_BALANCE_SET|{\"old\":0.0,\"new\":1500.0,\"date\":\"2025-01-01T00:00:00.000\"}|operator")});
}

TEST_F(FinancialProviderTest, FailedAuditKeepsTheBalance)
{
    provider();
    // The trigger makes each insert into audit_logs fail in the database itself, while the other
    // tables stay writable.
    runJob(db(), [](DbSession& s) {
        s.customStatement(QStringLiteral(
            "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'audit refused'); END"));
    });
    LogCapture log;
    // Must return without throwing although the audit fails. A negative balance is accepted; only
    // the finite check applies to it here.
    sync(provider().setInitialOpeningBalance(-20.0, at(2026, 1, 1, 0)));
    EXPECT_EQ(provider().openingBalance(), -20.0);
    EXPECT_EQ(Preferences::instance().getDouble(FinancialProvider::kOpeningBalanceKey), -20.0);
    // The failure goes to the log instead of the caller, with the database's own reason in the
    // text.
    EXPECT_TRUE(log.contains(QStringLiteral("[FinancialProvider] opening balance audit failed: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("audit refused")));
}

TEST_F(FinancialProviderTest, ReloadsWhatAnotherWriterChanged)
{
    provider();
    sync(provider().setInitialOpeningBalance(1500.0, at(2025, 1, 1, 0)));
    // A second object on the same file plays the other writer, so the holder hears nothing of the
    // change until it is reloaded.
    Preferences other(Preferences::instance().filePath());
    // Removing the date tests that a reload also clears a value that has disappeared, not just
    // that it takes over new ones.
    other.remove(FinancialProvider::kOpeningBalanceDateKey);
    other.setDouble(FinancialProvider::kOpeningBalanceKey, 900.0);

    // LAN sync reloads every registered holder after it applied a snapshot.
    QSignalSpy changes(&provider(), &FinancialProvider::changed);
    sync(LanSyncProtocol::reloadAllProviders());
    // A lower bound, because the test does not fix how many times a reload of everything may
    // signal.
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(provider().openingBalance(), 900.0);
    EXPECT_FALSE(provider().openingBalanceDate());
}

TEST_F(FinancialProviderTest, FirstHolderStaysRegistered)
{
    auto first = std::make_unique<FinancialProvider>(getIt().getShared<IFinancialRepository>());
    {
        // A second holder built while the first is registered must not take its place.
        FinancialProvider second(getIt().getShared<IFinancialRepository>());
        EXPECT_EQ(getIt().getShared<FinancialProvider>().get(), first.get());
    }
    // The second one has been destroyed by now, and that must not remove a registration it never
    // held.
    EXPECT_EQ(getIt().getShared<FinancialProvider>().get(), first.get());
    first.reset();
    // Destroying the registered holder does remove the entry, so the locator is not left pointing
    // at a dead object.
    EXPECT_FALSE(getIt().isRegistered<FinancialProvider>());
}

TEST_F(FinancialProviderTest, RightsOfEachUser)
{
    const Expense rent{QStringLiteral("e1"), at(2026, 6, 1), ExpenseType::rent, 10.0, std::nullopt};
    addExpenses({rent});
    // The owner column covers adjusting an expense and setting the opening balance. The delegate
    // with both rights also holds canAdjustFinancials and is still refused both.
    const struct {
        const char* who;
        SystemUser user;
        bool expense, income, owner;
    } cases[] = {
        {"owner", userWith(SystemRole::kOwnerId), true, true, true},
        {"delegate with both rights",
         userWith(QStringLiteral("delegate"), {SystemPermission::canRecordExpenses, SystemPermission::canRecordIncome,
                                               SystemPermission::canAdjustFinancials}),
         true, true, false},
        {"delegate with expenses only", userWith(QStringLiteral("delegate"), {SystemPermission::canRecordExpenses}), true,
         false, false},
        {"delegate without rights", userWith(QStringLiteral("delegate")), false, false, false},
        {"guest", RbacSession::guest(), false, false, false},
    };
    // Counts in the database rather than in the holder, whose list may show an entry before it is
    // stored.
    auto stored = [&](const char* type) {
        return countRows(db(), QStringLiteral("ledger_entries"), QStringLiteral("type = ?"), {QString::fromUtf8(type)});
    };
    for (const auto& c : cases) {
        RbacSession::setActiveUser(c.user);
        // The rows of earlier users stay in the table, so each user is measured against the counts
        // at the start of the turn.
        const std::int64_t expenses = stored("expense");
        const std::int64_t incomes = stored("income");
        const QString refused = kNoPermission;
        // Only the permission message counts as a refusal here. The row count below then shows
        // whether the entry was really stored.
        const QString addExpense = errorOf([&] { sync(provider().addExpense(ExpenseType::other, 1.0, at(2026, 6, 2))); });
        EXPECT_EQ(addExpense == refused, !c.expense) << c.who;
        EXPECT_EQ(stored("expense"), expenses + (c.expense ? 1 : 0)) << c.who;
        const QString addIncome = errorOf([&] { sync(provider().addManualIncome(QStringLiteral("x"), 1.0, at(2026, 6, 2))); });
        EXPECT_EQ(addIncome == refused, !c.income) << c.who;
        EXPECT_EQ(stored("income"), incomes + (c.income ? 1 : 0)) << c.who;
        EXPECT_EQ(errorOf([&] { sync(provider().adjustExpense(rent, 11.0)); }) == refused, !c.owner) << c.who;
        EXPECT_EQ(errorOf([&] { sync(provider().setInitialOpeningBalance(5.0, at(2026, 1, 1, 0))); }) == refused, !c.owner)
            << c.who;
        // Meaningful only because the preferences are cleared after each user; the owner, who
        // comes first, leaves a balance behind.
        if (!c.owner)
            EXPECT_FALSE(Preferences::instance().containsKey(FinancialProvider::kOpeningBalanceKey)) << c.who;
        // Lets the lists catch up with the table before the next user starts, so one user's
        // deliveries do not run into another's.
        EXPECT_TRUE(waitUntil([&] {
            return std::int64_t(provider().expenses()->size()) == stored("expense") &&
                   std::int64_t(provider().manualIncomes()->size()) == stored("income");
        })) << c.who;
        Preferences::instance().clear();
    }
}
