#pragma once
// The card scanner's reads of the cards table: the stored batch ids (kept by the scanner
// between scans, read again after a cards change) and the cards of a batch's range. Tests put
// a gated or failing source in place.

#include "core/data/local/tables/vouchers_table.h"
#include "core/data/local/voucher_inventory.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kiv {

class AppDatabase;

class CardRangeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<QStringList> storedBatchIds() = 0;
    virtual QCoro::Task<CardRangeStats> rangeStats(QString batchId, std::int64_t first, std::int64_t last) = 0;
    // Free cards of the range outside the online vending pool, by sequence number.
    virtual QCoro::Task<std::vector<VoucherRecord>> availableCards(QString batchId, std::int64_t first, std::int64_t last) = 0;
    // Cards of the range the shop holds, by sequence number.
    virtual QCoro::Task<std::vector<VoucherRecord>> shopCards(QString batchId, std::int64_t first, std::int64_t last,
                                                              QString shopId) = 0;

Q_SIGNALS:
    // The cards table changed: the stored batch ids may have.
    void cardsChanged();
};

// VouchersDatabase's reads.
class DatabaseCardRangeSource : public CardRangeSource {
    Q_OBJECT
public:
    explicit DatabaseCardRangeSource(AppDatabase& db, QObject* parent = nullptr);

    QCoro::Task<QStringList> storedBatchIds() override;
    QCoro::Task<CardRangeStats> rangeStats(QString batchId, std::int64_t first, std::int64_t last) override;
    QCoro::Task<std::vector<VoucherRecord>> availableCards(QString batchId, std::int64_t first, std::int64_t last) override;
    QCoro::Task<std::vector<VoucherRecord>> shopCards(QString batchId, std::int64_t first, std::int64_t last,
                                                      QString shopId) override;

private:
    AppDatabase& m_db;
};

}  // namespace kiv
