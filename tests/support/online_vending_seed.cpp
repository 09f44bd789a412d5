/*
 * Fills an online shop's tables with made-up cards, prices, sales and income in one transaction. A
 * temporary table holds each profile's name, price and share of the pool, and the card and sales
 * inserts look them up there, so it has to be filled first. The ledger rows are then derived from
 * the sales just written. The card templates are built in memory, lend their ids to the price rows
 * and go back to the caller without being stored here.
 */
#include "online_vending_seed.h"

#include "core/data/local/app_database.h"

#include <QCoro/QCoroTask>

namespace kiv::test {

namespace {

const QStringList kNames{QStringLiteral("Gold 5GB"), QStringLiteral("Day Pass"), QStringLiteral("Weekly 10GB"),
                         QStringLiteral("Monthly Unlimited")};
const std::vector<double> kPrices{200, 95, 500, 1500};
const std::vector<std::uint32_t> kColours{0xFF800020, 0xFF0F766E, 0xFF1E3A5F, 0xFFF59E0B};

// Beyond the four fixed entries, names and prices are computed: p = 4 gives "Package 5" at 100 * 5
// + 5 = 505. Both lists are indexed by profile and must keep the same order.
QString nameOf(int p) { return p < kNames.size() ? kNames[p] : QStringLiteral("Package %1").arg(p + 1); }
double priceOf(int p) { return p < int(kPrices.size()) ? kPrices[std::size_t(p)] : 100.0 * (p + 1) + 5; }

}  // namespace

std::vector<CardTemplate> seedOnlineVending(AppDatabase& db, const QDateTime& now, const OnlineSeedSize& size)
{
    std::vector<CardTemplate> templates;
    for (int p = 0; p < size.profiles; ++p) {
        CardTemplate t;
        t.id = QStringLiteral("seed-tpl-%1").arg(p);
        t.cardName = nameOf(p);
        t.cardType = p + 1;
        t.networkName = QStringLiteral("Tessaro ISP");
        // The shelf price lies 5 above the online price; pos_price below adds the same 5, so the
        // two have to change together.
        t.salePrice = priceOf(p) + 5;
        t.passwordType = QStringLiteral("numbers");
        t.dataLimit = 5 * (p + 1);
        t.dataUnit = QStringLiteral("GB");
        t.activePeriod = p % 2 ? 7 : 1;
        t.activePeriodUnit = QStringLiteral("Days");
        t.totalValidity = t.activePeriod;
        t.validityUnit = QStringLiteral("Days");
        // Colours repeat after the fourth profile.
        t.cardColor = kColours[std::size_t(p % int(kColours.size()))];
        templates.push_back(t);
    }
    // All times count back from here. The newest sale is 300 seconds old; with 700 sales over 540
    // days the next lies 66651 seconds earlier by the even spread, plus 37 from the small shift
    // that varies with i % 7.
    const std::int64_t nowSecs = now.toSecsSinceEpoch();
    // Leaves the last profile without a price row, but keeps one priced when there is only a
    // single profile. Sales pick their profile by i % priced, so they stay among the priced ones.
    const int priced = std::max(1, size.profiles - 1);
    // waitFor blocks until the transaction is done, so the rows are in place when the function
    // returns.
    QCoro::waitFor(db.transaction([=](DbSession& s) {
        s.customStatement(QStringLiteral("CREATE TEMP TABLE seed_profile (p INTEGER PRIMARY KEY, name TEXT, price REAL, weight INTEGER)"));
        // With four profiles the weights come out as 9, 5, 0 and 3, total 17. Pool card i goes by
        // i % 17: 0 to 8 to the first, 9 to 13 to the second, 14 to 16 to the fourth. The third,
        // at weight 0, gets just the last 3 pool cards.
        for (int p = 0; p < size.profiles; ++p)
            // The pool's share of each profile: 8, 3, 1, … parts; the last priced one nearly out.
            s.customStatement(QStringLiteral("INSERT INTO seed_profile VALUES (?, ?, ?, ?)"),
                              {p, templates[std::size_t(p)].cardName, priceOf(p), p == priced - 1 ? 0 : 8 / (p + 1) + 1});
        // The low-stock threshold is 10, so the profile with only 3 pool cards falls below it.
        for (int p = 0; p < priced; ++p)
            s.customStatement(QStringLiteral("INSERT INTO online_package_configs (template_id, profile_name, pos_price, online_price, "
                                             "low_stock_threshold, is_online_enabled, updated_at) VALUES (?, ?, ?, ?, 10, 1, ?)"),
                              {templates[std::size_t(p)].id, templates[std::size_t(p)].cardName, priceOf(p) + 5, priceOf(p), nowSecs});
        // Cards: the pool first (by the weights, the nearly-out profile gets 3), then the shelves.
        s.customStatement(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?), "
            "w AS (SELECT p, weight, SUM(weight) OVER (ORDER BY p) AS upto, SUM(weight) OVER () AS total FROM seed_profile) "
            "INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name, price, status, sequence_number, assigned_shop_id, "
            "sync_pending, provisioning_engine, generated_at) "
            "SELECT CASE WHEN i < ? THEN 'ONL_SEED' ELSE 'BTCH_SEED_' || (i / 1000) END, printf('%08d', 41000000 + i), 'pbkdf2$seed', "
            "(SELECT name FROM seed_profile sp WHERE sp.p = CASE WHEN i < ? - 3 THEN "
            "  (SELECT MIN(p) FROM w WHERE w.weight > 0 AND (i % w.total) < w.upto) "
            "  WHEN i < ? THEN ? ELSE i % ? END), "
            "0, 0, i % 1000 + 1, CASE WHEN i < ? THEN 'SYS_ONLINE_HUB' ELSE NULL END, 0, 'usermanager', ? - (i % 5000) * 60 "
            "FROM n"),
            {size.cards, size.poolCards, size.poolCards, size.poolCards, priced - 1, size.profiles, size.poolCards, nowSecs});
        // Sales: the newest now, spread evenly over the days, wallets in turn.
        s.customStatement(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?), "
            "x AS (SELECT i, ? - (i * ? * 86400 / ?) - (i % 7) * 37 AS at, i % ? AS p FROM n) "
            "INSERT INTO online_vending_sales (id, voucher_id, voucher_username, profile_name, customer_phone, wallet_name, "
            "wallet_reference, amount_paid, profit, sms_delivery_status, raw_sms, created_at) "
            "SELECT 'OVS_SEED_' || i, CAST(900000 + i AS TEXT), printf('%08d', 52000000 + i), sp.name, "
            "CASE WHEN i % 4 = 3 THEN NULL ELSE '77' || printf('%07d', 1000000 + i) END, "
            "CASE i % 5 WHEN 0 THEN 'Jaib' WHEN 1 THEN 'Jawali' WHEN 2 THEN 'M-Floos' WHEN 3 THEN 'Kuraimi' ELSE 'OneCash' END, "
            "CAST(8800000 + i AS TEXT), sp.price, 0.0, CASE WHEN i % 4 = 3 THEN 'PENDING' ELSE 'DELIVERED' END, "
            "'seeded payment ' || i, at FROM x JOIN seed_profile sp ON sp.p = x.p"),
            {size.sales, nowSecs - 300, size.days, std::max(1, size.sales), priced});
        // Reads back the sales inserted above, so it must follow them; amount and date are copied,
        // which keeps the ledger in step with the sales.
        s.customStatement(QStringLiteral(
            "INSERT INTO ledger_entries (id, type, category, amount, date, note, operator_hash) "
            "SELECT 'LEDGER_' || id, 'income', 'Income from Online Selling', amount_paid, created_at, "
            "'Online Sale [' || profile_name || '] - ' || wallet_name || ' Ref: ' || wallet_reference, 'SYSTEM_AUTO' "
            "FROM online_vending_sales WHERE id LIKE 'OVS_SEED_%'"));
        // A temporary table lasts as long as the connection, not just the transaction, so it is
        // dropped by hand.
        s.customStatement(QStringLiteral("DROP TABLE seed_profile"));
        // The tables the raw SQL above writes to; an insert into another table needs its name
        // added here.
        s.markTablesUpdated({QStringLiteral("vouchers"), QStringLiteral("online_package_configs"), QStringLiteral("online_vending_sales"),
                             QStringLiteral("ledger_entries")});
    }));
    return templates;
}

}  // namespace kiv::test
