// The sales desk's rules over a small card list: the search text, the tabs under the filters,
// the summary figures, the offered price and the price check.

#include "features/cards/utils/card_sales_desk_rules.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {

// Checks the desk's rule functions on plain values, with no database, model or widget behind them.
// card() makes one Voucher, fixture() returns a fresh list of six on each call, and names()
// reduces a filter result to user names, so a comparison covers order as well as content. The
// search, filter and price tests each walk a table of cases and stream the case's text or name
// into the failure message, since one loop covers many inputs.
Voucher card(const QString& username, VoucherStatus status, const QString& profileId, const QString& batch, double price)
{
    Voucher v;
    v.id = username;
    v.username = username;
    v.status = status;
    v.profileId = profileId;
    v.profileName = profileId.toUpper();
    v.batchName = batch;
    v.price = price;
    return v;
}

// Two cards are available, and sold, promotional, creditSale and activated have one each; the
// filter and summary tests count on this split and on the order. SS03 spells its batch "b-june"
// where the others have "B-June", so a batch query finds both ZZ77 and SS03 only if it ignores
// case.
std::vector<Voucher> fixture()
{
    return {
        card(QStringLiteral("AB12cd"), VoucherStatus::available, QStringLiteral("p1"), QStringLiteral("B-June"), 0),
        card(QStringLiteral("xy%2B9"), VoucherStatus::available, QStringLiteral("p2"), QStringLiteral("B-July"), 0),
        card(QStringLiteral("ZZ77"), VoucherStatus::sold, QStringLiteral("p1"), QStringLiteral("B-June"), 95),
        card(QStringLiteral("QQ01"), VoucherStatus::promotional, QStringLiteral("p2"), QStringLiteral("B-July"), 0),
        card(QStringLiteral("RR02"), VoucherStatus::creditSale, QStringLiteral("p2"), QStringLiteral("B-July"), 200.5),
        card(QStringLiteral("SS03"), VoucherStatus::activated, QStringLiteral("p1"), QStringLiteral("b-june"), 50),
    };
}

QStringList names(const std::vector<Voucher>& cards)
{
    QStringList list;
    for (const Voucher& v : cards)
        list << v.username;
    return list;
}

}  // namespace

TEST(CardSalesDeskRules, SearchTakesTheUserNameOutOfAPastedLoginAddress)
{
    struct Case {
        const char* typed;
        const char* query;
        std::optional<QString> field;
    };
    // The query comes out trimmed and in lower case, while the field text keeps the case found in
    // the address. Escapes are not decoded: "%2B" stays as typed and does not become "+". No field
    // text means that the field is left alone, which holds for plain text, for trimming alone, for
    // "username=" inside a longer word and for "?username=" with nothing after it.
    const Case cases[] = {
        {"http://hot.spot/login?username=AB12cd&password=AB12cd", "ab12cd", QStringLiteral("AB12cd")},
        {"  http://hot.spot/login?dst=x&username=xy%2B9  ", "xy%2b9", QStringLiteral("xy%2B9")},
        {"myusername=AB12cd", "myusername=ab12cd", std::nullopt},
        {"AB12cd", "ab12cd", std::nullopt},
        {"  B-June ", "b-june", std::nullopt},
        {"?username=", "?username=", std::nullopt},
    };
    for (const Case& c : cases) {
        const DeskSearch s = CardSalesDeskRules::search(QString::fromLatin1(c.typed));
        EXPECT_EQ(s.query, QString::fromLatin1(c.query)) << c.typed;
        EXPECT_EQ(s.fieldText, c.field) << c.typed;
    }
    // The rewritten field searches again without a further rewrite.
    EXPECT_EQ(CardSalesDeskRules::search(QStringLiteral("AB12cd")).fieldText, std::nullopt);
}

