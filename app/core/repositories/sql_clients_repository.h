#pragma once
// Shops and shop ledger entries over `shops` and `shop_transactions_table`.

#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/data/local/tables/shops_table.h"
#include "core/repositories/i_clients_repository.h"

#include <memory>

namespace kiv {

class AppDatabase;

class SqlClientsRepository : public IClientsRepository {
public:
    explicit SqlClientsRepository(AppDatabase& db) : m_db(db) {}
    // Keeps the database alive for as long as the repository lives.
    explicit SqlClientsRepository(std::shared_ptr<AppDatabase> db) : m_owner(std::move(db)), m_db(*m_owner) {}

    QCoro::Task<void> saveShop(Shop shop) override;
    QCoro::Task<void> saveTransaction(ShopTransaction transaction) override;
    QCoro::Task<bool> decideTransaction(ShopTransaction shown, ShopTransaction decided) override;
    WatchedQuery<std::vector<Shop>>* watchAllShops(QObject* parent = nullptr) override;
    WatchedQuery<SharedShopLedger>* watchTransactions(QObject* parent = nullptr) override;

    // The row mappings. A malformed metadata field takes its default and is logged.
    static Shop shopFromRecord(const ShopRecord& row);
    static ShopTransaction transactionFromRecord(const ShopTransactionRecord& row);
    // The stored row of a transaction: amounts rounded to 2 decimals, metadata text.
    static ShopTransactionsTableCompanion transactionRow(const ShopTransaction& transaction);

private:
    std::shared_ptr<AppDatabase> m_owner;
    AppDatabase& m_db;
};

}  // namespace kiv
