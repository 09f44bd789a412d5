// The online vending store: packages, pool stock, the sale of one pool card (also from two
// connections at once), delivery states and the sales lists.

#include "shop_store_helpers.h"

#include "core/data/local/system_database.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// The shop id that marks a card as part of the online pool. A card with any other shop, or with
// none, is not for sale online.
const QString kHub = QStringLiteral("SYS_ONLINE_HUB");
// The three tables that a sale writes. Snapshots of them before and after a refused payment must
// be equal.
const QStringList kSaleTables{QStringLiteral("vouchers"), QStringLiteral("online_vending_sales"),
                              QStringLiteral("ledger_entries")};

// Stores a package with one price in both price columns. The row is an upsert by template id, so a
// second call with the same id replaces the first package.
void addPackage(AppDatabase& db, const QString& templateId, const QString& profile, double price, bool enabled = true)
{
    OnlinePackageConfigsCompanion row = OnlinePackageConfigsCompanion::insert(templateId, profile);
    row.posPrice = price;
    row.onlinePrice = price;
    row.isOnlineEnabled = enabled;
    sync(SystemDatabase(db).upsertOnlinePackageConfig(row));
}

// Pool cards P1 … P3 of "Day" (ids 2 … 4), a free "Day" card outside the pool (id 1), a sold pool
// card (id 5), and a pool card of "Week" (id 6); an enabled "Day" package at 95.0 and a disabled
// "Week" package at 150.0.
void seedPool(AppDatabase& db)
{
    CardSpec pool{.profileName = QStringLiteral("Day"), .shopId = kHub};
    // This card goes in first and so gets the lowest id. A sale that forgot to check the pool
    // would pick it instead of P1.
    std::vector<CardSpec> cards{{.username = QStringLiteral("SHOP1"), .profileName = QStringLiteral("Day")}};
    for (const CardSpec& c : cardRun(QStringLiteral("P"), 3, pool))
        cards.push_back(c);
    // Status 1 means sold and 0, the state of the other cards, means free.
    cards.push_back({.username = QStringLiteral("SOLD"), .profileName = QStringLiteral("Day"), .status = 1, .shopId = kHub});
    cards.push_back({.username = QStringLiteral("W1"), .profileName = QStringLiteral("Week"), .shopId = kHub});
    addCards(db, cards);
    addPackage(db, QStringLiteral("tpl-day"), QStringLiteral("Day"), 95.0);
    addPackage(db, QStringLiteral("tpl-week"), QStringLiteral("Week"), 150.0, false);
}

// Makes one payment and waits for its result. The message text and wallet name are fixed, so tests
// vary only what decides the outcome: the amount and the reference. An exception from the sale
// comes out of this call.
OnlineSaleResult pay(SystemDatabase& system, double amount, const QString& reference,
                     std::optional<QString> phone = QStringLiteral("0991234567"))
{
    return sync(system.executeOnlineSaleTransaction(amount, std::move(phone), QStringLiteral("raw sms"),
                                                    QStringLiteral("Wallet"), reference));
}

// Gives each test a fresh seeded pool and a frozen clock, so that ids and times can be compared as
// exact text.
class OnlineVending : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock goes in before any row is written, so that nothing is stamped with the real
        // time.
        setClock(&m_clock);
        // The id source is one object for the whole process. Without the reset, ids given out by
        // an earlier test at the same frozen time could shift the numbers expected here.
        ClockIdSource::instance().reset();
        seedPool(m_db);
    }
    // Runs while m_clock still exists; the members are destroyed only afterwards, so the global
    // clock pointer is never left dangling.
    void TearDown() override { setClock(nullptr); }

    FakeClock m_clock;  // frozen at 1,700,000,000,000 ms
    AppDatabase m_db{dbFolder()};
    // Declared after m_db because it is built from it; members are created in this order and
    // destroyed in reverse.
    SystemDatabase m_system{m_db};
};

}  // namespace

