// The sales desk holder over the real card holder and shop ledger: a sale without money only
// marks the card, two sales in one frozen millisecond stay two ledger rows, an amount that is not
// a number changes nothing but a log line, and a give-away marks the card promotional.

#include "local_data/card_store_helpers.h"

#include "core/data/local/tables/shops_table.h"
#include "core/repositories/local_data_repository.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"
#include "features/cards/data/voucher_provider.h"
#include "providers/inventory_controller.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace kiv;
using namespace kiv::test;

TEST(InventoryController, SalesGiveAwaysAndAmountsThatAreNotNumbers)
{
    auto db = std::make_shared<AppDatabase>(dbFolder());
    addCards(*db, cardRun(QStringLiteral("c"), 5));
    // The ledger's rows need their shop: the walk-in sales' own.
    runJob(*db, [](DbSession& s) { s.insert(ShopsCompanion::insert(QStringLiteral("DIRECT_SALE"), QStringLiteral("Walk-in"))); });
    VoucherProvider vouchers(std::make_shared<LocalDataRepository>(db));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vouchers.startupFinished(); }, 10000));
    FakeClock frozen;
    setClock(&frozen);
    ClockIdSource::instance().reset();

    InventoryController inventory(&vouchers, std::make_shared<SqlClientsRepository>(db));
    QSignalSpy changed(&inventory, &InventoryController::changed);
    const auto status = [&](const char* name) {
        return rowTexts(*db, QStringLiteral("SELECT status FROM vouchers WHERE username = ?"), {QString::fromLatin1(name)}).value(0);
    };
    const auto sales = [&] {
        return rowTexts(*db, QStringLiteral("SELECT id, shop_id, total_amount, amount_received FROM shop_transactions_table ORDER BY id"));
    };

    inventory.sellCard(QStringLiteral("c1"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status("c1") == QStringLiteral("1"); }, 5000));
    EXPECT_TRUE(sales().isEmpty());

    inventory.sellCard(QStringLiteral("c2"), 5);
    inventory.sellCard(QStringLiteral("c3"), 7.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sales().size() == 2; }, 5000)) << sales().join(QLatin1Char(' ')).toStdString();
    const QString ms = QString::number(frozen.nowMs());
    const QString next = QString::number(frozen.nowMs() + 1);
    EXPECT_EQ(sales(), (QStringList{QStringLiteral("TXN_%1|DIRECT_SALE|5.0|5.0").arg(ms),
                                    QStringLiteral("TXN_%1|DIRECT_SALE|7.5|7.5").arg(next)}));

    LogCapture log;
    inventory.sellCard(QStringLiteral("c4"), std::numeric_limits<double>::quiet_NaN());
    inventory.sellCard(QStringLiteral("c4"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(log.lines().filter(QStringLiteral("sellCard refused")).size(), 2) << log.lines().join(QLatin1Char('\n')).toStdString();
    inventory.distributePromotionalCard(QStringLiteral("c5"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status("c5") == QStringLiteral("4"); }, 5000));
    EXPECT_EQ(status("c4"), QStringLiteral("0"));
    EXPECT_EQ(sales().size(), 2);
    EXPECT_EQ(changed.count(), 4) << "three sales and the give-away";
    EXPECT_TRUE(inventory.clientsRegistryInventory().empty());
    setClock(nullptr);
}
