#pragma once
// The persistence of the shop registry: shops and their ledger entries.

#include "core/data/local/watched_query.h"
#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_ledger.h"
#include "core/domain/shops/shop_transaction.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <vector>

namespace kiv {

class IClientsRepository {
public:
    virtual ~IClientsRepository() = default;

    // Insert, or update the shop's details (its archived flag is kept).
    virtual QCoro::Task<void> saveShop(Shop shop) = 0;
    // Insert or replace the whole ledger entry.
    virtual QCoro::Task<void> saveTransaction(ShopTransaction transaction) = 0;
    // Replaces the entry with `decided` only while the stored one still waits ("pending") with
    // the proposal `shown` carries, checked in the write's own transaction; whether it wrote.
    virtual QCoro::Task<bool> decideTransaction(ShopTransaction shown, ShopTransaction decided) = 0;
    // The active shops by name; a new list after every committed change.
    virtual WatchedQuery<std::vector<Shop>>* watchAllShops(QObject* parent = nullptr) = 0;
    // Every ledger entry, newest first, with its index: one shared ledger per delivery, built on
    // the database thread.
    virtual WatchedQuery<SharedShopLedger>* watchTransactions(QObject* parent = nullptr) = 0;
};

}  // namespace kiv
