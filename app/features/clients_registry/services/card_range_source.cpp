/*
 * Forwards each of the scanner's card reads to a VouchersDatabase built for that call over the one
 * AppDatabase held by reference, and turns that database's table-change notices into cardsChanged,
 * so that a scanner keeping the batch ids knows when to read them again.
 */
#include "card_range_source.h"

#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"

namespace kiv {

DatabaseCardRangeSource::DatabaseCardRangeSource(AppDatabase& db, QObject* parent) : CardRangeSource(parent), m_db(db)
{
    // The notice carries the set of changed tables, and one without "vouchers" is ignored. With
    // this object as the connection's context, Qt drops the connection when the source is
    // destroyed before the database.
    connect(&db, &AppDatabase::tablesUpdated, this, [this](const QSet<QString>& tables) {
        if (tables.contains(QStringLiteral("vouchers")))
            Q_EMIT cardsChanged();
    });
}

QCoro::Task<QStringList> DatabaseCardRangeSource::storedBatchIds() { return VouchersDatabase(m_db).getStoredBatchIds(); }

QCoro::Task<CardRangeStats> DatabaseCardRangeSource::rangeStats(QString batchId, std::int64_t first, std::int64_t last)
{
    return VouchersDatabase(m_db).getCardRangeStats(std::move(batchId), first, last);
}

QCoro::Task<std::vector<VoucherRecord>> DatabaseCardRangeSource::availableCards(QString batchId, std::int64_t first,
                                                                                std::int64_t last)
{
    return VouchersDatabase(m_db).getAvailableCardsInRange(std::move(batchId), first, last);
}

QCoro::Task<std::vector<VoucherRecord>> DatabaseCardRangeSource::shopCards(QString batchId, std::int64_t first,
                                                                           std::int64_t last, QString shopId)
{
    return VouchersDatabase(m_db).getShopCardsInRange(std::move(batchId), first, last, std::move(shopId));
}

}  // namespace kiv
