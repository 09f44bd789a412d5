/*
 * Defines the `online_vending_sales` table and the code that carries its rows between SQL and the
 * record and companion types. A sale is identified twice: by its own text id, and by a wallet
 * reference that must also be unique. The voucher and customer columns are nullable, so a payment
 * can be stored first and completed by later updates.
 */
#include "online_vending_sales_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& OnlineVendingSalesTable::info()
{
    // The unique `wallet_reference` stops one payment from being recorded twice: a second sale
    // with the same reference conflicts even if its id is new. `sms_transaction_ref` has no such
    // constraint and may repeat or be NULL. The status default is upper case, `'PENDING'`, whereas
    // `accounts_receivable` uses lower case, so a text comparison has to match the case of its own
    // table.
    static const TableInfo table(QStringLiteral("online_vending_sales"),
                                 {
                                     textColumn("id", "id"),
                                     textColumn("voucher_id", "voucherId").isNullable(),
                                     textColumn("voucher_username", "voucherUsername").isNullable(),
                                     textColumn("profile_name", "profileName").isNullable(),
                                     textColumn("customer_phone", "customerPhone").isNullable(),
                                     textColumn("wallet_name", "walletName"),
                                     textColumn("wallet_reference", "walletReference").isUnique(),
                                     realColumn("amount_paid", "amountPaid"),
                                     realColumn("profit", "profit").withDefault(QStringLiteral("0.0")),
                                     textColumn("sms_delivery_status", "smsDeliveryStatus").withDefault(QStringLiteral("'PENDING'")),
                                     textColumn("raw_sms", "rawSms").isNullable(),
                                     dateTimeColumn("created_at", "createdAt").defaultsToNow(),
                                     textColumn("sms_transaction_ref", "smsTransactionRef").isNullable()
                                 },
                                 {QStringLiteral("id")});
    return table;
}

// Thirteen fields, one for each column in info(), six of them optional to match the nullable
// columns.
KIV_DEFINE_RECORD(OnlineVendingSaleRecord,
                  &OnlineVendingSaleRecord::id,
                  &OnlineVendingSaleRecord::voucherId,
                  &OnlineVendingSaleRecord::voucherUsername,
                  &OnlineVendingSaleRecord::profileName,
                  &OnlineVendingSaleRecord::customerPhone,
                  &OnlineVendingSaleRecord::walletName,
                  &OnlineVendingSaleRecord::walletReference,
                  &OnlineVendingSaleRecord::amountPaid,
                  &OnlineVendingSaleRecord::profit,
                  &OnlineVendingSaleRecord::smsDeliveryStatus,
                  &OnlineVendingSaleRecord::rawSms,
                  &OnlineVendingSaleRecord::createdAt,
                  &OnlineVendingSaleRecord::smsTransactionRef)

KIV_DEFINE_COMPANION(OnlineVendingSalesCompanion,
                     &OnlineVendingSalesCompanion::id,
                     &OnlineVendingSalesCompanion::voucherId,
                     &OnlineVendingSalesCompanion::voucherUsername,
                     &OnlineVendingSalesCompanion::profileName,
                     &OnlineVendingSalesCompanion::customerPhone,
                     &OnlineVendingSalesCompanion::walletName,
                     &OnlineVendingSalesCompanion::walletReference,
                     &OnlineVendingSalesCompanion::amountPaid,
                     &OnlineVendingSalesCompanion::profit,
                     &OnlineVendingSalesCompanion::smsDeliveryStatus,
                     &OnlineVendingSalesCompanion::rawSms,
                     &OnlineVendingSalesCompanion::createdAt,
                     &OnlineVendingSalesCompanion::smsTransactionRef,
                     &OnlineVendingSalesCompanion::rowid)

OnlineVendingSalesCompanion OnlineVendingSalesCompanion::insert(const QString& id,
                                                                const QString& walletName,
                                                                const QString& walletReference,
                                                                double amountPaid)
{
    // Profit is left absent and not worked out from amountPaid: a sale with amountPaid 50.0 and
    // nothing else set is stored with profit 0.0. The voucher fields are likewise absent and
    // stored as NULL.
    OnlineVendingSalesCompanion row;
    row.id = id;
    row.walletName = walletName;
    row.walletReference = walletReference;
    row.amountPaid = amountPaid;
    return row;
}

}  // namespace kiv
