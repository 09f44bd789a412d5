#pragma once
// The system query group: the packages sold online and their prices, the stock of the online
// vending pool (the cards held by the pseudo shop "SYS_ONLINE_HUB"), the sale of one pool card
// against a wallet payment in one transaction, the record of online sales with the delivery
// state of the customer's SMS, and the purge of every business record.
//
// Like VouchersDatabase, each operation is a static function on the database thread and a member
// that hands it to the database.

#include "core/data/local/tables/online_package_configs_table.h"
#include "core/data/local/tables/online_vending_sales_table.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/data/local/watched_query.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kiv {

class AppDatabase;

// Why an online sale wrote nothing, or that it sold a card.
enum class OnlineSaleStatus {
    sold,
    replayedReference,  // the wallet reference was already redeemed
    noPackageAtPrice,   // no enabled package has the amount as its online price
    noFreeCard,         // the package's profile has no free pool card
};

struct OnlineSaleResult {
    OnlineSaleStatus status = OnlineSaleStatus::noFreeCard;
    // The card sold, as it was read before the sale (so still with status 0); its username is the
    // PIN handed to the customer.
    std::optional<VoucherRecord> voucher;
    // The package matched by the amount (none for a replay or an unmatched amount).
    std::optional<QString> profileName;

    bool isSold() const { return status == OnlineSaleStatus::sold; }
};

class SystemDatabase {
public:
    explicit SystemDatabase(AppDatabase& db) : m_db(db) {}
    AppDatabase& database() const { return m_db; }

    // ---- online vending ----

    // profile name → free pool cards; a profile without any has no entry.
    QCoro::Task<std::map<QString, std::int64_t>> getOnlineStockCounts();
    static std::map<QString, std::int64_t> getOnlineStockCounts(DbSession& s);

    // Every package row, in no defined order (enabled or not: callers filter).
    QCoro::Task<std::vector<OnlinePackageConfigRecord>> getOnlinePackageConfigs();
    static std::vector<OnlinePackageConfigRecord> getOnlinePackageConfigs(DbSession& s);
    WatchedQuery<std::vector<OnlinePackageConfigRecord>>* watchOnlinePackageConfigs(QObject* parent = nullptr);

    // Insert, or update the present columns of the row with the same template id. Prices must be
    // finite numbers.
    QCoro::Task<void> upsertOnlinePackageConfig(OnlinePackageConfigsCompanion row);
    static void upsertOnlinePackageConfig(DbSession& s, const OnlinePackageConfigsCompanion& row);

    // Whether a sale already carries this wallet reference (exact text).
    QCoro::Task<bool> isWalletReferenceExists(QString walletReference);
    static bool isWalletReferenceExists(DbSession& s, const QString& walletReference);

    // One transaction: the replay test, the enabled package priced exactly `amount`, its free
    // pool card with the lowest id, the card marked sold, the sale row "OVS_<ms>" (delivery
    // "PENDING") and the income row "LEDGER_OVS_<ms>". Nothing is written unless a card is sold;
    // the result says why. A non-finite amount is refused.
    QCoro::Task<OnlineSaleResult> executeOnlineSaleTransaction(double amount,
                                                               std::optional<QString> customerPhone,
                                                               QString rawSms,
                                                               QString walletName,
                                                               QString walletReference);
    static OnlineSaleResult executeOnlineSaleTransaction(DbSession& s,
                                                         double amount,
                                                         const std::optional<QString>& customerPhone,
                                                         const QString& rawSms,
                                                         const QString& walletName,
                                                         const QString& walletReference);

    // Sets the delivery state of the sale with this reference; answers the rows changed (0 or 1).
    QCoro::Task<int> updateOnlineSaleSmsStatus(QString walletReference, QString state);
    static int updateOnlineSaleSmsStatus(DbSession& s, const QString& walletReference, const QString& state);

    // Stores the SMS transaction reference as given (not trimmed) on the sale with this wallet
    // reference; a blank reference does nothing.
    QCoro::Task<void> recordSmsTransactionRef(QString smsTransactionRef, QString walletReference);
    static void recordSmsTransactionRef(DbSession& s, const QString& smsTransactionRef, const QString& walletReference);

    // Every sale, newest first (watched), or the 1,000 newest (read once).
    WatchedQuery<std::vector<OnlineVendingSaleRecord>>* watchAllOnlineVendingSales(QObject* parent = nullptr);
    static std::vector<OnlineVendingSaleRecord> getAllOnlineVendingSales(DbSession& s);
    QCoro::Task<std::vector<OnlineVendingSaleRecord>> getOnlineVendingSales();
    static std::vector<OnlineVendingSaleRecord> getOnlineVendingSales(DbSession& s);

    // ---- purge ----

    // One transaction: empties the shop, ledger, credit, adjustment and online sale tables and
    // the default tenant's cards, clients, receivables, legacy transactions, audit rows and
    // router jobs. Keeps tenants, system settings, online packages, router backup records, the
    // analytics tables and the AUTOINCREMENT counters. The emptied tables are announced after
    // the commit; a failure rolls everything back.
    QCoro::Task<void> purgeAllTransactionalData();
    static void purgeAllTransactionalData(DbSession& s);

    // The tables the purge empties (wholly or for the default tenant), in its order.
    static const QStringList& purgedTables();

private:
    AppDatabase& m_db;
};

}  // namespace kiv
