// Free cards as the registry gives them away: which cards a giveaway takes, what one transaction
// stores with and without a shop, what a refusal leaves behind, and how the financial centre
// counts the cost.

#include "clients_fixture.h"

#include "core/data/local/finance_database.h"
#include "local_data/card_store_helpers.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Fixture that calls the registry's distributeFreeCards directly, with no dialog in between. A
// test fills the stock, sends a request through distribute(), then compares the outcome and the
// stored rows. Tests of a giveaway that goes through read single batches with cards(); tests of a
// refusal compare everything() before and after.
class FreeCards : public ClientsFixture {
protected:
    // Cards "<prefix>1"… of one type in stock, numbered 1…n; their ids in that order.
    std::vector<std::int64_t> stock(const QString& prefix, int n, const QString& type, CardSpec base = {})
    {
        // The prefix is also the batch id, so one batch can be read back alone. These two fields
        // overwrite whatever the caller set in the spec; the rest of it, such as a shop id, is
        // kept.
        base.batchId = prefix;
        base.profileName = type;
        addCards(db(), cardRun(prefix, n, base));
        std::vector<std::int64_t> ids;
        // The ids are read back in number order, so ids[k] is card k + 1: gold[6] is card 7. The
        // tests below count on this.
        for (const QString& id : rowTexts(db(), QStringLiteral("SELECT id FROM vouchers WHERE batch_id = ? ORDER BY sequence_number"), {prefix}))
            ids.push_back(id.toLongLong());
        return ids;
    }

    // "sequence|status|shop" of the batch's cards.
    QStringList cards(const QString& batch)
    {
        // A card without a shop reads "null" in the last place: "3|4|null" is card 3, given away,
        // with no shop.
        return rowTexts(db(), QStringLiteral("SELECT sequence_number, status, assigned_shop_id FROM vouchers WHERE batch_id = ? ORDER BY sequence_number"),
                        {batch});
    }

    // The rows of the tables a giveaway could touch. Two equal snapshots mean that no card changed
    // status and that no entry, expense or audit row was added, so even a refused attempt leaves
    // no trace in the log.
    QMap<QString, QStringList> everything()
    {
        return snapshot(db(), {QStringLiteral("vouchers"), QStringLiteral("transactions"), QStringLiteral("shop_transactions_table"),
                               QStringLiteral("ledger_entries"), QStringLiteral("audit_logs"), QStringLiteral("shops")});
    }

    // Waits for the whole giveaway, so the database can be read as soon as this returns.
    FreeCardsOutcome distribute(FreeCardsRequest request) { return sync(registry().distributeFreeCards(std::move(request))); }

    // Builds the object only. A test that needs the shop's row in the database calls saveShop as
    // well.
    static Shop shop(const QString& id, const QString& name)
    {
        return Shop({.id = id, .name = name, .address = {}, .location = {}, .ownerName = {}, .ownerPhone = {}});
    }
};

}  // namespace

