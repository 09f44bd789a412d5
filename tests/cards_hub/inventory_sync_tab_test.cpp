// The Live Inventory tab's start and its refresh mark.

#include "cards_hub_fixture.h"

#include "core/utils/detach.h"
#include "features/system_management/screens/tabs/inventory_sync_tab.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QToolButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// A reload that finishes when the test opens the gate (or at once while it is open).
struct GatedRefresh {
    int started = 0;
    bool open = false;
    QTimer gate;
    void release()
    {
        open = true;
        gate.start(0);
    }
    InventorySyncTab::Refresh function()
    {
        return [this]() -> QCoro::Task<void> {
            ++started;
            if (!open)
                co_await qCoro(&gate, &QTimer::timeout);
        };
    }
};

}  // namespace

class InventorySyncTabTest : public CardsHubTest {};

TEST_F(InventorySyncTabTest, ShowsARingForItsFirstFrameThenStartsOneRefresh)
{
    startVouchers({});
    int refreshes = 0;
    auto tab = std::make_unique<InventorySyncTab>(*vouchers, locale, nullptr, [&]() -> QCoro::Task<void> {
        ++refreshes;
        co_return;
    });
    tab->show();
    EXPECT_FALSE(tab->isReady());
    EXPECT_TRUE(findByKey(tab.get(), QStringLiteral("ci_starting"))->isVisible());
    EXPECT_EQ(refreshes, 0);

    ASSERT_TRUE(waitUntil([&] { return tab->isReady(); }));
    settle();
    EXPECT_TRUE(findByKey(tab.get(), QStringLiteral("ci_content"))->isVisible());
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(tab->isRefreshing());
}

TEST_F(InventorySyncTabTest, TheRefreshMarkLastsUntilTheReloadEndsAndASecondPressWaits)
{
    startVouchers({});
    GatedRefresh gate;
    gate.release();
    auto tab = std::make_unique<InventorySyncTab>(*vouchers, locale, nullptr, gate.function());
    tab->show();
    ASSERT_TRUE(waitUntil([&] { return tab->isReady() && gate.started == 1; }));
    gate.open = false;

    auto* button = findByKey<QToolButton>(tab.get(), QStringLiteral("ci_refresh"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Refresh from database + live router activations"));
    button->click();
    EXPECT_TRUE(tab->isRefreshing());
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(findByKey(tab.get(), QStringLiteral("ci_refreshing"))->isVisible());
    detach(tab->refreshInventory());
    settle();
    EXPECT_EQ(gate.started, 2);  // the second press did nothing

    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !tab->isRefreshing(); }));
    EXPECT_TRUE(button->isVisible());
}

TEST_F(InventorySyncTabTest, AClosedTabStartsNothingAndIgnoresALateEnd)
{
    startVouchers({});
    GatedRefresh gate;
    {
        InventorySyncTab tab(*vouchers, locale, nullptr, gate.function());
    }
    settle();
    EXPECT_EQ(gate.started, 0);

    auto tab = std::make_unique<InventorySyncTab>(*vouchers, locale, nullptr, gate.function());
    ASSERT_TRUE(waitUntil([&] { return gate.started == 1; }));
    detach(tab->refreshInventory());
    tab.reset();
    gate.release();
    settle();
    SUCCEED();
}