TEST(CardSalesDeskRules, TabsFiltersAndQuery)
{
    const std::vector<Voucher> cards = fixture();
    struct Case {
        const char* name;
        DeskFilters filters;
        bool available;
        QStringList expected;
    };
    // Each filter lists status, blueprint id and query, and an empty member does not narrow the
    // list. The tab's own rule applies as well, so asking for sold cards on the available tab
    // leaves nothing.
    const Case cases[] = {
        {"available", {}, true, {"AB12cd", "xy%2B9"}},
        {"history keeps the list's order", {}, false, {"ZZ77", "QQ01", "RR02", "SS03"}},
        {"any status empties available", {VoucherStatus::sold, {}, {}}, true, {}},
        {"status on history", {VoucherStatus::creditSale, {}, {}}, false, {"RR02"}},
        {"blueprint", {{}, QStringLiteral("p1"), {}}, false, {"ZZ77", "SS03"}},
        {"query in batch, any case", {{}, {}, QStringLiteral("b-june")}, false, {"ZZ77", "SS03"}},
        {"query in user name", {{}, {}, QStringLiteral("ab12")}, true, {"AB12cd"}},
        {"percent escape kept", {{}, {}, QStringLiteral("xy%2b9")}, true, {"xy%2B9"}},
        {"all together", {VoucherStatus::sold, QStringLiteral("p1"), QStringLiteral("zz")}, false, {"ZZ77"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(CardSalesDeskRules::filter(cards, c.filters, c.available)), c.expected) << c.name;
}

TEST(CardSalesDeskRules, SummaryCountsAllCards)
{
    const DeskSummary s = CardSalesDeskRules::summarize(fixture());
    EXPECT_EQ(s.available, 2);
    EXPECT_EQ(s.sold, 1);
    EXPECT_EQ(s.promotional, 1);
    // Revenue takes in the credit sale and the activated card, 95 + 200.5 + 50 = 345.5, although
    // the sold count above is 1 and covers ZZ77 alone.
    EXPECT_DOUBLE_EQ(s.revenue, 95 + 200.5 + 50);
    const DeskSummary none = CardSalesDeskRules::summarize({});
    EXPECT_EQ(none.available + none.sold + none.promotional, 0);
    EXPECT_EQ(none.revenue, 0);
}

TEST(CardSalesDeskRules, OfferedPriceIsTheBlueprintPriceCutToAWholeNumber)
{
    CardTemplate priced;
    priced.id = QStringLiteral("p1");
    // Cutting 95.9 gives 95 where rounding would give 96, so this value tells the two apart.
    priced.salePrice = 95.9;
    // No sale price is set here, and the offer is then 0, the same as for an id that matches no
    // blueprint or for no id at all.
    CardTemplate free;
    free.id = QStringLiteral("p2");
    const std::vector<CardTemplate> blueprints = {priced, free};
    EXPECT_EQ(CardSalesDeskRules::offeredPrice(blueprints, QStringLiteral("p1")), 95);
    EXPECT_EQ(CardSalesDeskRules::offeredPrice(blueprints, QStringLiteral("p2")), 0);
    EXPECT_EQ(CardSalesDeskRules::offeredPrice(blueprints, QStringLiteral("gone")), 0);
    EXPECT_EQ(CardSalesDeskRules::offeredPrice(blueprints, std::nullopt), 0);
}

TEST(CardSalesDeskRules, SalePriceCheck)
{
    using E = SalePriceError;
    struct Case {
        const char* text;
        std::optional<double> price;
        std::optional<E> error;
    };
    const Case cases[] = {
        {"95", 95, std::nullopt}, {"0", 0, std::nullopt},      {" 200 ", 200, std::nullopt},
        {"95.0", 95, std::nullopt}, {"95.5", std::nullopt, E::decimals}, {"-1", std::nullopt, E::invalid},
        {"abc", std::nullopt, E::invalid}, {"", std::nullopt, E::invalid}, {"nan", std::nullopt, E::invalid},
        {"inf", std::nullopt, E::invalid},
    };
    for (const Case& c : cases) {
        const auto r = CardSalesDeskRules::checkSalePrice(QString::fromLatin1(c.text));
        EXPECT_EQ(r.price, c.price) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
}
