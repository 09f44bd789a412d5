/*
 * Holds the expenses, manual incomes, shop ledger and opening balance in memory and emits
 * changed() when they move. Watched queries feed the three lists through subscribe(), while the
 * opening balance comes from the preferences. Adding or adjusting an entry shows the change at
 * once, saves it afterwards and takes it back if saving fails. Because those methods are
 * coroutines, the provider may be destroyed or its lists replaced while they wait, so they look
 * again before touching members. dispose() ends the subscriptions.
 */
#include "financial_provider.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/data/local/watched_query.h"
#include "core/di/service_locator.h"
#include "core/observability/debug_log.h"
#include "core/repositories/i_clients_repository.h"
#include "core/repositories/i_financial_repository.h"
#include "core/security/ledger_rbac_service.h"
#include "core/security/rbac_session.h"
#include "core/utils/argument_error.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"
#include "core/utils/dart_date_time.h"
#include "core/utils/release_off_thread.h"
#include "core/utils/state_error.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("FinancialProvider");
// These names are the keys in m_loadedSources and also open the log line when a source fails.
const QString kExpenses = QStringLiteral("expenses");
const QString kIncomes = QStringLiteral("incomes");
const QString kTransactions = QStringLiteral("transactions");

// Position of the first item with this id, or -1.
template <typename T>
std::ptrdiff_t indexOfId(const std::vector<T>& items, const QString& id)
{
    auto it = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == id; });
    return it == items.end() ? -1 : it - items.begin();
}

// Called from coroutines, so the exception reaches the caller when the returned task is awaited.
// The same goes for requireFinite().
void requireRight(bool allowed)
{
    if (!allowed)
        throw StateError(FinancialProvider::kNoPermission);
}

// Turns away NaN and the infinities only; zero and negative amounts pass.
void requireFinite(double amount)
{
    if (!std::isfinite(amount))
        throw ArgumentError(amount, QStringLiteral("amount"), QStringLiteral("must be a finite number"));
}

}  // namespace

