#pragma once
// The operator's money picture: expenses, manual incomes and every shop transaction, kept live
// from the database, and the opening capital with the instant from which it counts, kept in the
// preference store. Adds and adjustments show at once and are rolled back when storage fails.
// It registers itself in the service locator (the first holder stays) so that LAN sync reaches
// it, and it is the expense target of the approvals: an approved correction adjusts the expense.
//
// The lists are replaced, never changed in place: a list taken earlier keeps its contents. Each
// list carries the instant and calendar fields of its entries, read once, so that the figures
// below stay cheap passes over the whole history. "Now" is kiv::clock().

#include "core/utils/list_view.h"
#include "core/utils/local_stamp.h"
#include "core/utils/ordered_map.h"
#include "core/utils/release_off_thread.h"
#include "core/utils/stamped_list.h"
#include "core/domain/shops/shop_transaction.h"
#include "core/domain/finance/analytics_row.h"
#include "core/domain/finance/annual_ledger_row.h"
#include "core/domain/finance/expense.h"
#include "core/domain/finance/manual_income.h"
#include "core/domain/shops/shop_ledger.h"
#include "features/accounts/data/approval_targets.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class IFinancialRepository;
class WatchedQueryBase;
template <typename T>
class WatchedQuery;

class FinancialProvider : public QObject, public ExpenseTarget {
    Q_OBJECT
public:
    static inline const QString kOpeningBalanceKey = QStringLiteral("financial_opening_balance_v1");
    static inline const QString kOpeningBalanceDateKey = QStringLiteral("financial_opening_balance_date_v1");
    static inline const QString kNoPermission = QStringLiteral("You do not have permission to perform this action.");

    // Reads the opening balance and subscribes to the repository's expenses and incomes and to
    // the locator's shop transactions; loading until each source has delivered or failed once.
    explicit FinancialProvider(std::shared_ptr<IFinancialRepository> repository, QObject* parent = nullptr);
    ~FinancialProvider() override;

    bool isLoading() const { return m_loadedSources.size() < 3; }
    double openingBalance() const { return m_openingBalance; }
    const std::optional<QDateTime>& openingBalanceDate() const { return m_openingBalanceDate; }
    int selectedYear() const { return m_selectedYear; }
    // Lock flags by "YYYY-MM"; nothing sets them, so every month reads as open.
    const QHash<QString, bool>& monthLocks() const { return m_monthLocks; }

    ListView<ShopTransaction> transactions() const { return transactionsOf(m_ledger); }
    ListView<Expense> expenses() const { return m_expenses.items; }
    ListView<ManualIncome> manualIncomes() const { return m_incomes.items; }
    // The incomes' dates read once, one per income of manualIncomes(), replaced with it.
    std::shared_ptr<const std::vector<LocalStamp>> manualIncomeStamps() const { return m_incomes.stamps; }
    // The same for the expenses.
    std::shared_ptr<const std::vector<LocalStamp>> expenseStamps() const { return m_expenses.stamps; }
    // The shop transactions indexed for the monthly performance matrix.
    std::shared_ptr<const ShopLedgerIndex> transactionIndex() const { return indexOf(m_ledger); }

    // The rights are the active user's: recording an expense needs canRecordExpenses, an income
    // canRecordIncome; adjusting an expense and setting the opening balance are the owner's (a
    // delegate's correction reaches adjustExpense through the owner's approval). A refusal
    // throws StateError(kNoPermission) and changes nothing. Amounts must be finite.
    QCoro::Task<void> addExpense(ExpenseType type, double amount, QDateTime date,
                                 std::optional<QString> description = std::nullopt);
    QCoro::Task<void> addManualIncome(QString description, double amount, QDateTime date);
    // Finds the expense by id; the new amount must be finite and above 0.
    QCoro::Task<void> adjustExpense(Expense expense, double newAmount);
    // Writes both preferences in one write, then the fields, then an audit row (a failed audit
    // is only logged).
    QCoro::Task<void> setInitialOpeningBalance(double balance, QDateTime date);
    // Reads the opening balance again (LAN sync or another process wrote the file); an absent
    // date clears it.
    QCoro::Task<void> reloadFromPrefs();
    // The approved correction of an expense: the current expense of that id, adjusted as above.
    bool hasExpense(const QString& expenseId) const override;
    QCoro::Task<void> adjustExpense(QString expenseId, double newAmount) override;
    // Ends the subscriptions; later deliveries and reloads change nothing.
    void dispose();
    // Another holder booked shop money (a card return) in the ledger: whoever follows this one
    // reads its figures again.
    void notifyLedgerWritten() { Q_EMIT changed(); }

