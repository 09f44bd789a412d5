/*
 * Maps shops and their transactions between domain objects and database rows, and runs the reads
 * and writes as jobs on the database. A transaction is split on its way in: the settled amounts go
 * to columns, while counts, proposals and status go into the metadata text, and reading joins the
 * two again. Saves overwrite by id without looking at what is stored; deciding a proposal compares
 * first and writes only if the proposal is still the one shown. The watched queries name the table
 * whose changes rerun them.
 */
#include "sql_clients_repository.h"

#include "core/data/local/amount_check.h"
#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"
#include "core/observability/debug_log.h"
#include "core/repositories/shop_ledger_reader.h"
#include "core/repositories/shop_transaction_metadata.h"

namespace kiv {

// A missing address, owner name or owner phone becomes empty text, so users of Shop need not
// handle null.
Shop SqlClientsRepository::shopFromRecord(const ShopRecord& row)
{
    return Shop({.id = row.id,
                 .name = row.name,
                 .address = row.address.value_or(QString()),
                 .location = row.location,
                 .ownerName = row.ownerName.value_or(QString()),
                 .ownerPhone = row.ownerPhone.value_or(QString()),
                 // In UTC: lists compare it with now for every shop, and a local time converts
                 // through the time zone (a stat of its file) at each comparison.
                 .lastTransactionDate = row.lastTransactionDate ? std::optional<QDateTime>(row.lastTransactionDate->toUTC())
                                                                : std::nullopt,
                 .openingBalance = row.openingBalance});
}

// Never refuses a row because of its metadata: the unusable fields are logged by key and the rest
// is kept, so one bad entry cannot stop a whole ledger from being read.
ShopTransaction SqlClientsRepository::transactionFromRecord(const ShopTransactionRecord& row)
{
    QStringList malformed;
    ShopTransactionMetadata m = ShopTransactionMetadata::fromJsonText(row.metadata, &malformed);
    if (!malformed.isEmpty())
        logLine(QStringLiteral("ClientsRepository"),
                QStringLiteral("Transaction %1: malformed metadata (%2), read with defaults")
                    .arg(row.id, malformed.join(QStringLiteral(", "))));
    // The settled amounts come from the columns, the counts, proposals and status from the
    // metadata. The fields of m are moved out, so m must not be used after this.
    return ShopTransaction({.id = row.id,
                            .shopId = row.shopId,
                            .cardCounts = std::move(m.cardCounts),
                            .totalAmount = row.totalAmount,
                            .amountReceived = row.amountReceived,
                            .costOfGoodsSold = row.costOfGoodsSold,
                            .date = row.date,
                            .type = transactionTypeFromStored(row.type),
                            .proposedCardCounts = std::move(m.proposedCardCounts),
                            .proposedTotalAmount = m.proposedTotalAmount,
                            .proposedAmountReceived = m.proposedAmountReceived,
                            .adjustmentStatus = std::move(m.adjustmentStatus),
                            .proposedKivCounts = std::move(m.proposedKivCounts),
                            .kivCounts = std::move(m.kivCounts)});
}

ShopTransactionsTableCompanion SqlClientsRepository::transactionRow(const ShopTransaction& t)
{
    // The checks must come before the metadata is written: JSON has no NaN or infinity and the
    // library writes them as null, so a bad proposed amount would read back as no proposal.
    requireFiniteAmount(t.totalAmount, "totalAmount");
    requireFiniteAmount(t.amountReceived, "amountReceived");
    requireFiniteAmount(t.costOfGoodsSold, "costOfGoodsSold");
    if (t.proposedTotalAmount)
        requireFiniteAmount(*t.proposedTotalAmount, "proposedTotalAmount");
    if (t.proposedAmountReceived)
        requireFiniteAmount(*t.proposedAmountReceived, "proposedAmountReceived");
    // The columns are rounded by the same function as the proposals in the metadata, so both hold
    // two decimals: 10.004 is stored as 10.0.
    ShopTransactionsTableCompanion row = ShopTransactionsTableCompanion::insert(
        t.id, t.shopId, transactionTypeName(t.type), roundToCents(t.totalAmount), roundToCents(t.amountReceived),
        t.date, ShopTransactionMetadata::of(t).toJsonText());
    row.costOfGoodsSold = roundToCents(t.costOfGoodsSold);
    return row;
}

// The row is built here and moved into the job, which owns its data and does not depend on the
// caller's shop.
QCoro::Task<void> SqlClientsRepository::saveShop(Shop shop)
{
    ShopsCompanion row = ShopsCompanion::insert(shop.id, shop.name);
    row.address = std::optional<QString>(shop.address);
    row.location = shop.location;
    row.ownerName = std::optional<QString>(shop.ownerName);
    row.ownerPhone = std::optional<QString>(shop.ownerPhone);
    row.lastTransactionDate = shop.lastTransactionDate;
    row.openingBalance = shop.openingBalance;
    // An upsert on id: a new shop is active, an existing one keeps its archived flag.
    return m_db.run([row = std::move(row)](DbSession& s) {
        requireFiniteAmount(row.openingBalance.value(), "openingBalance");
        s.insert(row, InsertMode::Upsert);
    });
}

// Replaces the row with this id whatever its state; to settle a pending proposal use
// decideTransaction, which checks the stored one first.
QCoro::Task<void> SqlClientsRepository::saveTransaction(ShopTransaction transaction)
{
    // The checks run with the job, so that a refused amount fails the returned task.
    return m_db.run([transaction = std::move(transaction)](DbSession& s) {
        s.insert(transactionRow(transaction), InsertMode::InsertOrReplace);
    });
}

// Gives true only when the decision was written. Read, comparison and write share one transaction,
// so no other write can come between them. Both arguments must carry the same id: the row is
// looked up by shown.id and written under decided.id.
QCoro::Task<bool> SqlClientsRepository::decideTransaction(ShopTransaction shown, ShopTransaction decided)
{
    return m_db.transaction([shown = std::move(shown), decided = std::move(decided)](DbSession& s) {
        const std::vector<ShopTransactionRecord> rows =
            s.select<ShopTransactionRecord>(QStringLiteral("SELECT * FROM shop_transactions_table WHERE id = ?"), {shown.id});
        // The entry no longer exists; writing the decision would bring it back.
        if (rows.empty())
            return false;
        // Read through the same mapping as the ledger, so a malformed status becomes "none" and
        // the decision is refused. If 120.0 was shown and 110.0 is now stored as the proposed
        // total, the result is false and the row stays as it is.
        const ShopTransaction stored = transactionFromRecord(rows.front());
        // Decided already, or a new proposal arrived meanwhile (another device's, say).
        if (stored.adjustmentStatus != QStringLiteral("pending") || stored.proposedCardCounts != shown.proposedCardCounts ||
            stored.proposedKivCounts != shown.proposedKivCounts || stored.proposedTotalAmount != shown.proposedTotalAmount ||
            stored.proposedAmountReceived != shown.proposedAmountReceived)
            return false;
        // The whole row is taken from decided, so it must be complete, not just hold the changed
        // fields.
        s.insert(transactionRow(decided), InsertMode::InsertOrReplace);
        return true;
    });
}

WatchedQuery<std::vector<Shop>>* SqlClientsRepository::watchAllShops(QObject* parent)
{
    return watchMapped<Shop>(m_db, {QStringLiteral("shops")}, &FinanceDatabase::getAllShops,
                             &SqlClientsRepository::shopFromRecord, parent);
}

WatchedQuery<SharedShopLedger>* SqlClientsRepository::watchTransactions(QObject* parent)
{
    // Each call makes its own reader, so two watchers never share a cursor or a previous ledger.
    return new WatchedQuery<SharedShopLedger>(
        m_db, {QStringLiteral("shop_transactions_table")},
        // Only the shops whose entries changed are read again (the reader lives with the query).
        [reader = std::make_shared<ShopLedgerReader>()](DbSession& s) { return reader->read(s); },
        parent);
}

}  // namespace kiv
