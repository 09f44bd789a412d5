// Card returns: the money rule, the scanned return booked from the cards' own rows, the manual
// return picking the shop's cards, and what a refused return leaves behind.

#include "clients_fixture.h"

#include "features/accounts/data/approval_service.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Puts priced cards into a shop's hands and reads tables back as text, so that the tests compare
// whole rows, including what must not have changed.
class ClientsProviderReturns : public ClientsFixture {
protected:
    // Cards "<prefix>1"… of one type, held by the shop, at that price each; their ids.
    std::vector<std::int64_t> heldCards(const QString& prefix, int n, const QString& type, double price,
                                        const QString& shop = QStringLiteral("S1"))
    {
        std::vector<VouchersCompanion> rows;
        // The prefix doubles as the batch id, which is how the cards are found again. Use a new
        // prefix for each call in a test, or the ids returned would include the earlier cards.
        for (const CardSpec& c : cardRun(prefix, n, {.batchId = prefix, .profileName = type, .status = 1, .shopId = shop})) {
            VouchersCompanion row = cardRow(c);
            row.price = price;
            rows.push_back(row);
        }
        runJob(db(), [rows](DbSession& s) { s.insertAll(rows); });
        std::vector<std::int64_t> ids;
        // The ids are read back from the database in ascending order, so front() is the lowest
        // one.
        for (const QString& id : rowTexts(db(), QStringLiteral("SELECT id FROM vouchers WHERE batch_id = ? ORDER BY id"), {prefix}))
            ids.push_back(id.toLongLong());
        return ids;
    }

    QStringList returnRows()
    {
        // The pattern covers scanned and manual returns alike, as manual ids start with
        // RTN_MANUAL_. Rows come in the order they were booked.
        return rowTexts(db(), QStringLiteral("SELECT shop_id, type, total_amount, amount_received, metadata "
                                             "FROM shop_transactions_table WHERE id LIKE 'RTN_%' ORDER BY rowid"));
    }

    QStringList cardsOf(const QString& batch)
    {
        // A card held by the shop reads "1|S1" and a returned one "0|null", in the order of their
        // ids.
        return rowTexts(db(), QStringLiteral("SELECT status, assigned_shop_id FROM vouchers WHERE batch_id = ? ORDER BY id"), {batch});
    }

    QMap<QString, QStringList> everything()
    {
        // The audit log belongs to the snapshot, so a refused return that left a log line would be
        // noticed too.
        return snapshot(db(), {QStringLiteral("shop_transactions_table"), QStringLiteral("vouchers"),
                               QStringLiteral("audit_logs"), QStringLiteral("shops")});
    }
};

}  // namespace

// A return first wipes out what the shop owes, and the part beyond that is money handed back,
// booked as a negative amount received. The total falls by the full value either way.
TEST(ClientsProviderMoneyRule, TheValuePaysOffTheDueFirst)
{
    struct Case {
        bool include;
        double due;
        double value;
        double received;
        double total;
    };
    // Due 300 and value 500: 300 settles the debt and 200 goes back, so received is -200 and the
    // total -500. A shop in credit by 50 counts as owing nothing, which gives -100 and not -150.
    // Without amounts, or with a value of zero or less, both results are 0.
    for (const Case& c : std::vector<Case>{{true, 300, 500, -200, -500},
                                           {true, 800, 500, 0, -500},
                                           {true, 500, 500, 0, -500},
                                           {true, -50, 100, -100, -100},
                                           {false, 300, 500, 0, 0},
                                           {true, 300, 0, 0, 0},
                                           {true, 300, -20, 0, 0}}) {
        // The amount received comes first in the pair and the total second; previewReturnAmounts
        // uses the same order.
        const auto [received, total] = ClientsProvider::returnAmounts(c.include, c.due, c.value);
        EXPECT_EQ(received, c.received) << c.due << " " << c.value;
        EXPECT_EQ(total, c.total) << c.due << " " << c.value;
    }
}

