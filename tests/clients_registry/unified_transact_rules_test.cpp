// The sale dialog's rules without widgets: the checks of a confirmation, a scan applied, the
// entry's metadata, the texts and the invoice's lines.

#include "core/data/local/finance_database.h"
#include "core/locale/app_strings.h"
#include "features/clients_registry/utils/unified_transact_rules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiv;

namespace {

// The card types that the quantity texts are matched to by position: "2", "1", "0" means two Gold,
// one Silver and no Gift. Gift is priced 0 so that cards can be chosen without any revenue.
std::vector<CardInventorySummary> types()
{
    return {{QStringLiteral("Gold"), 1000, 50}, {QStringLiteral("Silver"), 250.5, 50}, {QStringLiteral("Gift"), 0, 50}};
}

// "refused <n>" or "collect|sell <revenue> <amount> <quantities>".
QString planned(const QStringList& texts, const QString& amount)
{
    // plan() gives either a refusal or a plan, and both are flattened into one line of text so
    // that a table of cases can hold them. A collection has no cards, so its text ends in a blank
    // after the amount, as in "collect 0 500 ".
    const auto r = UnifiedTransactRules::plan(types(), texts, amount);
    if (const SaleRefusal* refusal = std::get_if<SaleRefusal>(&r))
        return QStringLiteral("refused %1").arg(int(*refusal));
    const SalePlan& p = std::get<SalePlan>(r);
    return QStringLiteral("%1 %2 %3 %4")
        .arg(p.collectionAlone ? "collect" : "sell")
        .arg(p.expectedRevenue)
        .arg(p.amountCollected)
        .arg(UnifiedTransactRules::cardSummary(p.quantities));
}

// The address can be passed empty to see what the invoice prints in its place.
Shop shop(const QString& address = QStringLiteral("Main St"))
{
    return Shop({.id = QStringLiteral("s1"), .name = QStringLiteral("Al Noor"), .address = address, .location = QStringLiteral("North"),
                 .ownerName = QStringLiteral("Owner"), .ownerPhone = QStringLiteral("0555")});
}

}  // namespace