    // The figures of a period: received shop sales plus manual incomes, and expenses.
    double getAnnualIncome(int year) const;
    double getAnnualExpenses(int year) const;
    double getMonthlyIncome(int year, int month) const;
    double getMonthlyExpenses(int year, int month) const;
    double getDailyIncome(const QDateTime& day) const;
    double getDailyExpenses(const QDateTime& day) const;
    // The cash balance before the first of the month, 00:00 local time.
    double getPreMonthBalance(int year, int month) const;
    // Twelve rows, January first; the balance carries from month to month.
    std::vector<AnnualLedgerRow> getAnnualLedger(int year) const;
    // Every income and expense event of the year, newest first. `shopNames`: shop id → name.
    std::vector<AnalyticsRow> getAnalyticsTransactions(int year, const QHash<QString, QString>& shopNames) const;
    // The lists those rows and the ledger are read from, and the opening balance, as they are
    // now. The lists never change, so a worker may read them while the holder moves on.
    struct AnalyticsSource {
        SharedShopLedger ledger;
        ListView<Expense> expenses;
        std::shared_ptr<const std::vector<LocalStamp>> expenseStamps;
        ListView<ManualIncome> incomes;
        std::shared_ptr<const std::vector<LocalStamp>> incomeStamps;
        double openingBalance = 0.0;
        std::optional<QDateTime> openingBalanceDate;
        QHash<QString, bool> monthLocks;
    };
    AnalyticsSource analyticsSource() const;
    // getAnnualLedger over such lists, on any thread.
    static std::vector<AnnualLedgerRow> annualLedgerOf(const AnalyticsSource& source, int year);
    // getAnalyticsTransactions over such lists, on any thread. `months`: when given, each row's
    // local calendar month, in the rows' order.
    static std::vector<AnalyticsRow> analyticsTransactionsOf(const AnalyticsSource& source, int year,
                                                             const QHash<QString, QString>& shopNames,
                                                             std::vector<int>* months = nullptr);
    // The year's expenses by category, in the order each category first occurs.
    OrderedMap<ExpenseType, double> getExpenseDistribution(int year) const;

signals:
    void changed();

private:
    // A list with the instant and calendar fields of each entry, replaced together.
    template <typename T>
    struct Stamped {
        ListView<T> items = std::make_shared<const std::vector<T>>();
        std::shared_ptr<const std::vector<LocalStamp>> stamps = std::make_shared<const std::vector<LocalStamp>>();
        // Set from an edit of the holder's own (an add shown at once, its rollback) until the
        // next delivery.
        bool edited = false;
        // The lists replaced are freed on a worker when nobody else holds them.
        void replace(std::vector<T> newItems, std::vector<LocalStamp> newStamps)
        {
            set(std::make_shared<const std::vector<T>>(std::move(newItems)),
                std::make_shared<const std::vector<LocalStamp>>(std::move(newStamps)));
            edited = true;
        }
        // Takes a delivery; false when it holds what was shown already. The query delivers the
        // same lists for the same rows, so only after an edit of its own are entries compared.
        bool take(const StampedList<T>& delivery)
        {
            if (delivery.items == items)
                return false;
            const bool same = edited && *delivery.items == *items;
            set(delivery.items, delivery.stamps);
            edited = false;
            return !same;
        }

    private:
        void set(ListView<T> newItems, std::shared_ptr<const std::vector<LocalStamp>> newStamps)
        {
            releaseOffThread(std::exchange(items, std::move(newItems)));
            releaseOffThread(std::exchange(stamps, std::move(newStamps)));
        }
    };
    struct Sums;
    double calculateNetBalanceBefore(std::int64_t epochMs) const;
    static double netBalanceBefore(const AnalyticsSource& source, std::int64_t epochMs);
    Sums sumsOf(int year, int month, int day) const;

    void initializeData();
    // Each delivery is applied (`apply` answers whether it changed anything), marks the source
    // loaded and notifies, unless it changed nothing after the first; each failure is logged and
    // marks it loaded too.
    template <typename T, typename Apply>
    void subscribe(WatchedQuery<T>* query, const QString& source, Apply apply);
    void sourceFailed(const QString& source, const QString& error);
    void readOpeningBalance(bool absentDateClears);
    void markLoaded(const QString& source);
    // Shows the record at once, stores it, and takes it back when storing fails.
    template <typename T, typename Save>
    QCoro::Task<void> addRecord(Stamped<T> FinancialProvider::*list, T record, Save save);
    static QCoro::Task<QString> resolveOperatorHash(QString entryId);

    std::shared_ptr<IFinancialRepository> m_repository;
    std::vector<WatchedQueryBase*> m_subscriptions;
    bool m_disposed = false;
    QSet<QString> m_loadedSources;

    // The shop ledger with its index, as delivered (never copied).
    SharedShopLedger m_ledger;
    Stamped<Expense> m_expenses;
    Stamped<ManualIncome> m_incomes;

    double m_openingBalance = 0.0;
    std::optional<QDateTime> m_openingBalanceDate;
    QHash<QString, bool> m_monthLocks;
    int m_selectedYear = 0;
};

}  // namespace kiv