TEST_F(OnlineVending, APaymentBuysThePoolCardWithTheLowestId)
{
    // 95.0 matches the enabled "Day" package, which has P1, P2 and P3 free in the pool.
    const OnlineSaleResult result = pay(m_system, 95.0, QStringLiteral("REF-1"));
    ASSERT_TRUE(result.isSold());
    ASSERT_TRUE(result.voucher);
    EXPECT_EQ(result.voucher->username, QStringLiteral("P1"));
    EXPECT_EQ(result.voucher->status, 0);  // as read before the sale
    EXPECT_EQ(result.profileName, QStringLiteral("Day"));

    // The card keeps its place in the pool and only changes its status. Its sync time is the
    // frozen clock in seconds: 1,700,000,000,000 ms becomes 1700000000.
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT status, assigned_shop_id, last_synced_at FROM vouchers WHERE username = 'P1'")),
              QStringList{QStringLiteral("1|SYS_ONLINE_HUB|1700000000")});
    // The sale id is OVS_ and the clock in milliseconds, while created_at is in seconds. The
    // voucher id is 2, since the card outside the pool holds 1.
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT id, voucher_id, voucher_username, profile_name, customer_phone, wallet_name, "
                                            "wallet_reference, amount_paid, profit, sms_delivery_status, raw_sms, created_at, "
                                            "sms_transaction_ref FROM online_vending_sales")),
              QStringList{QStringLiteral("OVS_1700000000000|2|P1|Day|0991234567|Wallet|REF-1|95.0|0.0|PENDING|raw "
                                         "sms|1700000000|null")});
    // The same sale also books one income entry, whose id is the sale id with LEDGER_ in front, so
    // the two can be matched.
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT id, type, category, amount, date, note, operator_hash FROM ledger_entries")),
              QStringList{QStringLiteral("LEDGER_OVS_1700000000000|income|Income from Online Selling|95.0|1700000000|"
                                         "Online Sale [Day] - Wallet Ref: REF-1|SYSTEM_AUTO")});
    // Three free "Day" cards less one leave 2. "Week" is counted although its package is disabled:
    // stock depends on the cards alone.
    EXPECT_EQ(sync(m_system.getOnlineStockCounts()),
              (std::map<QString, std::int64_t>{{QStringLiteral("Day"), 2}, {QStringLiteral("Week"), 1}}));

    // A second payment in the same millisecond gets its own sale id.
    const OnlineSaleResult second = pay(m_system, 95.0, QStringLiteral("REF-2"), std::nullopt);
    ASSERT_TRUE(second.isSold());
    EXPECT_EQ(second.voucher->username, QStringLiteral("P2"));
    // The clock has not moved, so the id source counts on from …000 to …001. A missing phone
    // number is stored as NULL.
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT id, customer_phone FROM online_vending_sales ORDER BY id")),
              (QStringList{QStringLiteral("OVS_1700000000000|0991234567"), QStringLiteral("OVS_1700000000001|null")}));
}

TEST_F(OnlineVending, APaymentThatBuysNothingSaysWhyAndWritesNothing)
{
    // Uses up the reference first; the snapshot is taken after this sale, so it contains only what
    // the refused payments must leave alone.
    ASSERT_TRUE(pay(m_system, 95.0, QStringLiteral("USED")).isSold());
    const auto before = snapshot(m_db, kSaleTables);
    struct Case {
        double amount;
        QString reference;
        OnlineSaleStatus status;
    };
    // The first case has a matching package and free cards, so only the repeated reference can
    // stop it. In the last case W1 is free and the price fits, but "Week" is disabled.
    const std::vector<Case> cases{
        {95.0, QStringLiteral("USED"), OnlineSaleStatus::replayedReference},  // even while cards remain
        {95.5, QStringLiteral("R1"), OnlineSaleStatus::noPackageAtPrice},
        {150.0, QStringLiteral("R2"), OnlineSaleStatus::noPackageAtPrice},  // the package is not enabled
    };
    for (const Case& c : cases) {
        const OnlineSaleResult result = pay(m_system, c.amount, c.reference);
        EXPECT_EQ(result.status, c.status) << c.reference.toStdString();
        EXPECT_FALSE(result.voucher);
    }
    EXPECT_EQ(snapshot(m_db, kSaleTables), before);

    // Two more sales empty the pool: the free card outside it and the sold one are never taken.
    ASSERT_TRUE(pay(m_system, 95.0, QStringLiteral("R3")).isSold());
    ASSERT_TRUE(pay(m_system, 95.0, QStringLiteral("R4")).isSold());
    const auto emptied = snapshot(m_db, kSaleTables);
    // R3 and R4 took P2 and P3. The package still matches at 95.0, so the answer is now a lack of
    // cards and not of a package.
    const OnlineSaleResult none = pay(m_system, 95.0, QStringLiteral("R5"));
    EXPECT_EQ(none.status, OnlineSaleStatus::noFreeCard);
    EXPECT_EQ(snapshot(m_db, kSaleTables), emptied);
    // A profile with no free card left is absent from the map; it does not appear with a count of
    // 0.
    EXPECT_EQ(sync(m_system.getOnlineStockCounts()), (std::map<QString, std::int64_t>{{QStringLiteral("Week"), 1}}));
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT status FROM vouchers WHERE username IN ('SHOP1', 'SOLD') ORDER BY id")),
              (QStringList{QStringLiteral("0"), QStringLiteral("1")}));

    // NaN equals no price, not even itself. It is refused as a bad argument by an exception, not
    // reported as a missing package.
    EXPECT_THROW(pay(m_system, std::nan(""), QStringLiteral("R6")), std::invalid_argument);
}

