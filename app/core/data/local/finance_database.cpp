/*
 * Records money and card movements between the business and its shops, and reads the lists built
 * from them. Sale and return each fill a LedgerMove with their own SQL, values and wording, and
 * recordLedgerMove runs both through the same steps, so the two differ only in that data. The
 * coroutine members pass their arguments to the database thread and call the static overload
 * there. Reads go through the session as typed records, and the watch functions wrap those same
 * static reads. What ties a move together is the transaction: a throw at one step undoes the steps
 * before it.
 */
#include "finance_database.h"

#include "core/data/local/amount_check.h"
#include "core/data/local/app_database.h"
#include "core/data/local/sql_in_list.h"
#include "core/data/local/vouchers_database.h"
#include "core/domain/finance/expense_type.h"
#include "core/utils/clock_id_source.h"
#include "core/utils/state_error.h"

#include <nlohmann/json.hpp>

namespace kiv {

namespace {

// Announced to watchers after the commit, so it has to stay the name of the table that the card
// UPDATE statements change.
const QString kVouchers = QStringLiteral("vouchers");

// One ledger row with its card move, as a sale or a return writes it.
struct LedgerMove {
    QString transactionId;
    QString shopId;
    QString shopName;
    double totalAmount = 0.0;
    double amountReceived = 0.0;
    std::optional<double> costOfGoodsSold;  // none: the column's default
    QDateTime date;
    QString metadata;
    std::vector<std::int64_t> voucherIds;
    // The card move: `sqlHead` ends with "id IN (", `sqlTail` follows the placeholders.
    QString sqlHead;
    QString sqlTail;
    // Values for the placeholders in `sqlHead`, bound before the ids; `trailing` holds those for
    // `sqlTail`, bound after them.
    SqlArgs leading;
    SqlArgs trailing;
    QString mismatch;  // %1 the distinct cards asked for, %2 the cards moved
    // The audit row.
    QString action;
    // The JSON key for totalAmount in the audit details: "totalAmount" for a sale, "totalRefund"
    // for a return.
    const char* amountKey = "";
    QString performedBy;
};

// One transaction, in this order: the ledger row (plain insert), the shop's stamp, the cards
// (900 ids per statement; a count other than the distinct ids asked for rolls everything back)
// and the audit row.
void recordLedgerMove(DbSession& s, const LedgerMove& m)
{
    // The amounts are checked before the transaction opens, so a refused amount has nothing to
    // roll back.
    requireFiniteAmount(m.totalAmount, "totalAmount");
    requireFiniteAmount(m.amountReceived, "amountReceived");
    if (m.costOfGoodsSold)
        requireFiniteAmount(*m.costOfGoodsSold, "costOfGoodsSold");
    s.transaction([&](DbSession& t) {
        ShopTransactionsTableCompanion row = ShopTransactionsTableCompanion::insert(
            m.transactionId, m.shopId, QStringLiteral("sale"), m.totalAmount, m.amountReceived, m.date, m.metadata);
        // Left absent, the column stays out of the INSERT and takes its default; a present 0.0
        // would be written as a value of its own.
        if (m.costOfGoodsSold)
            row.costOfGoodsSold = *m.costOfGoodsSold;
        // Insert mode makes a transaction id that is already stored fail here, before a card
        // moves, so repeating the same sale cannot replace the first row.
        t.insert(row);

        ShopsCompanion stamp;
        // Only this column is present in the companion, so the update leaves the shop's other
        // columns alone.
        stamp.lastTransactionDate = std::optional<QDateTime>(m.date);
        t.update(stamp, QStringLiteral("id = ?"), {m.shopId});

        // With no ids the card step is skipped, yet the ledger row, the stamp and the audit row
        // are still written, as for a payment without cards.
        if (!m.voucherIds.empty()) {
            // An UPDATE counts a row once however often its id is listed, so the expected count
            // must come from distinct ids: 7, 7, 9 expects 2 moved cards, not 3.
            const std::vector<std::int64_t> ids = distinctInOrder(m.voucherIds);
            int moved = 0;
            // The count is summed over the chunks and compared only at the end: 2000 distinct ids
            // run as 900, 900 and 200, and `moved` must then be 2000.
            forEachSqlChunk(ids, [&](std::span<const std::int64_t> chunk) {
                // The values must follow the placeholders from left to right: for a sale the shop,
                // the ids, then the tenant; for a return the ids, the shop, then the tenant.
                SqlArgs args = sqlInArgs(chunk, m.leading);
                args.insert(args.end(), m.trailing.begin(), m.trailing.end());
                moved += t.customUpdate(m.sqlHead + sqlPlaceholders(chunk.size()) + m.sqlTail, args, {kVouchers});
            });
            // Throwing inside the body is what makes the session roll back, which also removes the
            // ledger row, the stamp and the cards that did move.
            if (moved != int(ids.size()))
                throw StateError(m.mismatch.arg(ids.size()).arg(moved));
        }

        nlohmann::ordered_json details = nlohmann::ordered_json::object();
        details["shopId"] = m.shopId.toStdString();
        details["shopName"] = m.shopName.toStdString();
        details[m.amountKey] = m.totalAmount;
        details["cardCount"] = m.voucherIds.size();  // repeats included
        // Written through `t`, so the audit row commits or disappears together with the move it
        // describes.
        VouchersDatabase::insertAuditLog(t, m.action, QString::fromStdString(details.dump()), m.performedBy);
    });
}

}  // namespace

// ---- shops ----

void FinanceDatabase::createShopWithOpeningBalance(DbSession& s, const ShopsCompanion& shop)
{
    if (shop.openingBalance.present())
        requireFiniteAmount(shop.openingBalance.value(), "openingBalance");
    // If the caller already has a transaction open, this becomes a savepoint inside it and is
    // committed only with the outer one.
    s.transaction([&](DbSession& t) { t.insert(shop, InsertMode::InsertOrReplace); });
}

QCoro::Task<void> FinanceDatabase::createShopWithOpeningBalance(ShopsCompanion shop)
{
    return m_db.run(
        [shop = std::move(shop)](DbSession& s) { FinanceDatabase::createShopWithOpeningBalance(s, shop); });
}

// ---- sale and return ----

void FinanceDatabase::atomicSaleRecord(DbSession& s, const AtomicSaleArgs& a)
{
    // The status = 0 condition does the availability check and the move in one statement. Of three
    // ids with one already at status 1, two rows change, and the sale fails with "expected 3,
    // assigned 2".
    recordLedgerMove(
        s, {.transactionId = a.transactionId,
            .shopId = a.shopId,
            .shopName = a.shopName,
            .totalAmount = a.totalAmount,
            .amountReceived = a.amountReceived,
            .costOfGoodsSold = a.costOfGoodsSold,
            .date = a.date,
            .metadata = a.metadata,
            .voucherIds = a.voucherIds,
            .sqlHead = QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = ? WHERE id IN ("),
            .sqlTail = QStringLiteral(") AND tenant_id = ? AND status = 0"),
            .leading = {a.shopId},
            .trailing = {defaultTenantId()},
            .mismatch = QStringLiteral("Voucher assignment mismatch: expected %1, assigned %2. Some cards are no "
                                       "longer available - sale rolled back."),
            .action = QStringLiteral("ATOMIC_SALE"),
            .amountKey = "totalAmount",
            .performedBy = QStringLiteral("system")});
}

QCoro::Task<void> FinanceDatabase::atomicSaleRecord(AtomicSaleArgs args)
{
    return m_db.run([args = std::move(args)](DbSession& s) { FinanceDatabase::atomicSaleRecord(s, args); });
}

void FinanceDatabase::atomicReturnRecord(DbSession& s, const AtomicReturnArgs& a)
{
    // The shop id is in the WHERE part here, so a card assigned to another shop is not counted and
    // the return fails. The SET part has no placeholder, which is why `leading` is empty. The cost
    // is left out, so the column's default applies.
    recordLedgerMove(
        s, {.transactionId = a.transactionId,
            .shopId = a.shopId,
            .shopName = a.shopName,
            .totalAmount = a.totalAmount,
            .amountReceived = a.amountReceived,
            .costOfGoodsSold = std::nullopt,
            .date = a.date,
            .metadata = a.metadata,
            .voucherIds = a.voucherIds,
            .sqlHead = QStringLiteral("UPDATE vouchers SET status = 0, assigned_shop_id = NULL WHERE id IN ("),
            .sqlTail = QStringLiteral(") AND assigned_shop_id = ? AND tenant_id = ? AND status = 1"),
            .leading = {},
            .trailing = {a.shopId, defaultTenantId()},
            .mismatch = QStringLiteral("Voucher return mismatch: expected %1, restored %2. Some cards are no longer "
                                       "held by this shop - return rolled back."),
            .action = QStringLiteral("ATOMIC_RETURN"),
            .amountKey = "totalRefund",
            .performedBy = QStringLiteral("operator")});
}

QCoro::Task<void> FinanceDatabase::atomicReturnRecord(AtomicReturnArgs args)
{
    return m_db.run([args = std::move(args)](DbSession& s) { FinanceDatabase::atomicReturnRecord(s, args); });
}

QString FinanceDatabase::returnTransactionId()
{
    return ClockIdSource::instance().nextId(QStringLiteral("RTN_"));
}

bool FinanceDatabase::hasShopTransaction(DbSession& s, const QString& transactionId)
{
    // Only the presence of a row matters, so the query selects a constant and stops at the first
    // match.
    return !s.customSelect(QStringLiteral("SELECT 1 FROM shop_transactions_table WHERE id = ? LIMIT 1"), {transactionId})
                .empty();
}

void FinanceDatabase::insertExpense(DbSession& s, const Expense& expense, const QString& operatorHash)
{
    requireFiniteAmount(expense.amount, "amount");
    LedgerEntriesCompanion row = LedgerEntriesCompanion::insert(expense.id, QStringLiteral("expense"),
                                                                expenseTypeName(expense.type), expense.amount, expense.date);
    // The note and the operator hash are not among the values `insert` takes, so they are set on
    // the companion before the row is written.
    row.note = expense.description;
    row.operatorHash = operatorHash;
    s.insert(row);
}

QString FinanceDatabase::manualReturnTransactionId()
{
    return ClockIdSource::instance().nextId(QStringLiteral("RTN_MANUAL_"));
}

// ---- watched lists ----

std::vector<ShopRecord> FinanceDatabase::getAllShops(DbSession& s)
{
    // Columns are read by name, so SELECT * does not depend on their order in the table.
    return s.select<ShopRecord>(QStringLiteral("SELECT * FROM shops WHERE is_archived = 0 ORDER BY name ASC"));
}

WatchedQuery<std::vector<ShopRecord>>* FinanceDatabase::watchAllShops(QObject* parent)
{
    // The table name decides when the query runs again. A sale or a return stamps the shop's row,
    // so it refreshes this list too.
    return new WatchedQuery<std::vector<ShopRecord>>(m_db, {QStringLiteral("shops")}, &FinanceDatabase::getAllShops,
                                                     parent);
}

std::vector<ShopTransactionRecord> FinanceDatabase::getShopTransactions(DbSession& s)
{
    return s.select<ShopTransactionRecord>(QStringLiteral("SELECT * FROM shop_transactions_table ORDER BY date DESC"));
}

WatchedQuery<std::vector<ShopTransactionRecord>>* FinanceDatabase::watchShopTransactions(QObject* parent)
{
    return new WatchedQuery<std::vector<ShopTransactionRecord>>(m_db, {QStringLiteral("shop_transactions_table")},
                                                                &FinanceDatabase::getShopTransactions, parent);
}

std::vector<LedgerEntryRecord> FinanceDatabase::getAllLedgerEntries(DbSession& s)
{
    return s.select<LedgerEntryRecord>(QStringLiteral("SELECT * FROM ledger_entries ORDER BY date DESC"));
}

void FinanceDatabase::forEachLedgerEntryOfType(DbSession& s, const QString& type,
                                               const std::function<void(LedgerEntryRecord&&)>& fn)
{
    // `fn` runs on the database thread while the rows are still being read, and an exception from
    // it ends the reading.
    s.selectEach<LedgerEntryRecord>(QStringLiteral("SELECT * FROM ledger_entries WHERE type = ? ORDER BY date DESC"), {type}, fn);
}

WatchedQuery<std::vector<LedgerEntryRecord>>* FinanceDatabase::watchAllLedgerEntries(QObject* parent)
{
    return new WatchedQuery<std::vector<LedgerEntryRecord>>(m_db, {QStringLiteral("ledger_entries")},
                                                            &FinanceDatabase::getAllLedgerEntries, parent);
}

}  // namespace kiv