TEST_F(FreeCards, RefusalsWriteNothing)
{
    stock(QStringLiteral("A"), 5, QStringLiteral("Alpha"));
    stock(QStringLiteral("B"), 2, QStringLiteral("Beta"));
    stock(QStringLiteral("C"), 5, QStringLiteral("Gamma"));
    registry();
    // One snapshot serves all the cases, since none of them may write. It is compared once after
    // the loop, so a difference there does not tell which case wrote.
    const auto before = everything();
    using K = FreeCardsOutcome::Kind;
    // The last three fields are filled for a shortfall only; for the other kinds the outcome must
    // leave them empty and zero.
    struct Case {
        const char* name;
        FreeCardsRequest request;
        K kind;
        QString shortType = {};
        std::int64_t requested = 0;
        std::int64_t found = 0;
    };
    // A line counts only if it has both a price and a quantity, so 3 Alpha at 0 with 0 Beta at 50
    // is still nothing to give. In the shortfall case Alpha (2 of 5) and Gamma (1 of 5) could be
    // served, but Beta has 2 where 3 are asked, and that refuses all three.
    const std::vector<Case> cases{
        {"no card types", {.lines = {}, .notes = QStringLiteral("event")}, K::noQuantity},
        {"quantities of nothing", {.lines = {{QStringLiteral("Alpha"), 100, 0}}, .notes = QStringLiteral("event")}, K::noQuantity},
        {"price 0 only", {.lines = {{QStringLiteral("Alpha"), 0, 3}, {QStringLiteral("Beta"), 50, 0}}, .notes = QStringLiteral("x")}, K::noQuantity},
        {"no shop, blank comment", {.lines = {{QStringLiteral("Alpha"), 100, 1}}, .notes = QStringLiteral("   ")}, K::commentRequired},
        {"shortfall in type 2 of 3",
         {.lines = {{QStringLiteral("Alpha"), 100, 2}, {QStringLiteral("Beta"), 100, 3}, {QStringLiteral("Gamma"), 100, 1}},
          .shop = shop(QStringLiteral("S1"), QStringLiteral("North"))},
         K::shortfall, QStringLiteral("Beta"), 3, 2},
    };
    for (const Case& c : cases) {
        const FreeCardsOutcome outcome = distribute(c.request);
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(outcome.cardType, c.shortType) << c.name;
        EXPECT_EQ(outcome.requested, c.requested) << c.name;
        EXPECT_EQ(outcome.found, c.found) << c.name;
    }
    EXPECT_EQ(everything(), before);

    // The request that follows is complete and in stock, so the user's rights alone refuse it. It
    // comes last because the clerk stays the active user from here on.
    RbacSession::setActiveUser(userWith(QStringLiteral("clerk")));
    const FreeCardsOutcome refused = distribute({.lines = {{QStringLiteral("Alpha"), 100, 1}}, .notes = QStringLiteral("x")});
    EXPECT_EQ(refused.kind, K::failed);
    EXPECT_EQ(refused.error, ClientsProvider::kNoPermission);
    EXPECT_EQ(everything(), before);
}

TEST_F(FreeCards, ScannedCardsGoFirstThenTheLowestInStock)
{
    const std::vector<std::int64_t> gold = stock(QStringLiteral("G"), 9, QStringLiteral("Gold"));
    // Card 1 belongs to the online vending pool and card 2 is sold: neither is stock.
    runJob(db(), [id = gold[0], sold = gold[1]](DbSession& s) {
        // Only the shop id changes and the status stays 0, so status by itself does not tell
        // whether a card is in stock.
        s.customStatement(QStringLiteral("UPDATE vouchers SET assigned_shop_id = 'SYS_ONLINE_HUB' WHERE id = ?"), {id});
        s.customStatement(QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = 'S9' WHERE id = ?"), {sold});
    });
    // Cards 7, 4 and 9, deliberately not in number order, so that scan order and number order can
    // be told apart below.
    const QHash<QString, std::vector<std::int64_t>> scanned{{QStringLiteral("Gold"), {gold[6], gold[3], gold[8]}}};

    FreeCardsOutcome outcome = distribute({.lines = {{QStringLiteral("Gold"), 100, 5}}, .notes = QStringLiteral("walk-in"), .scannedIdsByType = scanned});
    ASSERT_EQ(outcome.kind, FreeCardsOutcome::Kind::distributed);
    EXPECT_EQ(outcome.cardCount, 5);
    EXPECT_EQ(outcome.totalValue, 500.0);
    EXPECT_EQ(outcome.recipient, QStringLiteral("walk-in"));
    // The three scanned (4, 7, 9) and the two lowest unscanned in stock (3, 5).
    EXPECT_EQ(cards(QStringLiteral("G")), (QStringList{"1|0|SYS_ONLINE_HUB", "2|1|S9", "3|4|null", "4|4|null", "5|4|null",
                                                        "6|0|null", "7|4|null", "8|0|null", "9|4|null"}));
    // The audit row keeps the order of choice: the scanned cards as they were scanned (7, 4, 9),
    // then those added from stock (3, 5).
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT json_extract(details, '$.voucherIds') FROM audit_logs WHERE action = 'PROMO_DISTRIBUTION'")),
              QStringList{QStringLiteral("[%1,%2,%3,%4,%5]").arg(gold[6]).arg(gold[3]).arg(gold[8]).arg(gold[2]).arg(gold[4])});

    // Two of three scanned: the first two only.
    const std::vector<std::int64_t> silver = stock(QStringLiteral("S"), 4, QStringLiteral("Silver"));
    // The scan order decides here as well: cards 4 and 3 go, while card 2, scanned third, stays
    // although its number is lower.
    outcome = distribute({.lines = {{QStringLiteral("Silver"), 50, 2}},
                          .notes = QStringLiteral("fair"),
                          .scannedIdsByType = {{QStringLiteral("Silver"), {silver[3], silver[2], silver[1]}}}});
    ASSERT_EQ(outcome.kind, FreeCardsOutcome::Kind::distributed);
    EXPECT_EQ(cards(QStringLiteral("S")), (QStringList{"1|0|null", "2|0|null", "3|4|null", "4|4|null"}));
}

