// What the returns tab files and shows for a return, without a screen: payloads and descriptions
// as stored with a request, and the manual entry's figures.

#include "features/clients_registry/utils/card_return_request.h"

#include <gtest/gtest.h>

using namespace kiv;

// The payloads are compared as dumped text, so key order and number format count as much as the
// values: renaming or reordering a field fails here.
TEST(ReturnCardsTabRules, PayloadsAndDescriptionsByteForByte)
{
    const ScannedCardReturn scan{.cardBreakdown = {{QStringLiteral("Gold"), 2}, {QStringLiteral("Basic"), 1}},
                                 .includeAmounts = true,
                                 .shopId = QStringLiteral("S1"),
                                 .shopName = QStringLiteral("North"),
                                 .totalRefundValue = 1500,
                                 .voucherIds = {12, 7, 30}};
    // The ids keep the order they were given, 12, 7, 30, and Gold stays before Basic, so nothing
    // is sorted. The refund is a double and is therefore written as 1500.0.
    EXPECT_EQ(scanReturnPayload(scan).dump(),
              R"({"shopId":"S1","shopName":"North","voucherIds":[12,7,30],"cardBreakdown":{"Gold":2,"Basic":1},)"
              R"("totalRefundValue":1500.0,"includeAmounts":true})");
    EXPECT_EQ(scanReturnDescription(QStringLiteral("North"), 12, 6000), QStringLiteral("North - 12 x (6000)"));
    // The amount is rounded to whole units for the text, 249.5 to 250.
    EXPECT_EQ(scanReturnDescription(QStringLiteral("North"), 1, 249.5), QStringLiteral("North - 1 x (250)"));

    const ManualCardReturn manual{.cardBreakdown = {{QStringLiteral("Basic"), 5}, {QStringLiteral("Gold"), 2}},
                                  .includeAmounts = false,
                                  .shopId = QStringLiteral("S1"),
                                  .shopName = QStringLiteral("North")};
    // A manual return names no single cards, so its payload has neither voucherIds nor
    // totalRefundValue.
    EXPECT_EQ(manualReturnPayload(manual).dump(),
              R"({"shopId":"S1","shopName":"North","cardBreakdown":{"Basic":5,"Gold":2},"includeAmounts":false})");
    EXPECT_EQ(manualReturnDescription(QStringLiteral("North"), manual.cardBreakdown), QStringLiteral("North - 5x Basic, 2x Gold"));

    // Counts equal types together and lists them by first appearance: Gold twice, then Basic once.
    EXPECT_EQ(breakdownOf({QStringLiteral("Gold"), QStringLiteral("Basic"), QStringLiteral("Gold")}),
              (CardBreakdown{{QStringLiteral("Gold"), 2}, {QStringLiteral("Basic"), 1}}));
}

TEST(ReturnCardsTabRules, ManualFiguresFollowTheFields)
{
    const std::map<QString, std::int64_t> inventory{{QStringLiteral("Basic"), 3}, {QStringLiteral("Gold"), 4}};
    // Every type but Gold costs 100, including Silver, which the inventory lacks.
    const auto price = [](const QString& type) { return type == QStringLiteral("Gold") ? 500.0 : 100.0; };
    struct Case {
        std::vector<std::pair<QString, QString>> fields;
        std::int64_t count;
        double value;
        bool over;
        bool canConfirm;
    };
    // Quantities over the limit still count and are priced: 4 x 100 + 1 x 500 = 900 for 5 cards,
    // but confirming is blocked. Unreadable or empty fields count as 0, and a total of 0 blocks
    // confirming too, although nothing is over.
    for (const Case& c : std::vector<Case>{
             {{{QStringLiteral("Basic"), QStringLiteral("2")}, {QStringLiteral("Gold"), QStringLiteral("1")}}, 3, 700, false, true},
             {{{QStringLiteral("Basic"), QStringLiteral("4")}, {QStringLiteral("Gold"), QStringLiteral("1")}}, 5, 900, true, false},
             {{{QStringLiteral("Basic"), QStringLiteral("ab")}, {QStringLiteral("Gold"), QString()}}, 0, 0, false, false},
             // A type the shop no longer holds counts as 0 held.
             {{{QStringLiteral("Silver"), QStringLiteral("1")}}, 1, 100, true, false},
         }) {
        const ManualReturnFigures f = manualReturnFigures(c.fields, inventory, price);
        EXPECT_EQ(f.count, c.count);
        EXPECT_EQ(f.value, c.value);
        EXPECT_EQ(f.over, c.over);
        EXPECT_EQ(f.canConfirm(), c.canConfirm);
    }
    // A quantity of 0 is left out of the breakdown, so a stored request never lists a type with no
    // cards to return.
    const ManualReturnFigures f = manualReturnFigures(
        {{QStringLiteral("Gold"), QStringLiteral("2")}, {QStringLiteral("Basic"), QStringLiteral("0")}}, inventory, price);
    EXPECT_EQ(f.breakdown, (CardBreakdown{{QStringLiteral("Gold"), 2}}));
}
