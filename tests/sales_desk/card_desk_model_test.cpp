// The sales desk's table model: its columns and roles, and a refresh applied as a diff by card
// id (insert, remove, change, move) under QAbstractItemModelTester, with no reset.

#include "desk_cards.h"

#include "features/cards/models/card_desk_model.h"
#include "support/row_views.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace kiv;
using namespace kiv::test;

TEST(CardDeskModel, ColumnsAndRolesOfBothTabs)
{
    CardDeskModel available(true);
    CardDeskModel history(false);
    const AppStrings en = AppStrings::forCode(QStringLiteral("en"));
    available.setStrings(en);
    history.setStrings(en);
    const std::vector<Voucher> cards = {
        deskCard(QStringLiteral("AB12"), VoucherStatus::available, QStringLiteral("g1"), QStringLiteral("Gold"),
                 QStringLiteral("B-1"), 0),
        deskCard(QStringLiteral("CD34"), VoucherStatus::creditSale, QStringLiteral("g1"), QStringLiteral("Gold"),
                 QStringLiteral("B-1"), 95.5),
    };
    available.setCards(cards);
    history.setCards(cards);
    EXPECT_EQ(available.columnCount(), 6);
    EXPECT_EQ(history.columnCount(), 5);
    EXPECT_EQ(available.headerData(CardDeskModel::actionsColumn, Qt::Horizontal).toString(), en.crdCrColActions());

    auto cell = [&](int row, int column, int role = Qt::DisplayRole) { return available.index(row, column).data(role); };
    EXPECT_EQ(cell(0, CardDeskModel::cardIdColumn).toString(), QStringLiteral("AB12"));
    EXPECT_EQ(cell(0, CardDeskModel::statusColumn).toString(), en.available().toUpper());
    EXPECT_EQ(cell(1, CardDeskModel::statusColumn).toString(), en.creditSaleLabel());
    EXPECT_EQ(cell(1, CardDeskModel::statusColumn, CardDeskModel::StatusRole).toString(),
              voucherStatusName(VoucherStatus::creditSale));
    EXPECT_EQ(cell(1, CardDeskModel::priceColumn).toString(), QStringLiteral("95.50"));
    EXPECT_EQ(cell(1, CardDeskModel::priceColumn, CardDeskModel::SortRole).toDouble(), 95.5);
    // The key is the card's id on every column, not its user name.
    EXPECT_EQ(cell(1, CardDeskModel::priceColumn, CardDeskModel::KeyRole).toString(), QStringLiteral("id_CD34"));
    EXPECT_EQ(available.rowOf(QStringLiteral("id_CD34")), 1);
    EXPECT_EQ(available.card(QStringLiteral("id_CD34"))->username, QStringLiteral("CD34"));
    EXPECT_FALSE(available.card(QStringLiteral("CD34")));

    // Arabic headers and badges arrive as a change of every row, not a reset.
    QSignalSpy resets(&available, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&available, &QAbstractItemModel::dataChanged);
    const AppStrings ar = AppStrings::forCode(QStringLiteral("ar"));
    available.setStrings(ar);
    EXPECT_EQ(cell(1, CardDeskModel::statusColumn).toString(), ar.creditSaleLabel());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(resets.count(), 0);
}

TEST(CardDeskModel, ARefreshIsADiffByCardId)
{
    auto card = [](const char* name, VoucherStatus status, double price = 0) {
        return deskCard(QString::fromLatin1(name), status, QStringLiteral("g1"), QStringLiteral("Gold"),
                        QStringLiteral("B-1"), price);
    };
    CardDeskModel model(true);
    model.setCards({card("A", VoucherStatus::available), card("B", VoucherStatus::available),
                    card("C", VoucherStatus::available), card("D", VoucherStatus::available)});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // B goes, D moves to the front, C is sold, E comes.
    expectDiffedUpdate(
        &model,
        [&] {
            model.setCards({card("D", VoucherStatus::available), card("A", VoucherStatus::available),
                            card("C", VoucherStatus::sold, 95), card("E", VoucherStatus::available)});
        },
        {"id_D", "id_A", "id_C", "id_E"});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(model.rowOf(QStringLiteral("id_E")), 3);
    EXPECT_EQ(model.rowOf(QStringLiteral("id_B")), -1);
    EXPECT_EQ(model.card(QStringLiteral("id_C"))->status, VoucherStatus::sold);

    // The same list again changes nothing; an empty one removes every row.
    changed.clear();
    model.setCards(model.cards());
    EXPECT_EQ(changed.count(), 0);
    expectDiffedUpdate(&model, [&] { model.setCards({}); }, {});
}