TEST_F(OnlineVending, PackagesUpsertByTemplateAndSalesKeepTheirDeliveryState)
{
    // Same template id as the seeded package but another profile name, so the upsert has to
    // replace that row.
    OnlinePackageConfigsCompanion changed = OnlinePackageConfigsCompanion::insert(QStringLiteral("tpl-day"), QStringLiteral("Day 2"));
    changed.posPrice = 90.0;
    changed.onlinePrice = 90.0;
    changed.lowStockThreshold = std::int64_t(3);
    changed.isOnlineEnabled = true;
    changed.updatedAt = fromEpochSeconds(1'700'000'500);
    sync(m_system.upsertOnlinePackageConfig(changed));
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT * FROM online_package_configs WHERE template_id = 'tpl-day'")),
              QStringList{QStringLiteral("tpl-day|Day 2|90.0|90.0|3|1|1700000500")});
    // Still two packages: the change has added none.
    EXPECT_EQ(sync(m_system.getOnlinePackageConfigs()).size(), 2u);
    // The object keeps its other values, so the infinite price is the only reason for the refusal.
    changed.onlinePrice = std::numeric_limits<double>::infinity();
    EXPECT_THROW(sync(m_system.upsertOnlinePackageConfig(changed)), std::invalid_argument);

    // Puts the package back to "Day" at 95.0. Without this the payments below would find no
    // package at their price.
    addPackage(m_db, QStringLiteral("tpl-day"), QStringLiteral("Day"), 95.0);
    ASSERT_TRUE(pay(m_system, 95.0, QStringLiteral("REF-1")).isSold());
    ASSERT_TRUE(pay(m_system, 95.0, QStringLiteral("REF-2")).isSold());
    EXPECT_TRUE(sync(m_system.isWalletReferenceExists(QStringLiteral("REF-1"))));
    // References are compared with their case, so ref-1 is not REF-1.
    EXPECT_FALSE(sync(m_system.isWalletReferenceExists(QStringLiteral("ref-1"))));
    // The result is the number of sales changed: 1 for a known reference, and 0, not an error, for
    // an unknown one.
    EXPECT_EQ(sync(m_system.updateOnlineSaleSmsStatus(QStringLiteral("REF-1"), QStringLiteral("DELIVERED"))), 1);
    EXPECT_EQ(sync(m_system.updateOnlineSaleSmsStatus(QStringLiteral("NONE"), QStringLiteral("FAILED"))), 0);

    sync(m_system.recordSmsTransactionRef(QStringLiteral("   "), QStringLiteral("REF-1")));
    // The reference is stored as given, with its outer spaces, as the row text below shows.
    sync(m_system.recordSmsTransactionRef(QStringLiteral(" TX9 "), QStringLiteral("REF-1")));
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT wallet_reference, sms_delivery_status, sms_transaction_ref FROM "
                                            "online_vending_sales ORDER BY id")),
              (QStringList{QStringLiteral("REF-1|DELIVERED| TX9 "), QStringLiteral("REF-2|PENDING|null")}));
    // A reference that another sale holds already is refused by the unique index.
    EXPECT_THROW(sync(m_system.recordSmsTransactionRef(QStringLiteral(" TX9 "), QStringLiteral("REF-2"))), std::exception);
    // The refused update has left the second sale without a reference.
    EXPECT_EQ(rowTexts(m_db, QStringLiteral("SELECT sms_transaction_ref FROM online_vending_sales WHERE wallet_reference = 'REF-2'")),
              QStringList{QStringLiteral("null")});
}