TEST_F(FreeCards, WithAShopItsPromotionEntryAndExpenseAreBookedTogether)
{
    saveShop(QStringLiteral("S1"), 0, QStringLiteral("North"));
    stock(QStringLiteral("A"), 3, QStringLiteral("Alpha"));
    stock(QStringLiteral("B"), 2, QStringLiteral("Beta"));
    // 1 × 250 + 2 × 100.5 = 451. Zeta has no cards at all, but with a quantity of 0 it is dropped
    // before the stock is looked at, so it causes no shortfall and does not appear in the
    // quantities.
    const FreeCardsOutcome outcome = distribute({.lines = {{QStringLiteral("Beta"), 250, 1}, {QStringLiteral("Zeta"), 9, 0},
                                                           {QStringLiteral("Alpha"), 100.5, 2}},
                                                 .shop = shop(QStringLiteral("S1"), QStringLiteral("North")),
                                                 .notes = QStringLiteral("  opening day ")});
    ASSERT_EQ(outcome.kind, FreeCardsOutcome::Kind::distributed);
    // The comment is trimmed and put after the shop's name. The expense note below uses the same
    // text.
    EXPECT_EQ(outcome.recipient, QStringLiteral("North — opening day"));
    EXPECT_EQ(outcome.totalValue, 451.0);
    EXPECT_EQ(outcome.quantities, (KivCounts{{QStringLiteral("Beta"), 1}, {QStringLiteral("Alpha"), 2}}));
    // Each card given to a shop gets that shop's id along with its new status, and the lowest
    // numbers go first.
    EXPECT_EQ(cards(QStringLiteral("A")), (QStringList{"1|4|S1", "2|4|S1", "3|0|null"}));
    EXPECT_EQ(cards(QStringLiteral("B")), (QStringList{"1|4|S1", "2|0|null"}));

    const QStringList entry = rowTexts(db(), QStringLiteral("SELECT id, type, total_amount, amount_received, cost_of_goods_sold, metadata "
                                                           "FROM shop_transactions_table"));
    // Stops the test if there is not exactly one row, because the checks below read entry[0].
    ASSERT_EQ(entry.size(), 1);
    EXPECT_TRUE(entry[0].startsWith(QStringLiteral("PROMO_TX_S1_"))) << entry[0].toStdString();
    // The shop is charged nothing and pays nothing: both amounts are 0.0 and the value stands as
    // the cost of goods. The quantities go under kivCounts, in the order of the request, and
    // cardCounts stays empty.
    EXPECT_TRUE(entry[0].endsWith(QStringLiteral(
        R"(|promotion|0.0|0.0|451.0|{"cardCounts":{},"proposedTotalAmount":null,"proposedAmountReceived":null,)"
        R"("adjustmentStatus":"none","kivCounts":{"Beta":1,"Alpha":2}})")))
        << entry[0].toStdString();
    // The id begins with PROMO_EXP_ here and with PROMO_ANON_ when there is no shop, so the two
    // kinds of giveaway can be told apart in the ledger.
    const QStringList expense = rowTexts(db(), QStringLiteral("SELECT id, category, amount, note, operator_hash FROM ledger_entries"));
    ASSERT_EQ(expense.size(), 1);
    EXPECT_TRUE(expense[0].startsWith(QStringLiteral("PROMO_EXP_")));
    EXPECT_TRUE(expense[0].endsWith(QStringLiteral("|promotion|451.0|Free Distribution to North — opening day|SYSTEM_AUTO")));
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT last_transaction_date IS NOT NULL FROM shops WHERE id = 'S1'")), QStringList{"1"});
}

