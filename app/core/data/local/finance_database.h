#pragma once
// The shop query group: shop creation, the sale and the return of cards as one transaction
// each (ledger row, the shop's last-transaction stamp, the card moves with a count check and the
// audit row), and the watched shops, shop ledger and income/expense lists.
//
// Like VouchersDatabase, every operation is a static function on the database thread (to
// compose inside one transaction) and a member that hands it to the database; the members
// capture their arguments by value, not the object.

#include "core/data/local/tables/ledger_entries_table.h"
#include "core/domain/finance/expense.h"
#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/watched_query.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kiv {

class AppDatabase;

// A sale of cards to a shop (or a payment collected without cards: no ids, a total of 0).
struct AtomicSaleArgs {
    QString transactionId;
    QString shopId;
    QString shopName;  // only for the audit row
    double totalAmount = 0.0;
    double amountReceived = 0.0;
    double costOfGoodsSold = 0.0;
    QDateTime date;
    QString metadata;  // ShopTransactionMetadata text
    std::vector<std::int64_t> voucherIds;  // may be empty and may repeat an id
};

// A return of cards from a shop: a "sale" row whose amounts are zero or negative.
struct AtomicReturnArgs {
    QString transactionId;  // returnTransactionId() / manualReturnTransactionId()
    QString shopId;
    QString shopName;
    double totalAmount = 0.0;
    double amountReceived = 0.0;
    QDateTime date;
    QString metadata;
    std::vector<std::int64_t> voucherIds;
};

class FinanceDatabase {
public:
    explicit FinanceDatabase(AppDatabase& db) : m_db(db) {}
    AppDatabase& database() const { return m_db; }

    // Insert-or-replace of the shop row: a row with the same id is replaced whole (is_archived
    // back to 0). The opening balance lives in the row; no ledger row is written.
    QCoro::Task<void> createShopWithOpeningBalance(ShopsCompanion shop);
    static void createShopWithOpeningBalance(DbSession& s, const ShopsCompanion& shop);

    // One transaction: the ledger row, the shop's stamp, the cards (status 0 → 1, to the shop)
    // and the audit row "ATOMIC_SALE". Fewer cards available than distinct ids asked for rolls
    // all of it back with a StateError.
    QCoro::Task<void> atomicSaleRecord(AtomicSaleArgs args);
    static void atomicSaleRecord(DbSession& s, const AtomicSaleArgs& args);

    // The same for a return: the cards the shop holds go back to status 0 without a shop; the
    // audit row is "ATOMIC_RETURN".
    QCoro::Task<void> atomicReturnRecord(AtomicReturnArgs args);
    static void atomicReturnRecord(DbSession& s, const AtomicReturnArgs& args);

    // "RTN_<ms>" (cards named one by one) and "RTN_MANUAL_<ms>" (cards picked per type), from
    // the shared clock id source.
    static QString returnTransactionId();
    static bool hasShopTransaction(DbSession& s, const QString& transactionId);

    // The expense's ledger row (type "expense", its type's name as the category); a duplicate id
    // or a refused insert throws.
    static void insertExpense(DbSession& s, const Expense& expense, const QString& operatorHash);
    static QString manualReturnTransactionId();

    // Watched lists: a first result, then a new one after every committed change of their table.
    // Active shops by name (byte-wise: "Beta" before "alpha").
    WatchedQuery<std::vector<ShopRecord>>* watchAllShops(QObject* parent = nullptr);
    static std::vector<ShopRecord> getAllShops(DbSession& s);
    // Every shop transaction, newest first.
    WatchedQuery<std::vector<ShopTransactionRecord>>* watchShopTransactions(QObject* parent = nullptr);
    static std::vector<ShopTransactionRecord> getShopTransactions(DbSession& s);
    // Every income and expense row, newest first.
    WatchedQuery<std::vector<LedgerEntryRecord>>* watchAllLedgerEntries(QObject* parent = nullptr);
    static std::vector<LedgerEntryRecord> getAllLedgerEntries(DbSession& s);
    // The entries of one type ("income", "expense"), newest first, through the (type, date) index.
    // Each handed to `fn` as it is read.
    static void forEachLedgerEntryOfType(DbSession& s, const QString& type,
                                         const std::function<void(LedgerEntryRecord&&)>& fn);

private:
    AppDatabase& m_db;
};

}  // namespace kiv
