/*
 * Seeds cards into a test database and drives a card scanner over reads that a test can hold back
 * or make fail. Rows go in through direct database jobs, so a test can choose status, holder and
 * sequence number. A new scanner gets a new read source, and m_reads then names that one, so the
 * gate, the failure text and the counters a test reaches belong to the scanner made last. Scanners
 * are kept until tear-down, which drops them before the base fixture is taken apart.
 */
#pragma once
// Card batches written straight into the cards table of the registry fixture's database, and
// a card scanner over the database's reads (or a gated one).

#include "clients_fixture.h"

#include "core/data/local/tables/vouchers_table.h"
#include "core/data/local/voucher_inventory.h"
#include "core/locale/locale_provider.h"
#include "features/clients_registry/models/card_scanner.h"
#include "features/clients_registry/services/card_range_source.h"
#include "support/screen_helpers.h"
#include "support/test_gate.h"
#include "support/test_helpers.h"

#include <stdexcept>

namespace kiv::test {

inline const QString kGoldBatch = QStringLiteral("BTCH_Gold_20250101_120000_A1B2C3D4");
// The key is the batch id without its prefix, profile name, century and underscores:
// 20250101_120000_A1B2C3D4 becomes 20 characters.
inline const QString kGoldKey = QStringLiteral("250101120000A1B2C3D4");

// The database's reads, with a door before the cards of a range and a failure on demand.
class GatedRangeSource : public DatabaseCardRangeSource {
public:
    using DatabaseCardRangeSource::DatabaseCardRangeSource;

    QCoro::Task<CardRangeStats> rangeStats(QString batchId, std::int64_t first, std::int64_t last) override
    {
        // Counted before the gate, so a test that sees the count rise knows the load has started
        // and is waiting if the gate is closed.
        ++statsCalls;
        co_await gate.pass();
        // Read after the gate, so a failure set while the load is held still takes effect.
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        co_return co_await DatabaseCardRangeSource::rangeStats(std::move(batchId), first, last);
    }
    QCoro::Task<QStringList> storedBatchIds() override
    {
        ++batchIdReads;
        return DatabaseCardRangeSource::storedBatchIds();
    }

    TestGate gate{true};
    QString failure;
    int statsCalls = 0;
    int batchIdReads = 0;
};

class CardScannerFixture : public ClientsFixture {
protected:
    void TearDown() override
    {
        // The vector owns the scanners, and references handed out by scanner() end here.
        m_scanners.clear();
        ClientsFixture::TearDown();
    }

    // `count` free cards of the batch with sequence numbers from `from`; their ids.
    std::vector<std::int64_t> addBatch(const QString& batchId, const QString& profile, int count, double price,
                                       int from = 1)
    {
        std::vector<VouchersCompanion> cards;
        // With from = 1 the returned ids[i] belongs to card number i + 1, so ids[50] is card 51.
        for (int i = 0; i < count; ++i) {
            VouchersCompanion c = VouchersCompanion::insert(batchId, QStringLiteral("%1-%2").arg(batchId).arg(from + i),
                                                            QStringLiteral("h"), profile);
            c.price = price;
            c.sequenceNumber = std::int64_t(from + i);
            cards.push_back(c);
        }
        return sync(db().run([cards](DbSession& s) {
            std::vector<std::int64_t> ids;
            for (const VouchersCompanion& c : cards)
                ids.push_back(s.insert(c));
            return ids;
        }));
    }

    // Cards of the batch by sequence number to a status (and holder).
    void setCards(const QString& batchId, std::int64_t first, std::int64_t last, std::int64_t status,
                  std::optional<QString> shop = std::nullopt)
    {
        sync(db().run([=](DbSession& s) {
            // BETWEEN takes both ends, so 52 to 55 changes four cards. Without a shop the holder
            // is written as NULL, which also clears an earlier one.
            s.customUpdate(QStringLiteral("UPDATE vouchers SET status = ?, assigned_shop_id = ? WHERE batch_id = ? AND "
                                          "sequence_number BETWEEN ? AND ?"),
                           {status, shop ? SqlValue(*shop) : SqlValue(), batchId, first, last}, {QStringLiteral("vouchers")});
        }));
    }

    CardScanner& scanner(bool returnMode = false, const QString& shopId = QStringLiteral("s1"))
    {
        m_reads = std::make_shared<GatedRangeSource>(db());
        m_scanners.push_back(std::make_unique<CardScanner>(m_reads, locale, shopId, returnMode));
        return *m_scanners.back();
    }

    void scan(CardScanner& s, const QString& text) { sync(s.handleBarcode(text)); }

    static QString page(std::int64_t first, std::int64_t last, const QString& key = kGoldKey)
    {
        // Key and number are joined without a separator: page(1, 51) gives
        // PAGE250101120000A1B2C3D41TO51.
        return QStringLiteral("PAGE%1%2TO%3").arg(key).arg(first).arg(last);
    }
    static QString card(std::int64_t n, const QString& key = kGoldKey) { return QStringLiteral("CARD%1%2").arg(key).arg(n); }

    LocaleProvider locale;
    std::shared_ptr<GatedRangeSource> m_reads;
    std::vector<std::unique_ptr<CardScanner>> m_scanners;
};

}  // namespace kiv::test