// The ledger starts out empty rather than null. Loading comes last, when the members that the
// subscriptions write to are ready.
FinancialProvider::FinancialProvider(std::shared_ptr<IFinancialRepository> repository, QObject* parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_ledger(std::make_shared<const ShopLedger>()),
      m_selectedYear(clock().now().date().year())
{
    if (!getIt().isRegistered<FinancialProvider>())
        // The locator shares the holder without owning it: the root view owns it.
        getIt().registerSingleton<FinancialProvider>(std::shared_ptr<FinancialProvider>(this, [](FinancialProvider*) {}));
    initializeData();
}

// Another provider may hold the registration, as the constructor does not replace an existing one;
// only its holder may remove it. Left in place, the entry would point to a destroyed object.
FinancialProvider::~FinancialProvider()
{
    if (getIt().isRegistered<FinancialProvider>() && getIt().getShared<FinancialProvider>().get() == this)
        getIt().unregister<FinancialProvider>();
}

// Apply stores a delivery and returns whether it changed anything. A source's first result is
// announced even when apply returns false, so an empty list still counts as loaded.
template <typename T, typename Apply>
void FinancialProvider::subscribe(WatchedQuery<T>* query, const QString& source, Apply apply)
{
    query->onResult(this, [this, source, apply](const T& items) {
        if (m_disposed)
            return;
        // A rerun that found what the holder shows already (the other list's write, an add shown
        // at once) tells nobody: nothing to recompute or repaint.
        const bool applied = apply(items);
        if (!applied && m_loadedSources.contains(source))
            return;
        markLoaded(source);
        Q_EMIT changed();
    });
    connect(query, &WatchedQueryBase::failed, this, [this, source](const QString& error) { sourceFailed(source, error); });
    m_subscriptions.push_back(query);
}

// A failed source counts as loaded too, so nobody keeps waiting for it; the data already held
// stays as it is.
void FinancialProvider::sourceFailed(const QString& source, const QString& error)
{
    if (m_disposed)
        return;
    logLine(kTag, source + QStringLiteral(" stream error: ") + error);
    markLoaded(source);
    Q_EMIT changed();
}

void FinancialProvider::initializeData()
{
    readOpeningBalance(false);
    subscribe(m_repository->watchExpenses(this), kExpenses,
              [this](const StampedList<Expense>& delivery) { return m_expenses.take(delivery); });
    subscribe(m_repository->watchIncomes(this), kIncomes,
              [this](const StampedList<ManualIncome>& delivery) { return m_incomes.take(delivery); });
    try {
        subscribe(getIt().get<IClientsRepository>().watchTransactions(this), kTransactions,
                  [this](const SharedShopLedger& ledger) {
                      // A null delivery leaves the present ledger in place.
                      if (!ledger)
                          return false;
                      // The new ledger is in m_ledger before the old one is handed over for
                      // release.
                      releaseOffThread(std::exchange(m_ledger, ledger));
                      return true;
                  });
    } catch (...) {
        // No shop ledger to watch: the source counts as failed, like a query that fails.
        sourceFailed(kTransactions, exceptionText(std::current_exception()));
    }
}

// A missing balance reads as 0. A missing date keeps the present one unless absentDateClears is
// set, which reloadFromPrefs() does so that a date removed from the preferences also disappears
// here.
void FinancialProvider::readOpeningBalance(bool absentDateClears)
{
    const Preferences& prefs = Preferences::instance();
    m_openingBalance = prefs.getDouble(kOpeningBalanceKey).value_or(0.0);
    if (const std::optional<std::int64_t> ms = prefs.getInt(kOpeningBalanceDateKey))
        m_openingBalanceDate = QDateTime::fromMSecsSinceEpoch(*ms);
    else if (absentDateClears)
        m_openingBalanceDate.reset();
}

void FinancialProvider::markLoaded(const QString& source) { m_loadedSources.insert(source); }

// Never fails its caller: if the service is absent, throws or yields no value, the fixed text
// stands in for the hash and the save goes ahead. The local shared pointer keeps the service alive
// across the wait.
QCoro::Task<QString> FinancialProvider::resolveOperatorHash(QString entryId)
{
    std::optional<QString> hash;
    try {
        std::shared_ptr<LedgerRbacService> service = getIt().getShared<LedgerRbacService>();
        hash = co_await service->computeHash(entryId, clock().nowUs());
    } catch (...) {
        hash.reset();
    }
    co_return hash.value_or(QStringLiteral("SYSTEM_AUTO"));
}

// Shared by expenses and incomes: the member pointer picks the list and save names the repository
// call. The record is shown first, then hashed and saved; a failure removes it again and is passed
// on to the caller.
template <typename T, typename Save>
QCoro::Task<void> FinancialProvider::addRecord(Stamped<T> FinancialProvider::*list, T record, Save save)
{
    {
        // Items and stamps run in parallel, index by index, so both are copied, extended and
        // replaced together.
        std::vector<T> items = *(this->*list).items;
        std::vector<LocalStamp> stamps = *(this->*list).stamps;
        items.push_back(record);
        stamps.push_back(LocalStamp::of(record.date));
        (this->*list).replace(std::move(items), std::move(stamps));
    }
    Q_EMIT changed();

    // The provider can be destroyed while the save is pending. The guarded pointer tells whether
    // it still exists, and the copied shared pointer keeps the repository alive until the call
    // ends.
    QPointer<FinancialProvider> self(this);
    std::shared_ptr<IFinancialRepository> repository = m_repository;
    try {
        const QString hash = co_await resolveOperatorHash(record.id);
        co_await save(*repository, record, hash);
    } catch (...) {
        if (self) {
            Stamped<T>& current = this->*list;
            // Searched by id, since a delivery may have replaced the list in the meantime; if the
            // record is no longer there, nothing is removed.
            const std::ptrdiff_t at = indexOfId(*current.items, record.id);
            if (at >= 0) {
                std::vector<T> kept = *current.items;
                std::vector<LocalStamp> keptStamps = *current.stamps;
                kept.erase(kept.begin() + at);
                keptStamps.erase(keptStamps.begin() + at);
                current.replace(std::move(kept), std::move(keptStamps));
            }
            Q_EMIT changed();
        }
        throw;
    }
}

// Right and amount are checked before the list changes, so a refused call leaves no trace. The id
// is a number from the clock-based id source, written as text.
QCoro::Task<void> FinancialProvider::addExpense(ExpenseType type, double amount, QDateTime date,
                                                std::optional<QString> description)
{
    requireRight(RbacSession::canAct(SystemPermission::canRecordExpenses));
    requireFinite(amount);
    co_await addRecord(&FinancialProvider::m_expenses,
                       Expense{QString::number(ClockIdSource::instance().nextUs()), date, type, amount, description},
                       [](IFinancialRepository& r, Expense e, QString hash) { return r.saveExpense(e, hash); });
}

QCoro::Task<void> FinancialProvider::addManualIncome(QString description, double amount, QDateTime date)
{
    requireRight(RbacSession::canAct(SystemPermission::canRecordIncome));
    requireFinite(amount);
    co_await addRecord(
        &FinancialProvider::m_incomes,
        ManualIncome{QString::number(ClockIdSource::instance().nextUs()), date, amount, description, std::nullopt},
        [](IFinancialRepository& r, ManualIncome i, QString hash) { return r.saveIncome(i, hash); });
}

// The argument supplies only the id; the entry changed is the one in the list. Unlike a new entry,
// an adjusted one must be above zero.
QCoro::Task<void> FinancialProvider::adjustExpense(Expense expense, double newAmount)
{
    requireRight(RbacSession::isOwner());
    if (!std::isfinite(newAmount) || !(newAmount > 0))
        throw ArgumentError(newAmount, QStringLiteral("newAmount"), QStringLiteral("Expense amount must be positive"));
    const std::ptrdiff_t at = indexOfId(*m_expenses.items, expense.id);
    if (at < 0)
        throw StateError(QStringLiteral("Expense not found: ") + expense.id);

    // Kept whole, so a failed save can put back exactly what the list held.
    const Expense previous = (*m_expenses.items)[std::size_t(at)];
    Expense adjusted = previous;
    adjusted.amount = newAmount;
    std::vector<Expense> items = *m_expenses.items;
    items[std::size_t(at)] = adjusted;
    // Only the amount differs, so the date stamps are reused unchanged.
    m_expenses.replace(std::move(items), *m_expenses.stamps);
    Q_EMIT changed();

    QPointer<FinancialProvider> self(this);
    std::shared_ptr<IFinancialRepository> repository = m_repository;
    try {
        const QString hash = co_await resolveOperatorHash(previous.id);
        co_await repository->updateExpenseAmount(previous.id, newAmount, hash);
    } catch (...) {
        if (self) {
            // A delivery may have replaced the list meanwhile: the entry is found again by id.
            const std::ptrdiff_t now = indexOfId(*m_expenses.items, previous.id);
            if (now >= 0) {
                std::vector<Expense> restored = *m_expenses.items;
                restored[std::size_t(now)] = previous;
                m_expenses.replace(std::move(restored), *m_expenses.stamps);
            }
            Q_EMIT changed();
        }
        throw;
    }
}

bool FinancialProvider::hasExpense(const QString& expenseId) const
{
    return indexOfId(*m_expenses.items, expenseId) >= 0;
}

QCoro::Task<void> FinancialProvider::adjustExpense(QString expenseId, double newAmount)
{
    const std::ptrdiff_t at = indexOfId(*m_expenses.items, expenseId);
    // An unknown id becomes a placeholder carrying just that id. The other overload then raises
    // its errors in the usual order: right, amount, entry not found.
    Expense expense = at >= 0 ? (*m_expenses.items)[std::size_t(at)] : Expense{expenseId, {}, ExpenseType::other, 0.0, {}};
    co_await adjustExpense(std::move(expense), newAmount);
}

// Stores the balance first, then updates memory, then writes the audit entry. If storing throws,
// the members keep their old values; if the audit fails, the new balance stands and the failure is
// only logged.
QCoro::Task<void> FinancialProvider::setInitialOpeningBalance(double balance, QDateTime date)
{
    requireRight(RbacSession::isOwner());
    if (!std::isfinite(balance))
        throw ArgumentError(balance, QStringLiteral("balance"), QStringLiteral("must be a finite number"));
    // Both keys go in one call, as the balance and its date belong together. The date is kept in
    // milliseconds since the epoch, the form readOpeningBalance() expects.
    Preferences::instance().setAll({{kOpeningBalanceKey, balance}, {kOpeningBalanceDateKey, date.toMSecsSinceEpoch()}});

    const double previous = m_openingBalance;
    m_openingBalance = balance;
    m_openingBalanceDate = date;
    Q_EMIT changed();

    nlohmann::ordered_json details;
    details["old"] = previous;
    details["new"] = balance;
    details["date"] = DartDateTime::fromQDateTime(date).toIso8601String().toStdString();
    std::optional<QString> failure;
    try {
        std::shared_ptr<AppDatabase> db = getIt().getShared<AppDatabase>();
        // No member is touched from this wait onwards, so the provider may be gone when it
        // resumes.
        co_await VouchersDatabase(*db).insertAuditLog(QStringLiteral("OPENING_BALANCE_SET"),
                                                      QString::fromStdString(details.dump()), QStringLiteral("operator"));
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (failure)
        logLine(kTag, QStringLiteral("opening balance audit failed: ") + *failure);
}

// Reads the stored preferences afresh; after dispose() the members are left alone and nothing is
// emitted.
QCoro::Task<void> FinancialProvider::reloadFromPrefs()
{
    Preferences::instance().reload();
    if (m_disposed)
        co_return;
    readOpeningBalance(true);
    Q_EMIT changed();
}

// The flag is set first so that a late callback returns at once. Disconnecting is needed as well,
// because deleteLater() leaves the queries alive until the event loop runs. With the list cleared,
// a second call does nothing.
void FinancialProvider::dispose()
{
    m_disposed = true;
    for (WatchedQueryBase* subscription : m_subscriptions) {
        disconnect(subscription, nullptr, this, nullptr);
        subscription->deleteLater();
    }
    m_subscriptions.clear();
}

}  // namespace kiv