TEST(UnifiedTransactRules, ChecksOfAConfirmation)
{
    const QString finite = QStringLiteral("refused %1").arg(int(SaleRefusal::notFinite));
    const QString nothing = QStringLiteral("refused %1").arg(int(SaleRefusal::nothingToDo));
    const QString negative = QStringLiteral("refused %1").arg(int(SaleRefusal::negative));
    // The order of the checks can be read from the cases. An amount that is not finite is refused
    // first, even without cards; then comes nothing to do, which -5 without cards still is; only
    // with something to sell is -5 negative. Text that is no plain number counts as 0, so "1,000"
    // and "12abc" collect nothing, while blanks around 2600.25 are ignored. "1e999" is too large
    // for a double and is refused as not finite.
    const struct {
        QStringList texts;
        QString amount, expected;
    } cases[] = {
        {{"0", "0", "0"}, "500", "collect 0 500 "},
        {{"0", "0", "0"}, "0", nothing},
        {{"2", "0", "0"}, "0", "sell 2000 0 2× Gold"},
        {{"2", "0", "0"}, "1,000", "sell 2000 0 2× Gold"},
        {{"2", "0", "0"}, "12abc", "sell 2000 0 2× Gold"},
        {{"2", "2", "0"}, " 2600.25 ", "sell 2501 2600.25 2× Gold | 2× Silver"},
        {{"1", "0", "0"}, "-5", negative},
        {{"0", "0", "0"}, "-5", nothing},
        {{"1", "0", "0"}, "inf", finite},
        {{"0", "0", "0"}, "nan", finite},
        {{"1", "0", "0"}, "1e999", finite},
        {{"1", "0", "0"}, "-Infinity", finite},
        // A card type priced 0 alone sells nothing: an amount makes it a collection.
        {{"0", "0", "3"}, "100", "collect 0 100 "},
        {{"0", "0", "3"}, "0", nothing},
        {{"1", "0", "3"}, "0", "sell 1000 0 1× Gold | 3× Gift"},
        {{"", "x", "0"}, "10", "collect 0 10 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(planned(c.texts, c.amount), c.expected) << c.texts.join(',').toStdString() << " / " << c.amount.toStdString();
}

TEST(UnifiedTransactRules, AScanSetsTheCountsOfItsTypesAndReplacesTheIds)
{
    // Silver appears twice and in between comes Gold, so the cards must be grouped by type;
    // Unknown is no type of the dialog and has to be ignored.
    const std::vector<ScannedCartItem> cart = {{"b", "Silver", 250.5, 7}, {"b", "Gold", 1000, 3}, {"b", "Silver", 250.5, 9},
                                               {"b", "Unknown", 5, 11}};
    const auto applied = UnifiedTransactRules::applyScan(types(), {"4", "0", "2"}, cart);
    // Gold's typed 4 gives way to the 1 scanned, Silver becomes 2, and Gift, which was not
    // scanned, keeps its 2.
    EXPECT_EQ(applied.texts, (QStringList{"1", "2", "2"}));
    // The ids keep the order of the scan, which decides which cards go when fewer are sold than
    // were scanned.
    EXPECT_EQ(applied.scanned.value("Silver"), (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(applied.scanned.value("Gold"), (std::vector<std::int64_t>{3}));
    const auto again = UnifiedTransactRules::applyScan(types(), applied.texts, {{"b", "Gold", 1000, 4}});
    // The second scan holds Gold alone. Silver's count of 2 stays, but its ids are gone, so those
    // two cards would come from stock.
    EXPECT_EQ(again.texts, (QStringList{"1", "2", "2"}));
    EXPECT_FALSE(again.scanned.contains("Silver"));
    // 1 × 1000 + 2 × 250.5 + 2 × 0.
    EXPECT_EQ(UnifiedTransactRules::expectedRevenue(types(), again.texts), 1501.0);
}

TEST(UnifiedTransactRules, TheEntryAndItsTexts)
{
    const QDateTime date(QDate(2026, 6, 15), QTime(12, 0));
    // 2 × 1000 + 250.5 = 2250.5 due and 1000 collected, which leaves the 1250.5 found in the texts
    // and the invoice below.
    const auto sale = std::get<SalePlan>(UnifiedTransactRules::plan(types(), {"2", "1", "0"}, "1000"));
    // Three ids for the three cards of the plan.
    const AtomicSaleArgs args = UnifiedTransactRules::saleRecord(sale, shop(), "T1", date, {5, 6, 7});
    // Two raw strings joined into one. kivCounts names only the types with cards, so Gift is
    // missing, and cardCounts stays empty even for a sale.
    EXPECT_EQ(args.metadata, QStringLiteral(R"({"cardCounts":{},"proposedTotalAmount":null,"proposedAmountReceived":null,)"
                                            R"("adjustmentStatus":"none","kivCounts":{"Gold":2,"Silver":1}})"));
    EXPECT_EQ(args.totalAmount, 2250.5);
    EXPECT_EQ(args.amountReceived, 1000);
    EXPECT_EQ(args.costOfGoodsSold, 0);
    EXPECT_EQ(args.shopName, QStringLiteral("Al Noor"));
    // A collection is recorded through the same call, with no ids and without kivCounts.
    const auto collection = std::get<SalePlan>(UnifiedTransactRules::plan(types(), {"0", "0", "0"}, "500"));
    EXPECT_EQ(UnifiedTransactRules::saleRecord(collection, shop(), "T2", date, {}).metadata,
              QStringLiteral(R"({"cardCounts":{},"proposedTotalAmount":null,"proposedAmountReceived":null,"adjustmentStatus":"none"})"));

    const AppStrings en(QStringLiteral("en"));
    EXPECT_EQ(UnifiedTransactRules::confirmationText(en, "Al Noor", sale),
              QStringLiteral("Sale confirmed for Al Noor\n🎫 2× Gold | 1× Silver\n2,250.5 total  •  1,250.5 Outstanding"));
    // 500 against a total of 0 leaves nothing outstanding, and the card line is empty.
    EXPECT_EQ(UnifiedTransactRules::confirmationText(en, "Al Noor", collection),
              QStringLiteral("Sale confirmed for Al Noor\n🎫 \n0 total  •  Fully paid ✓"));
    // The wording of a delegate's audit entry, with the total grouped by thousands.
    EXPECT_EQ(UnifiedTransactRules::delegatedDetails("Al Noor", sale), QStringLiteral("Sold to \"Al Noor\": 2× Gold | 1× Silver — Total: 2,250.5"));
    EXPECT_EQ(UnifiedTransactRules::insufficientText(en, "Gold", 5, 3),
              QStringLiteral("⚠️ Insufficient cards \"Gold\". Requested: 5, Available: 3."));
    EXPECT_EQ(UnifiedTransactRules::refusalText(en, SaleRefusal::notFinite), QStringLiteral("Amount must be a finite number."));

    // The shop's address is empty here, so the invoice falls back on its location, North. Types
    // without cards get no line.
    const InvoicePayload invoice = UnifiedTransactRules::invoicePayload(sale, types(), shop(QString()), "Mona", date);
    EXPECT_EQ(invoice.items, (std::vector<InvoiceLineItem>{{"Gold", 2, 1000}, {"Silver", 1, 250.5}}));
    EXPECT_EQ(invoice.shopAddress, QStringLiteral("North"));
    EXPECT_EQ(invoice.issuerName, QStringLiteral("Mona"));
    EXPECT_EQ(invoice.outstandingDebt(), 1250.5);
    EXPECT_TRUE(UnifiedTransactRules::invoicePayload(collection, types(), shop(), "Mona", date).items.empty());
}
