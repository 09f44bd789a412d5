// The value types of the shop registry and the financial centre.

#include "core/domain/finance/expense_type.h"
#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_transaction.h"
#include "core/utils/clock.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {

// Only the id varies. No serial number is passed, so the constructor has to derive one.
Shop shopWithId(std::optional<QString> id)
{
    return Shop({.id = std::move(id), .name = QStringLiteral("N"), .address = {}, .location = QStringLiteral("No Location"),
                 .ownerName = {}, .ownerPhone = {}});
}

}  // namespace

TEST(ShopModels, TheSerialComesFromTheIdOrTheClock)
{
    // The serial takes the first eight characters of the id without hyphens, in capitals, and
    // fills up with zeros on the right: "x-9" gives X9 and six zeros, and an id of hyphens alone
    // gives eight zeros.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("a1b2c3d4-e5f6-4789-a012-3456789abcde"), QStringLiteral("KIV-A1B2C3D4")},
        {QStringLiteral("x-9"), QStringLiteral("KIV-X9000000")},
        {QStringLiteral("--"), QStringLiteral("KIV-00000000")},
    };
    for (const auto& [id, serial] : cases)
        EXPECT_EQ(shopWithId(id).serialNo, serial) << id.toStdString();

    FakeClock clock;
    // Without an id the last eight digits of the clock's microseconds are used: 1712345678901234
    // ends in 78901234.
    clock.setUs(1'712'345'678'901'234);
    setClock(&clock);
    const Shop fresh = shopWithId(std::nullopt);
    // The clock is a local object, so the global pointer to it is taken back as soon as the shop
    // is made.
    setClock(nullptr);
    EXPECT_EQ(fresh.serialNo, QStringLiteral("KIV-78901234"));
    EXPECT_EQ(fresh.id.size(), 36);  // a new UUID
    EXPECT_EQ(fresh.openingBalance, 0.0);
    // A serial that is passed in wins; the id "x" would otherwise have given KIV-X0000000.
    EXPECT_EQ(Shop({.id = QStringLiteral("x"), .name = {}, .address = {}, .location = {}, .ownerName = {},
                    .ownerPhone = {}, .serialNo = QStringLiteral("S-1")})
                  .serialNo,
              QStringLiteral("S-1"));
}

TEST(ShopModels, CopyWithSetsTheAdjustmentFieldsExactly)
{
    Shop pending = shopWithId(QStringLiteral("s1")).copyWith(QStringLiteral("pending"),
                                                            QVariantMap{{QStringLiteral("name"), QStringLiteral("New")}});
    // Leaving out the second argument clears the proposed info instead of keeping it, so a
    // decision drops the proposal by itself. The serial number is carried over.
    const Shop decided = pending.copyWith(QStringLiteral("none"));
    EXPECT_EQ(decided.adjustmentStatus, QStringLiteral("none"));
    EXPECT_FALSE(decided.proposedShopInfo);
    EXPECT_EQ(decided.serialNo, pending.serialNo);

    // Stored and proposed values differ in each pair, such as 1500 against 1000 for the total, so
    // a value copied from the wrong side would show.
    const ShopTransaction proposed({.id = QStringLiteral("t1"),
                                    .shopId = QStringLiteral("s1"),
                                    .cardCounts = {{500, 3}},
                                    .totalAmount = 1500.0,
                                    .amountReceived = 1000.0,
                                    .type = TransactionType::sale,
                                    .proposedCardCounts = CardCounts{{500, 2}},
                                    .proposedTotalAmount = 1000.0,
                                    .proposedAmountReceived = 900.0,
                                    .adjustmentStatus = QStringLiteral("pending"),
                                    .proposedKivCounts = KivCounts{{QStringLiteral("Gold"), 2}},
                                    .kivCounts = KivCounts{{QStringLiteral("Gold"), 3}}});
    // Two rules meet in one copy: ordinary fields that are not named keep their value, while
    // proposed fields that are not named become empty.
    const ShopTransaction rejected = proposed.copyWith({.adjustmentStatus = QStringLiteral("rejected")});
    EXPECT_EQ(rejected.totalAmount, 1500.0);
    EXPECT_EQ(rejected.cardCounts, (CardCounts{{500, 3}}));
    EXPECT_EQ(rejected.kivCounts, proposed.kivCounts);
    EXPECT_FALSE(rejected.proposedCardCounts || rejected.proposedTotalAmount || rejected.proposedAmountReceived ||
                 rejected.proposedKivCounts);
    // Approving does not move proposed values into place. The received amount becomes 900 because
    // it is passed here; the total stays 1500 although 1000 was proposed. The caller must pass
    // each value that is to take effect.
    const ShopTransaction approved =
        proposed.copyWith({.adjustmentStatus = QStringLiteral("approved"), .amountReceived = 900.0});
    EXPECT_EQ(approved.amountReceived, 900.0);
    EXPECT_EQ(approved.totalAmount, 1500.0);
    EXPECT_EQ(approved.date, proposed.date);
}

TEST(ShopModels, StoredNamesOfKindsAndCategories)
{
    // Both spellings of a credit sale are read, but only "creditSale" is written. An unknown or
    // empty name is read as a sale, without an error.
    const std::vector<std::pair<const char*, TransactionType>> kinds{
        {"sale", TransactionType::sale},       {"promotion", TransactionType::promotion},
        {"creditSale", TransactionType::creditSale}, {"credit_sale", TransactionType::creditSale},
        {"refund", TransactionType::sale},     {"", TransactionType::sale}};
    for (const auto& [stored, kind] : kinds)
        EXPECT_EQ(transactionTypeFromStored(QString::fromLatin1(stored)), kind) << stored;
    EXPECT_EQ(transactionTypeName(TransactionType::creditSale), QStringLiteral("creditSale"));

    // Each type must survive being written and read; one missing from either mapping would come
    // back as a different type.
    for (ExpenseType type : kAllExpenseTypes)
        EXPECT_EQ(expenseTypeFromName(expenseTypeName(type)), type);
    EXPECT_EQ(expenseTypeName(ExpenseType::cardProduction), QStringLiteral("cardProduction"));
    // Names are matched with their case: "Rent" is not the stored "rent" and falls back to other.
    EXPECT_EQ(expenseTypeFromName(QStringLiteral("Rent")), ExpenseType::other);
    EXPECT_EQ(expenseTypeToString(ExpenseType::cashWithdrawal), QStringLiteral("ExpenseType.cashWithdrawal"));
}
