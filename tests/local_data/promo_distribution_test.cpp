// Free cards given to a shop or to nobody in particular, in one transaction.

#include "shop_store_helpers.h"

#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// The tables that a delivery to a shop with a cost writes to. The last test compares all of them
// before and after a refused delivery, so a table added to the delivery belongs here too.
const QStringList kPromoTables{QStringLiteral("vouchers"), QStringLiteral("transactions"),
                               QStringLiteral("shop_transactions_table"), QStringLiteral("shops"),
                               QStringLiteral("ledger_entries"), QStringLiteral("audit_logs")};

// A frozen clock, so that the ids built from it are known.
class PromoDistribution : public ::testing::Test {
protected:
    void SetUp() override
    {
        setClock(&m_clock);
        // The id source is a singleton that remembers its last number across tests. Without the
        // reset a later test would get 1700000000001 or more as its first id, and the fixed ids
        // below would not match.
        ClockIdSource::instance().reset();
        addShop(m_db, QStringLiteral("S1"), QStringLiteral("Shop One"));
        std::vector<CardSpec> cards = cardRun(QStringLiteral("C"), 10);
        // Only cards of status 0 can be given away, so this one makes a whole delivery fail when
        // it is on the list.
        cards[2].status = 1;  // card 3 is sold
        addCards(m_db, cards);
    }
    // setClock was given the address of a fixture member, so the pointer is withdrawn before that
    // member is destroyed.
    void TearDown() override { setClock(nullptr); }

    FakeClock m_clock;  // 1,700,000,000,000 ms
    // Must stay above m_vouchers, which is built from it: members are constructed in the order of
    // declaration and destroyed in reverse.
    AppDatabase m_db{dbFolder()};
    VouchersDatabase m_vouchers{m_db};
};

}  // namespace

TEST_F(PromoDistribution, ToAShopWritesEveryRecordOfTheDelivery)
{
    // This call takes the first number of the id source, 1700000000000. The delivery then gets
    // 1700000000001, which the transaction and the ledger entry below share.
    const QString txId = VouchersDatabase::promoShopTransactionId(QStringLiteral("S1"));
    EXPECT_EQ(txId, QStringLiteral("PROMO_TX_S1_1700000000000"));
    // Card 7 is listed twice on purpose: the delivery counts it once, so the audit row has
    // voucherCount 2 and voucherIds [7,9].
    sync(m_vouchers.processPromoDistribution(QStringLiteral("Shop One"), 30.0, {7, 7, 9},
                                             {.productionCost = 12.5,
                                              .shopId = QStringLiteral("S1"),
                                              .shopTransactionId = txId,
                                              .shopTransactionMetadata = QStringLiteral("{\"cardCounts\":{}}")}));
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT id, status, assigned_shop_id FROM vouchers WHERE status = 4")),
              (QStringList{QStringLiteral("7|4|S1"), QStringLiteral("9|4|S1")}));
    // The amount is 0.0 because nothing is paid. The retail value of 30.0 appears only in the
    // audit details.
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT reference_id, amount, transaction_type, client_id, tenant_id FROM transactions")),
              QStringList{QStringLiteral("PROMO_1700000000001|0.0|promo_distribution|null|PWHOPE_482")});
    // The date is in seconds, 1700000000000 / 1000, while the ids carry milliseconds. The
    // production cost becomes the cost of goods sold, and the metadata text is stored unchanged.
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT id, shop_id, type, total_amount, amount_received, "
                                            "cost_of_goods_sold, date, metadata FROM shop_transactions_table")),
              QStringList{txId + QStringLiteral("|S1|promotion|0.0|0.0|12.5|1700000000|{\"cardCounts\":{}}")});
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT last_transaction_date FROM shops")),
              QStringList{QStringLiteral("1700000000")});
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT id, type, category, amount, note, operator_hash FROM ledger_entries")),
              QStringList{QStringLiteral(
                  "PROMO_EXP_1700000000001|expense|promotion|12.5|Free Distribution to Shop One|SYSTEM_AUTO")});
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT action, performed_by, details FROM audit_logs")),
              QStringList{QStringLiteral("PROMO_DISTRIBUTION|system|{\"recipient\":\"Shop One\",\"shopId\":\"S1\","
                                         "\"voucherCount\":2,\"retailValue\":30.0,\"voucherIds\":[7,9]}")});
}

TEST_F(PromoDistribution, AGiveawayWithoutShopOrCostTouchesOnlyCardsTransactionsAndAudit)
{
    const auto before = snapshot(m_db, {QStringLiteral("shop_transactions_table"), QStringLiteral("shops"),
                                        QStringLiteral("ledger_entries")});
    // With the options left out there is no shop to assign and no cost to book, so the three
    // tables of the snapshot must stay as they were.
    sync(m_vouchers.processPromoDistribution(QStringLiteral("Fair stand"), 20.0, {1, 2}));
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT id, assigned_shop_id FROM vouchers WHERE status = 4")),
              (QStringList{QStringLiteral("1|null"), QStringLiteral("2|null")}));
    EXPECT_EQ(countRows(m_db, QStringLiteral("transactions")), 1);
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT details FROM audit_logs")),
              QStringList{QStringLiteral("{\"recipient\":\"Fair stand\",\"shopId\":null,\"voucherCount\":2,"
                                         "\"retailValue\":20.0,\"voucherIds\":[1,2]}")});
    EXPECT_EQ(snapshot(m_db, {QStringLiteral("shop_transactions_table"), QStringLiteral("shops"),
                              QStringLiteral("ledger_entries")}),
              before);

    // Two giveaways in the same millisecond both go through.
    sync(m_vouchers.processPromoDistribution(QStringLiteral("Fair stand"), 10.0, {5}));
    // The clock stands still, so the two reference ids differ only because the id source adds one
    // to its last number.
    EXPECT_EQ(countRows(m_db, QStringLiteral("transactions")), 2);
}

TEST_F(PromoDistribution, ASoldCardAmongThemChangesNothing)
{
    const auto before = snapshot(m_db, kPromoTables);
    // Returns the message of the exception, or an empty text if none came, so a delivery that
    // wrongly succeeds fails the comparison below.
    const QString error = [&] {
        try {
            sync(m_vouchers.processPromoDistribution(QStringLiteral("Shop One"), 30.0, {1, 2, 3},
                                                     {.productionCost = 5.0,
                                                      .shopId = QStringLiteral("S1"),
                                                      .shopTransactionId = QStringLiteral("PROMO_TX_S1_1")}));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }();
    EXPECT_EQ(error, QStringLiteral("Promo distribution aborted: only 2 of 3 vouchers are still available (status 0)."));
    // Cards 1 and 2 were available, yet they must keep status 0 as well: a delivery takes all its
    // cards or none.
    EXPECT_EQ(snapshot(m_db, kPromoTables), before);

    // Nor does an empty list, or a cost that is not a finite number.
    sync(m_vouchers.processPromoDistribution(QStringLiteral("Nobody"), 0.0, {}));
    EXPECT_THROW(sync(m_vouchers.processPromoDistribution(QStringLiteral("Nobody"), 1.0, {1},
                                                          {.productionCost = std::numeric_limits<double>::infinity()})),
                 std::invalid_argument);
    // The empty list is accepted without an exception but leaves no audit row either, and card 1
    // is still available after the infinite cost was refused.
    EXPECT_EQ(snapshot(m_db, kPromoTables), before);
}