// The value and the counts are taken from the card rows named by the ids, not from the request's
// own claims. Two cards at 500 make 1000, whatever the 9999 and the 5 cards in the request say.
TEST_F(ClientsProviderReturns, AScannedReturnBooksTheCardsOwnValue)
{
    saveShop(QStringLiteral("S1"));
    save({sale(QStringLiteral("s"), QStringLiteral("S1"), at(2026, 6, 1), 300, 0)});
    const std::vector<std::int64_t> ids = heldCards(QStringLiteral("C"), 2, QStringLiteral("Card 500"), 500);
    // The unpaid sale leaves 300 due, so of a value of 1000 the shop gets 700 back.
    EXPECT_EQ(registry().previewReturnAmounts(QStringLiteral("S1"), 1000), std::make_pair(-700.0, -1000.0));
    // The finance holder is attached before the return because it has to announce a change too:
    // money handed back alters its figures.
    registry().setFinancialProvider(&provider());
    QSignalSpy financeChanged(&provider(), &FinancialProvider::changed);
    LogCapture log;

    // A synced request that claims far more than its cards are worth.
    sync(registry().processReturnCards({.cardBreakdown = {{QStringLiteral("Card 500"), 5}},
                                        .includeAmounts = true,
                                        .shopId = QStringLiteral("S1"),
                                        .shopName = QStringLiteral("Shop S1"),
                                        .totalRefundValue = 9999,
                                        .voucherIds = ids}));
    // The breakdown claimed 5 cards but -2 is booked, one for each id. The counts are negative so
    // that they cancel sold cards in the shop's figures.
    EXPECT_EQ(returnRows(), QStringList{"S1|sale|-1000.0|-700.0|"
                                        R"({"cardCounts":{"500":-2},"proposedTotalAmount":null,"proposedAmountReceived":null,)"
                                        R"("adjustmentStatus":"none","kivCounts":{"Card 500":-2}})"});
    EXPECT_EQ(cardsOf(QStringLiteral("C")), (QStringList{"0|null", "0|null"}));
    EXPECT_GE(financeChanged.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("the request named 9999")));
    // The return reaches the holder's ledger through the watch, so the due may be read only after
    // both entries are there. It comes to 300 - 1000 + 700 = 0.
    ASSERT_TRUE(waitUntil([&] { return registry().transactions()->size() == 2; }));
    EXPECT_EQ(registry().shopDue(QStringLiteral("S1")), 0);
}

// A return is all or nothing: as soon as fewer cards can be restored than were named, the whole
// transaction is undone.
TEST_F(ClientsProviderReturns, ACardNoLongerHeldRollsTheReturnBack)
{
    saveShop(QStringLiteral("S1"));
    std::vector<std::int64_t> ids = heldCards(QStringLiteral("C"), 2, QStringLiteral("Gold"), 100);
    // The third card belongs to S2, so a return in the name of S1 can restore 2 of the 3.
    ids.push_back(heldCards(QStringLiteral("D"), 1, QStringLiteral("Gold"), 100, QStringLiteral("S2")).front());
    registry();
    const auto before = everything();
    // The exception is caught by hand because its text is compared as well; reaching the line
    // after the call means that nothing was thrown.
    try {
        sync(registry().processReturnCards({.cardBreakdown = {{QStringLiteral("Gold"), 3}},
                                            .includeAmounts = true,
                                            .shopId = QStringLiteral("S1"),
                                            .shopName = QStringLiteral("Shop S1"),
                                            .totalRefundValue = 300,
                                            .voucherIds = ids}));
        ADD_FAILURE() << "the return was recorded";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Voucher return mismatch: expected 3, restored 2. Some cards are "
                                                              "no longer held by this shop - return rolled back."));
    }
    // The two cards that did belong to S1 must be held again as well, with no entry and no log
    // line left behind.
    EXPECT_EQ(everything(), before);
}

