// Online vending: packages, pool stock, the sale of one pool card and the sales record.

#include "system_database.h"

#include "core/data/local/amount_check.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/ledger_entries_table.h"
#include "core/data/local/voucher_inventory.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"

namespace kiv {

namespace {

// The table names the two watched lists listen on. A write reaches an open list through the table
// name it is announced under, so these must match the SQL names exactly; the purge, for example,
// announces "online_vending_sales" and so makes the sales list read again.
const QString kSales = QStringLiteral("online_vending_sales");
const QString kPackages = QStringLiteral("online_package_configs");

}  // namespace

// ---- stock and packages ----

std::map<QString, std::int64_t> SystemDatabase::getOnlineStockCounts(DbSession& s)
{
    std::map<QString, std::int64_t> counts;
    // GROUP BY yields a row only for a profile with at least one matching card, so a sold-out
    // profile is missing from the map rather than present with 0. With three free pool cards of
    // one profile and two sold ones, its entry is 3.
    for (const SqlRow& row : s.customSelect(QStringLiteral(
             "SELECT profile_name, COUNT(*) as cnt FROM vouchers WHERE assigned_shop_id = 'SYS_ONLINE_HUB' "
             "AND status = 0 GROUP BY profile_name")))
        counts[row[QStringLiteral("profile_name")].toText()] = row[QStringLiteral("cnt")].toInt();
    return counts;
}

QCoro::Task<std::map<QString, std::int64_t>> SystemDatabase::getOnlineStockCounts()
{
    // The lambda captures nothing, so the queued work holds no pointer to this object; the session
    // argument selects the static overload.
    return m_db.run([](DbSession& s) { return SystemDatabase::getOnlineStockCounts(s); });
}

std::vector<OnlinePackageConfigRecord> SystemDatabase::getOnlinePackageConfigs(DbSession& s)
{
    return s.select<OnlinePackageConfigRecord>(QStringLiteral("SELECT * FROM online_package_configs"));
}

QCoro::Task<std::vector<OnlinePackageConfigRecord>> SystemDatabase::getOnlinePackageConfigs()
{
    return m_db.run([](DbSession& s) { return SystemDatabase::getOnlinePackageConfigs(s); });
}

WatchedQuery<std::vector<OnlinePackageConfigRecord>>* SystemDatabase::watchOnlinePackageConfigs(QObject* parent)
{
    // The query goes in as a lambda because getOnlinePackageConfigs is overloaded and its bare
    // name would not tell which one is meant. With the default null parent, no QObject parent
    // deletes the list and the caller has to.
    return new WatchedQuery<std::vector<OnlinePackageConfigRecord>>(
        m_db, {kPackages}, [](DbSession& s) { return SystemDatabase::getOnlinePackageConfigs(s); }, parent);
}

void SystemDatabase::upsertOnlinePackageConfig(DbSession& s, const OnlinePackageConfigsCompanion& row)
{
    // An absent column is left out of the write, so its value is not read here. Both checks come
    // before the insert, so a refused price leaves the stored row as it was.
    if (row.posPrice.present())
        requireFiniteAmount(row.posPrice.value(), "posPrice");
    if (row.onlinePrice.present())
        requireFiniteAmount(row.onlinePrice.value(), "onlinePrice");
    s.insert(row, InsertMode::Upsert);
}

QCoro::Task<void> SystemDatabase::upsertOnlinePackageConfig(OnlinePackageConfigsCompanion row)
{
    return m_db.run([row = std::move(row)](DbSession& s) { SystemDatabase::upsertOnlinePackageConfig(s, row); });
}

// ---- the sale ----

bool SystemDatabase::isWalletReferenceExists(DbSession& s, const QString& walletReference)
{
    // Only existence matters, so one id is enough and the search stops at the first match.
    return !s.customSelect(QStringLiteral("SELECT id FROM online_vending_sales WHERE wallet_reference = ? LIMIT 1"),
                           {walletReference})
                .empty();
}

QCoro::Task<bool> SystemDatabase::isWalletReferenceExists(QString walletReference)
{
    // This member is a plain function, not a coroutine: its parameters end when it returns the
    // task. The closure therefore has to own the text that the database thread reads later.
    return m_db.run([walletReference = std::move(walletReference)](DbSession& s) {
        return SystemDatabase::isWalletReferenceExists(s, walletReference);
    });
}

OnlineSaleResult SystemDatabase::executeOnlineSaleTransaction(DbSession& s,
                                                              double amount,
                                                              const std::optional<QString>& customerPhone,
                                                              const QString& rawSms,
                                                              const QString& walletName,
                                                              const QString& walletReference)
{
    // Tested before the transaction opens, so a refused amount takes no write lock. SQLite binds a
    // NaN as NULL, and a comparison with NULL matches no price.
    requireFiniteAmount(amount, "amount");
    // BEGIN IMMEDIATE: a second process on the file waits here, and then reads what the first
    // committed, so a pool card is sold at most once.
    return s.transaction([&](DbSession& t) -> OnlineSaleResult {
        // The test uses the transaction's own session. Made before the transaction, it could miss
        // a sale with the same reference committed in between, and one payment would then get two
        // cards.
        if (isWalletReferenceExists(t, walletReference))
            return {OnlineSaleStatus::replayedReference, std::nullopt, std::nullopt};

        // The match is exact equality on the stored real: a payment of 5.0 finds a package priced
        // 5.0, but neither 4.99 nor 5.01 finds it. There is no rounding and no change given.
        const std::vector<OnlinePackageConfigRecord> packages = t.select<OnlinePackageConfigRecord>(
            QStringLiteral("SELECT * FROM online_package_configs WHERE online_price = ? AND is_online_enabled = 1 LIMIT 1"),
            {amount});
        if (packages.empty())
            return {OnlineSaleStatus::noPackageAtPrice, std::nullopt, std::nullopt};
        const QString profileName = packages.front().profileName;

        // With pool cards 5 (sold), 7 and 9 (both free) of this profile, card 7 is taken. The
        // fixed order makes the choice repeatable.
        const std::vector<VoucherRecord> cards = t.select<VoucherRecord>(
            QStringLiteral("SELECT * FROM vouchers WHERE profile_name = ? AND assigned_shop_id = ? AND status = 0 "
                           "ORDER BY id ASC LIMIT 1"),
            {profileName, QString::fromLatin1(kOnlineHubShopId)});
        // The profile name goes back even without a card, so the caller can tell which package ran
        // out.
        if (cards.empty())
            return {OnlineSaleStatus::noFreeCard, std::nullopt, profileName};
        const VoucherRecord& card = cards.front();

        // Only the columns set here are written. The card stays assigned to the pool after the
        // sale; its changed status alone takes it out of the stock count and out of the next
        // sale's search.
        VouchersCompanion sold;
        sold.status = std::int64_t(VoucherStatusCode::sold);
        sold.assignedShopId = std::optional<QString>(QString::fromLatin1(kOnlineHubShopId));
        sold.lastSyncedAt = std::optional<QDateTime>(clock().now());
        t.update(sold, QStringLiteral("id = ?"), {card.id});

        // One id ties both records together: a sale "OVS_1700000000000" gets the income row
        // "LEDGER_OVS_1700000000000", so either can be found from the other.
        const QString saleId = ClockIdSource::instance().nextId(QStringLiteral("OVS_"));
        OnlineVendingSalesCompanion sale = OnlineVendingSalesCompanion::insert(saleId, walletName, walletReference, amount);
        // The sale keeps the card's numeric id as text, 42 as "42"; a query joining sales to
        // vouchers has to allow for that.
        sale.voucherId = std::optional<QString>(QString::number(card.id));
        sale.voucherUsername = std::optional<QString>(card.username);
        sale.profileName = std::optional<QString>(profileName);
        sale.customerPhone = customerPhone;
        // No cost is worked out in this transaction, so the sale is recorded with zero profit.
        sale.profit = 0.0;
        // The starting state; updateOnlineSaleSmsStatus replaces it later, finding the sale by its
        // wallet reference.
        sale.smsDeliveryStatus = QStringLiteral("PENDING");
        sale.rawSms = std::optional<QString>(rawSms);
        sale.createdAt = clock().now();
        // A plain insert: if it fails, the exception leaves the transaction and the card's update
        // above is rolled back with it.
        t.insert(sale);

        LedgerEntriesCompanion income = LedgerEntriesCompanion::insert(
            QStringLiteral("LEDGER_") + saleId, QStringLiteral("income"), QStringLiteral("Income from Online Selling"),
            amount, clock().now());
        // Joined with + rather than QString::arg, so a "%1" inside a wallet name or reference
        // stays as it is. The note reads like "Online Sale [Daily] - MyWallet Ref: 778".
        income.note = std::optional<QString>(QStringLiteral("Online Sale [") + profileName + QStringLiteral("] - ") +
                                             walletName + QStringLiteral(" Ref: ") + walletReference);
        income.operatorHash = QStringLiteral("SYSTEM_AUTO");
        // An entry already stored under this id is replaced instead of failing the sale.
        t.insert(income, InsertMode::InsertOrReplace);

        return {OnlineSaleStatus::sold, card, profileName};
    });
}

QCoro::Task<OnlineSaleResult> SystemDatabase::executeOnlineSaleTransaction(double amount,
                                                                           std::optional<QString> customerPhone,
                                                                           QString rawSms,
                                                                           QString walletName,
                                                                           QString walletReference)
{
    // Captures copies of all five arguments, since the caller's may be gone when the work runs.
    return m_db.run([=](DbSession& s) {
        return SystemDatabase::executeOnlineSaleTransaction(s, amount, customerPhone, rawSms, walletName,
                                                            walletReference);
    });
}

// ---- delivery state ----

int SystemDatabase::updateOnlineSaleSmsStatus(DbSession& s, const QString& walletReference, const QString& state)
{
    OnlineVendingSalesCompanion changes;
    changes.smsDeliveryStatus = state;
    // Only the delivery column changes. A result of 0 tells the caller that no sale carries this
    // reference.
    return s.update(changes, QStringLiteral("wallet_reference = ?"), {walletReference});
}

QCoro::Task<int> SystemDatabase::updateOnlineSaleSmsStatus(QString walletReference, QString state)
{
    return m_db.run([walletReference = std::move(walletReference), state = std::move(state)](DbSession& s) {
        return SystemDatabase::updateOnlineSaleSmsStatus(s, walletReference, state);
    });
}

void SystemDatabase::recordSmsTransactionRef(DbSession& s, const QString& smsTransactionRef,
                                             const QString& walletReference)
{
    // Trimming serves the test only. "   " stops here, which also keeps a reference stored earlier
    // from being overwritten by a blank one; " A12 " goes on with its spaces.
    if (smsTransactionRef.trimmed().isEmpty())
        return;
    OnlineVendingSalesCompanion changes;
    changes.smsTransactionRef = std::optional<QString>(smsTransactionRef);
    s.update(changes, QStringLiteral("wallet_reference = ?"), {walletReference});
}

QCoro::Task<void> SystemDatabase::recordSmsTransactionRef(QString smsTransactionRef, QString walletReference)
{
    return m_db.run([smsTransactionRef = std::move(smsTransactionRef),
                     walletReference = std::move(walletReference)](DbSession& s) {
        SystemDatabase::recordSmsTransactionRef(s, smsTransactionRef, walletReference);
    });
}

// ---- sales lists ----

std::vector<OnlineVendingSaleRecord> SystemDatabase::getAllOnlineVendingSales(DbSession& s)
{
    // Date-times are stored as whole seconds, so two sales within the same second compare equal
    // here and their order is not defined.
    return s.select<OnlineVendingSaleRecord>(
        QStringLiteral("SELECT * FROM online_vending_sales ORDER BY created_at DESC"));
}

WatchedQuery<std::vector<OnlineVendingSaleRecord>>* SystemDatabase::watchAllOnlineVendingSales(QObject* parent)
{
    // This query has no overload, so its address can be passed directly without a lambda.
    return new WatchedQuery<std::vector<OnlineVendingSaleRecord>>(m_db, {kSales}, &SystemDatabase::getAllOnlineVendingSales,
                                                                  parent);
}

std::vector<OnlineVendingSaleRecord> SystemDatabase::getOnlineVendingSales(DbSession& s)
{
    // The limit applies after the sort, so it cuts off the oldest sales and bounds what a single
    // read loads.
    return s.select<OnlineVendingSaleRecord>(
        QStringLiteral("SELECT * FROM online_vending_sales ORDER BY created_at DESC LIMIT 1000"));
}

QCoro::Task<std::vector<OnlineVendingSaleRecord>> SystemDatabase::getOnlineVendingSales()
{
    return m_db.run([](DbSession& s) { return SystemDatabase::getOnlineVendingSales(s); });
}

}  // namespace kiv