TEST_F(OnlineVending, TheSalesListsRunNewestFirstAndTheOneShotReadStopsAtAThousand)
{
    // Makes 1500 sales in one statement: S1 has the time 1001 and S1500 the time 2500, so a higher
    // number means a newer sale.
    runJob(m_db, [](DbSession& s) {
        s.customUpdate(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                                      "INSERT INTO online_vending_sales (id, wallet_name, wallet_reference, amount_paid, "
                                      "created_at) SELECT 'S' || i, 'W', 'R' || i, 1.0, 1000 + i FROM n"),
                       {}, {QStringLiteral("online_vending_sales")});
    });
    const std::vector<OnlineVendingSaleRecord> recent = sync(m_system.getOnlineVendingSales());
    ASSERT_EQ(recent.size(), 1000u);
    EXPECT_EQ(recent.front().id, QStringLiteral("S1500"));
    // The newest thousand run from S1500 down to S501, as 1500 - 1000 + 1 = 501.
    EXPECT_EQ(recent.back().id, QStringLiteral("S501"));

    std::unique_ptr<WatchedQuery<std::vector<OnlineVendingSaleRecord>>> all(m_system.watchAllOnlineVendingSales());
    // A watched query has no value until its first result arrives, so the test waits before it
    // reads latest().
    ASSERT_TRUE(waitUntil([&] { return all->latest().has_value(); }));
    EXPECT_EQ(all->latest()->size(), 1500u);
    // The frozen clock gives this sale the time 1700000000, far later than 2500, so it must come
    // first in the list.
    ASSERT_TRUE(pay(m_system, 95.0, QStringLiteral("NEW")).isSold());
    EXPECT_TRUE(waitUntil([&] { return all->latest()->size() == 1501; }));
    EXPECT_EQ(all->latest()->front().walletReference, QStringLiteral("NEW"));
}

// Two connections on one file (as a preview copy beside the PC copy) race for two pool cards:
// each card is sold once, and every other payment finds the pool empty.
TEST(OnlineVendingRace, TwoConnectionsSellEachPoolCardAtMostOnce)
{
    {
        AppDatabase setup(dbFolder());
        addCards(setup, cardRun(QStringLiteral("P"), 2, {.profileName = QStringLiteral("Day"), .shopId = kHub}));
        addPackage(setup, QStringLiteral("tpl-day"), QStringLiteral("Day"), 95.0);
        // Closed before the race starts, so both connections find a finished schema and committed
        // cards.
        sync(setup.close());
    }
    AppDatabase first(dbFolder());
    AppDatabase second(dbFolder());
    // QCoro tasks start when they are called, so collecting them before waiting for any lets the
    // payments overlap.
    std::vector<QCoro::Task<OnlineSaleResult>> payments;
    for (int i = 0; i < 12; ++i) {
        // Even payments use the first connection and odd ones the second, six each. Every
        // reference is different, so none can be refused as a repeat.
        SystemDatabase system(i % 2 ? second : first);
        payments.push_back(system.executeOnlineSaleTransaction(95.0, std::nullopt, QStringLiteral("sms"),
                                                               QStringLiteral("Wallet"),
                                                               QStringLiteral("REF-%1").arg(i)));
    }
    int sold = 0;
    int empty = 0;
    for (auto& payment : payments) {
        const OnlineSaleResult result = sync(std::move(payment));
        sold += result.isSold();
        empty += result.status == OnlineSaleStatus::noFreeCard;
    }
    // 2 sold and 10 empty make up all 12 payments, so none ended in another state.
    EXPECT_EQ(sold, 2);
    EXPECT_EQ(empty, 10);
    // Two sales with two different voucher ids: no card was sold twice.
    EXPECT_EQ(rowTexts(first, QStringLiteral("SELECT count(*), count(DISTINCT voucher_id) FROM online_vending_sales")),
              QStringList{QStringLiteral("2|2")});
    EXPECT_EQ(rowTexts(first, QStringLiteral("SELECT count(*) FROM vouchers WHERE status = 1")), QStringList{QStringLiteral("2")});
}