// cardCounts is keyed by the number found in the type's name, kivCounts by the name itself. The
// two paths differ for a name without a number: the scanned return files Gold under 0, while the
// manual one leaves it out.
TEST_F(ClientsProviderReturns, FaceValueKeysOfScannedAndManualReturns)
{
    saveShop(QStringLiteral("S1"));
    std::vector<std::int64_t> ids = heldCards(QStringLiteral("G"), 4, QStringLiteral("Gold"), 0);
    for (std::int64_t id : heldCards(QStringLiteral("A"), 1, QStringLiteral("Card 500"), 0))
        ids.push_back(id);
    for (std::int64_t id : heldCards(QStringLiteral("B"), 2, QStringLiteral("500 Silver"), 0))
        ids.push_back(id);
    // A second set of the same types for the manual return, since the scanned one uses up the
    // first.
    heldCards(QStringLiteral("H"), 4, QStringLiteral("Gold"), 0);
    heldCards(QStringLiteral("J"), 1, QStringLiteral("Card 500"), 0);
    heldCards(QStringLiteral("K"), 2, QStringLiteral("500 Silver"), 0);

    // No amounts are asked for here, so both entries are booked with 0.0 and differ in their
    // counts alone.
    sync(registry().processReturnCards({.cardBreakdown = {{QStringLiteral("Gold"), 4}, {QStringLiteral("Card 500"), 1},
                                                          {QStringLiteral("500 Silver"), 2}},
                                        .shopId = QStringLiteral("S1"),
                                        .voucherIds = ids}));
    EXPECT_EQ(sync(registry().processManualReturnCards({.cardBreakdown = {{QStringLiteral("Gold"), 4},
                                                                          {QStringLiteral("Card 500"), 1},
                                                                          {QStringLiteral("500 Silver"), 2}},
                                                        .shopId = QStringLiteral("S1")})),
              std::nullopt);
    const QString kiv = R"("kivCounts":{"Gold":-4,"Card 500":-1,"500 Silver":-2}})";
    const QString rest = R"("proposedTotalAmount":null,"proposedAmountReceived":null,"adjustmentStatus":"none",)";
    // "Card 500" and "500 Silver" share the key 500, so their 1 and 2 cards add up to -3.
    EXPECT_EQ(returnRows(),
              (QStringList{R"(S1|sale|0.0|0.0|{"cardCounts":{"0":-4,"500":-3},)" + rest + kiv,
                           R"(S1|sale|0.0|0.0|{"cardCounts":{"500":-3},)" + rest + kiv}));
    // All 14 cards are back: 7 named by their ids and 7 picked by type.
    EXPECT_EQ(countRows(db(), QStringLiteral("vouchers"), QStringLiteral("status = 1")), 0);
}

// A manual return answers with a message instead of throwing, and it checks the whole breakdown
// before it touches a card.
TEST_F(ClientsProviderReturns, AManualReturnIsRefusedBeforeAnythingIsWritten)
{
    saveShop(QStringLiteral("S1"));
    heldCards(QStringLiteral("A"), 3, QStringLiteral("Card 1000"), 1000);
    heldCards(QStringLiteral("B"), 3, QStringLiteral("Gold"), 0);
    useTemplates({{QStringLiteral("Card 1000"), 1000.0}});
    const auto before = everything();
    struct Case {
        CardBreakdown breakdown;
        QString expected;
    };
    // In the first case the Card 1000 line could be met, but Gold asks for 5 of 3, so neither is
    // carried out. Counts of zero or less are ignored, and a request with nothing left is treated
    // like an empty one.
    for (const Case& c : std::vector<Case>{
             {{{QStringLiteral("Card 1000"), 1}, {QStringLiteral("Gold"), 5}},
              R"(Shop holds only 3 of 5 "Gold" card(s) in live inventory.)"},
             {{{QStringLiteral("Card 1000"), 0}, {QStringLiteral("Gold"), -2}}, ClientsProvider::kNoCardsToReturn},
             {{}, ClientsProvider::kNoCardsToReturn}}) {
        EXPECT_EQ(sync(registry().processManualReturnCards(
                      {.cardBreakdown = c.breakdown, .includeAmounts = true, .shopId = QStringLiteral("S1")})),
                  std::optional<QString>(c.expected));
    }
    EXPECT_EQ(everything(), before);
}

// Unlike a scanned return, a manual one is valued by the templates and not by the cards' own
// prices.
TEST_F(ClientsProviderReturns, AManualReturnIsWorthItsTemplatePrices)
{
    saveShop(QStringLiteral("S1"));
    heldCards(QStringLiteral("A"), 3, QStringLiteral("Card 1000"), 1000);
    heldCards(QStringLiteral("B"), 3, QStringLiteral("Gold"), 700);
    useTemplates({{QStringLiteral("Card 1000"), 1000.0}, {QStringLiteral("Gold"), std::nullopt}});
    // 2 × 1000 for Card 1000 and 3 × 0 for Gold, whose template has no price although its cards
    // carry 700. The shop owes nothing, so the full 2000 counts as handed back.
    EXPECT_EQ(sync(registry().processManualReturnCards({.cardBreakdown = {{QStringLiteral("Card 1000"), 2}, {QStringLiteral("Gold"), 3}},
                                                        .includeAmounts = true,
                                                        .shopId = QStringLiteral("S1"),
                                                        .shopName = QStringLiteral("Shop S1")})),
              std::nullopt);
    // Checked with ASSERT because front() on an empty list is undefined.
    ASSERT_EQ(returnRows().size(), 1);
    EXPECT_TRUE(returnRows().front().startsWith(QStringLiteral("S1|sale|-2000.0|-2000.0|")));
    // The lowest sequence numbers go first.
    EXPECT_EQ(cardsOf(QStringLiteral("A")), (QStringList{"0|null", "0|null", "1|S1"}));
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT id FROM shop_transactions_table")).front().left(11),
              QStringLiteral("RTN_MANUAL_"));
}