TEST_F(FreeCards, WithoutAShopTheExpenseIsPartOfTheGiveaway)
{
    // A card kept for a shop earlier keeps that assignment.
    stock(QStringLiteral("A"), 2, QStringLiteral("Alpha"), {.shopId = QStringLiteral("S7")});
    const FreeCardsOutcome outcome = distribute({.lines = {{QStringLiteral("Alpha"), 100, 2}}, .notes = QStringLiteral("School fair")});
    ASSERT_EQ(outcome.kind, FreeCardsOutcome::Kind::distributed);
    // Cards assigned to an ordinary shop still count as stock while their status is 0, unlike
    // those of the online pool. With no shop in the request their S7 stays as it was.
    EXPECT_EQ(cards(QStringLiteral("A")), (QStringList{"1|4|S7", "2|4|S7"}));
    // A promotion entry needs a shop to belong to, so here the ledger row alone carries the cost,
    // and its note lists the cards as well.
    EXPECT_EQ(countRows(db(), QStringLiteral("shop_transactions_table")), 0);
    const QStringList expense = rowTexts(db(), QStringLiteral("SELECT id, type, category, amount, note, operator_hash FROM ledger_entries"));
    ASSERT_EQ(expense.size(), 1);
    EXPECT_TRUE(expense[0].startsWith(QStringLiteral("PROMO_ANON_")));
    EXPECT_TRUE(expense[0].endsWith(QStringLiteral("|expense|promotion|200.0|Free Distribution to School fair — 2× Alpha|SYSTEM_AUTO")))
        << expense[0].toStdString();
    // The provider learns of the new row some time after the write, so its list has to be waited
    // for, unlike the direct reads above.
    ASSERT_TRUE(waitUntil([&] { return provider().expenses()->size() == 1; }));
    // The expense is dated by the fixture's fixed day and not by the day on which the test runs.
    EXPECT_EQ((*provider().expenses())[0].date, at(2026, 6, 15));
    EXPECT_EQ(countRows(db(), QStringLiteral("audit_logs"), QStringLiteral("action = 'PROMO_DISTRIBUTION'")), 1);
}

TEST_F(FreeCards, ACardTakenBeforeTheWriteRefusesTheWholeGiveaway)
{
    saveShop(QStringLiteral("S2"), 0, QStringLiteral("South"));
    struct Case {
        const char* name;
        std::function<void(std::int64_t)> take;
    };
    // A sale changes the card's status, while pooling changes only its shop and leaves the status
    // at 0. The write has to check for both, and it reports them with the same words.
    const std::vector<Case> cases{
        {"sold",
         [this](std::int64_t id) {
             sync(FinanceDatabase(db()).atomicSaleRecord({.transactionId = QStringLiteral("SALE1"),
                                                          .shopId = QStringLiteral("S2"),
                                                          .shopName = QStringLiteral("South"),
                                                          .totalAmount = 100,
                                                          .date = at(2026, 6, 15),
                                                          .metadata = QStringLiteral("{}"),
                                                          .voucherIds = {id}}));
         }},
        {"pooled for online vending",
         [this](std::int64_t id) {
             runJob(db(), [id](DbSession& s) {
                 s.customStatement(QStringLiteral("UPDATE vouchers SET assigned_shop_id = 'SYS_ONLINE_HUB' WHERE id = ?"), {id});
             });
         }},
    };
    int batch = 0;
    for (const Case& c : cases) {
        // Each round has its own prefix, used as batch and as card type, so the cards left from
        // the first case cannot fill the second.
        const QString prefix = QStringLiteral("T%1_").arg(++batch);
        const std::vector<std::int64_t> ids = stock(prefix, 3, prefix);
        c.take(ids[1]);
        // Taken after the card is gone, so that the changes made by the sale or the pooling belong
        // to the starting state.
        const auto before = everything();
        // All three ids are given as scanned, including the one just taken. They are used as they
        // stand, so it is the count at the write, 2 of 3, that refuses the giveaway.
        const FreeCardsOutcome outcome = distribute({.lines = {{prefix, 100, 3}},
                                                     .notes = QStringLiteral("x"),
                                                     .scannedIdsByType = {{prefix, ids}}});
        EXPECT_EQ(outcome.kind, FreeCardsOutcome::Kind::failed) << c.name;
        EXPECT_EQ(outcome.error, QStringLiteral("Promo distribution aborted: only 2 of 3 vouchers are still available (status 0)."))
            << c.name;
        EXPECT_EQ(everything(), before) << c.name;
    }
}