// Approving the same request twice must book one return. Both kinds are tried, as the scanned one
// names its cards while the manual one picks them at the time of booking.
TEST_F(ClientsProviderReturns, AnApprovedReturnIsBookedOncePerRequest)
{
    saveShop(QStringLiteral("S1"));
    heldCards(QStringLiteral("A"), 4, QStringLiteral("Gold"), 100);
    const std::vector<std::int64_t> scanned = heldCards(QStringLiteral("B"), 2, QStringLiteral("Silver"), 50);
    useTemplates({{QStringLiteral("Gold"), 100.0}});
    // The approvals reach the clients holder through these targets; without them the context would
    // carry no holder to book the returns with.
    auto targets = std::make_shared<ApprovalTargets>();
    targets->clients = &registry();
    ApprovalContext context;
    context.targets = targets;
    ApprovalService& approvals = ApprovalService::instance();
    using Json = nlohmann::ordered_json;

    // A delegate asks for both kinds of return; the owner approves each.
    RbacSession::setActiveUser(userWith(QStringLiteral("clerk"), {SystemPermission::canReturnCards}));
    // The action handed to guard does nothing, so whatever is booked later comes from approving
    // the stored request.
    const auto nothing = []() -> QCoro::Task<void> { co_return; };
    sync(approvals.guard(context, QStringLiteral("clients.return_cards_manual"), QStringLiteral("Shop S1 - 2x Gold"),
                         Json{{"shopId", "S1"}, {"shopName", "Shop S1"}, {"cardBreakdown", {{"Gold", 2}}}, {"includeAmounts", true}},
                         SystemPermission::canReturnCards, nothing, QStringLiteral("Return cards (reverse sale)")));
    sync(approvals.guard(context, QStringLiteral("clients.return_cards_scan"), QStringLiteral("Shop S1 - 2 x (100)"),
                         Json{{"shopId", "S1"}, {"shopName", "Shop S1"}, {"voucherIds", scanned},
                              {"cardBreakdown", {{"Silver", 2}}}, {"totalRefundValue", 100.0}, {"includeAmounts", true}},
                         SystemPermission::canReturnCards, nothing, QStringLiteral("Return cards (reverse sale)")));
    ASSERT_EQ(approvals.pendingCount(), 2);
    // The ids are copied first, because approving takes requests off the pending list.
    QStringList ids;
    for (const ApprovalRequest& r : approvals.pending())
        ids << r.id;
    RbacSession::setActiveUser(userWith(SystemRole::kOwnerId));
    for (const QString& id : ids)
        EXPECT_EQ(sync(approvals.approve(context, id)), std::nullopt);
    const QStringList booked = returnRows();
    ASSERT_EQ(booked.size(), 2);

    // Pending again, as after a save that failed and a restart: approving again books nothing.
    Json stored = Json::parse(Preferences::instance().getString(ApprovalService::kPreferenceKey).value().toStdString());
    for (Json& r : stored)
        r["status"] = "pending";
    Preferences::instance().setString(ApprovalService::kPreferenceKey, QString::fromStdString(stored.dump()));
    sync(approvals.reloadFromPrefs());
    ASSERT_EQ(approvals.pendingCount(), 2);
    const auto before = everything();
    // The repeated approval counts as a success, so the request leaves the pending list instead of
    // staying there for good.
    for (const QString& id : ids)
        EXPECT_EQ(sync(approvals.approve(context, id)), std::nullopt);
    EXPECT_EQ(approvals.pendingCount(), 0);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(countRows(db(), QStringLiteral("shop_transactions_table"), QStringLiteral("id LIKE 'RTN_MANUAL_%'")), 1);
    // A second manual booking would have picked the next two Gold cards, and all four would read
    // "0|null".
    EXPECT_EQ(cardsOf(QStringLiteral("A")), (QStringList{"0|null", "0|null", "1|S1", "1|S1"}));
}