TEST_F(FreeCards, ARefusedExpenseStoresNothing)
{
    stock(QStringLiteral("A"), 2, QStringLiteral("Alpha"));
    runJob(db(), [](DbSession& s) {
        // RAISE(ABORT) undoes only the insert that set it off and leaves the transaction open.
        // Cards and audit rows written earlier in it go back only if the giveaway rolls the whole
        // transaction back, which is what the last comparison proves.
        s.customStatement(QStringLiteral("CREATE TRIGGER no_promo BEFORE INSERT ON ledger_entries WHEN NEW.id LIKE 'PROMO_ANON_%' "
                                 "BEGIN SELECT RAISE(ABORT, 'expenses are closed'); END"));
    });
    const auto before = everything();
    const FreeCardsOutcome outcome = distribute({.lines = {{QStringLiteral("Alpha"), 100, 2}}, .notes = QStringLiteral("fair")});
    EXPECT_EQ(outcome.kind, FreeCardsOutcome::Kind::failed);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("expenses are closed"))) << outcome.error.toStdString();
    EXPECT_EQ(everything(), before);
}

TEST_F(FreeCards, EachGiveawayCostsOnceInTheFinancialCentre)
{
    saveShop(QStringLiteral("S1"), 0, QStringLiteral("North"));
    stock(QStringLiteral("A"), 4, QStringLiteral("Alpha"));
    // Taken before the giveaways, so the lists have to follow the new rows rather than be loaded
    // with them.
    FinancialProvider& finance = provider();
    ASSERT_EQ(distribute({.lines = {{QStringLiteral("Alpha"), 100, 1}}, .shop = shop(QStringLiteral("S1"), QStringLiteral("North"))}).kind,
              FreeCardsOutcome::Kind::distributed);
    ASSERT_EQ(distribute({.lines = {{QStringLiteral("Alpha"), 100, 2}}, .notes = QStringLiteral("fair")}).kind,
              FreeCardsOutcome::Kind::distributed);
    // Both lists must be complete before anything is added up. The shop's giveaway appears in each
    // of them, as an expense and as a transaction, and could be counted twice; with only one list
    // loaded that would not show.
    ASSERT_TRUE(waitUntil([&] { return finance.expenses()->size() == 2 && finance.transactions()->size() == 1; }));

    double listed = 0;
    int rows = 0;
    for (const AnalyticsRow& row : finance.getAnalyticsTransactions(2026, {{QStringLiteral("S1"), QStringLiteral("North")}}))
        if (row.type == QStringLiteral("expense")) {
            listed += row.amount;
            ++rows;
        }
    // One giveaway of 100 and one of 200 make two rows and 300. Had the shop's promotion entry
    // been listed as an expense too, there would be three rows and 400.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(listed, 300.0);
    EXPECT_EQ(finance.getExpenseDistribution(2026).value(ExpenseType::promotion), std::optional<double>(300.0));
}
