// The Live Inventory tab: its start and refresh mark, the figures of each blueprint read from a
// real card holder over a database of cards, the sync tiles and chips, and the threshold.

#include "cards_hub_fixture.h"

#include "core/utils/detach.h"
#include "features/cards/screens/tabs/inventory_sync_tab.h"
#include "features/cards/widgets/inventory_block.h"
#include "features/cards/widgets/section_card.h"
#include "features/cards/widgets/template_tile.h"
#include "local_data/card_store_helpers.h"
#include "providers/settings_provider.h"
#include "core/preview/device_preview.h"
#include "widgets/toast.h"
#include "core/data/local/voucher_inventory.h"
#include "support/test_gate.h"
#include "support/test_environment.h"
#include "core/models/app_settings.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <QToolButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// A reload that finishes when the test opens the gate (or at once while it is open).
struct GatedRefresh {
    // Counts reloads that have begun, whether or not the gate has let them finish.
    int started = 0;
    TestGate door;
    void release() { door.open(); }
    void shut() { door.close(); }
    InventorySyncTab::Refresh function()
    {
        return [this]() -> QCoro::Task<void> {
            ++started;
            co_await door.pass();
        };
    }
};

}  // namespace

// Gives an empty string for a hidden banner, so one comparison covers both its visibility and its
// text.
QString inventoryBannerOf(QWidget* tab)
{
    QWidget* banner = findByKey(tab, QStringLiteral("ci_active_banner"));
    return banner->isVisible() ? findByKey<QLabel>(tab, QStringLiteral("ci_active_text"))->text() : QString();
}

// Runs the tab over a real card holder and database. Tests store their cards first and call open()
// last, because the figures are read from the database there, before the tab is built. The tests
// about starting and refreshing skip open() and build the tab themselves, to pass a reload they
// can count or hold back.
class InventorySyncTabTest : public CardsHubTest {
protected:
    void TearDown() override
    {
        // The tab refers to the settings and the card holder, so it goes first; the card holder is
        // left to the base.
        tab.reset();
        settings.reset();
        CardsHubTest::TearDown();
    }
    // Made on first use and shared from then on, so several tabs in one test work on the same
    // settings. A test that reads the member directly must have come through here before.
    SettingsProvider& settingsHolder()
    {
        if (!settings)
            settings = std::make_unique<SettingsProvider>();
        return *settings;
    }
    // The tab over these blueprints and the cards already stored, figures loaded.
    InventorySyncTab& open(const std::vector<CardTemplate>& templates, QSize size = {1280, 900})
    {
        startVouchers(templates);
        sync(vouchers->refreshInventoryFromDb());
        // The reload passed in does nothing, so the figures on show are those loaded just above.
        tab = std::make_unique<InventorySyncTab>(*vouchers, settingsHolder(), locale, nullptr, [] { return noRefresh(); });
        tab->resize(size);
        tab->show();
        // ASSERT works only in functions that return void, so a tab that never gets ready is
        // reported here without stopping the test.
        EXPECT_TRUE(waitUntil([&] { return tab->isReady(); }));
        settle();
        return *tab;
    }
    static QCoro::Task<void> noRefresh() { co_return; }
    // `n` cards of a profile in one status, "<prefix>1" …
    void cards(const QString& prefix, int n, const QString& profile, int status = 0, bool waiting = false)
    {
        // The prefix is also the batch id, which lets the update below mark exactly this run's
        // cards as waiting for the push.
        addCards(*db, cardRun(prefix, n, {.batchId = prefix, .profileName = profile, .status = status}));
        if (waiting)
            runJob(*db, [prefix](DbSession& s) {
                s.customUpdate(QStringLiteral("UPDATE vouchers SET sync_pending = 1 WHERE batch_id = ?"), {prefix},
                               {QStringLiteral("vouchers")});
            });
    }
    // Gives null for a blueprint that has no block, as happens when its cards are only in the
    // online pool.
    InventoryBlock* block(const QString& id) const
    {
        for (InventoryBlock* b : tab->blocks())
            if (b->stock().cardTemplate.id == id)
                return b;
        return nullptr;
    }
    // The figures go by position: 0 is the total, 1 available, 2 sold, 3 promo or free, and 5 the
    // available share in percent. A position out of range throws.
    static QString figure(const InventoryBlock* b, int index) { return b->figures().at(std::size_t(index)).second; }
    QString text(const char* key) const { return findByKey<QLabel>(tab.get(), QString::fromLatin1(key))->text(); }
    bool shown(const char* key) const { return findByKey(tab.get(), QString::fromLatin1(key))->isVisible(); }

    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<InventorySyncTab> tab;
};

TEST_F(InventorySyncTabTest, ShowsARingForItsFirstFrameThenStartsOneRefresh)
{
    startVouchers({});
    int refreshes = 0;
    tab = std::make_unique<InventorySyncTab>(*vouchers, settingsHolder(), locale, nullptr, [&]() -> QCoro::Task<void> {
        ++refreshes;
        co_return;
    });
    tab->show();
    // No events have run since show(), so the tab is still in its first frame: the ring is up and
    // the reload has not been asked for.
    EXPECT_FALSE(tab->isReady());
    EXPECT_TRUE(findByKey(tab.get(), QStringLiteral("ci_starting"))->isVisible());
    EXPECT_EQ(refreshes, 0);

    ASSERT_TRUE(waitUntil([&] { return tab->isReady(); }));
    settle();
    EXPECT_TRUE(findByKey(tab.get(), QStringLiteral("ci_content"))->isVisible());
    // Checked after settle(), so a second reload queued by the start would be counted as well.
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(tab->isRefreshing());
}

TEST_F(InventorySyncTabTest, TheRefreshMarkLastsUntilTheReloadEndsAndASecondPressWaits)
{
    startVouchers({});
    GatedRefresh gate;
    // Opened in advance so that the reload the tab starts by itself ends at once. Shutting the
    // gate afterwards makes only the pressed reload hang.
    gate.release();
    tab = std::make_unique<InventorySyncTab>(*vouchers, settingsHolder(), locale, nullptr, gate.function());
    tab->show();
    ASSERT_TRUE(waitUntil([&] { return tab->isReady() && gate.started == 1; }));
    gate.shut();

    auto* button = findByKey<QToolButton>(tab.get(), QStringLiteral("ci_refresh"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Refresh from database + live router activations"));
    button->click();
    EXPECT_TRUE(tab->isRefreshing());
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(findByKey(tab.get(), QStringLiteral("ci_refreshing"))->isVisible());
    // Asks again while the first press is still held at the gate, calling the method directly
    // because the button is hidden by now.
    detach(tab->refreshInventory());
    settle();
    // One start came from the tab itself and one from the click.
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
        // Destroyed before any event could run. The settle() that follows would carry out a start
        // left in the queue, so a count of 0 shows that none survived the tab.
        InventorySyncTab closed(*vouchers, settingsHolder(), locale, nullptr, gate.function());
    }
    settle();
    EXPECT_EQ(gate.started, 0);

    tab = std::make_unique<InventorySyncTab>(*vouchers, settingsHolder(), locale, nullptr, gate.function());
    // The gate has not been opened in this test, so the reload has begun and is now waiting inside
    // it.
    ASSERT_TRUE(waitUntil([&] { return gate.started == 1; }));
    detach(tab->refreshInventory());
    // The order matters: the tab goes while its reload is pending, and the gate opens only
    // afterwards, so the reload ends with no tab left to report to.
    tab.reset();
    gate.release();
    settle();
    // There is no value to compare; getting this far without a crash is the result.
    SUCCEED();
}

TEST_F(InventorySyncTabTest, LowStockIsMarkedAtOrBelowTheThreshold)
{
    // Status 0 is a card still available, 1 a sold one and 2 one active on the network. This gives
    // Gold 2 of 10, Silver 3 of 10, Bronze 0 of 4 and Plat 2 of 3 available.
    cards(QStringLiteral("g"), 2, QStringLiteral("Gold"));
    cards(QStringLiteral("gs"), 8, QStringLiteral("Gold"), 1);
    cards(QStringLiteral("s"), 3, QStringLiteral("Silver"));
    cards(QStringLiteral("ss"), 7, QStringLiteral("Silver"), 1);
    cards(QStringLiteral("b"), 4, QStringLiteral("Bronze"), 1);
    cards(QStringLiteral("p"), 2, QStringLiteral("Plat"));
    cards(QStringLiteral("pp"), 1, QStringLiteral("Plat"), 2);
    open({blueprint("t1", "Gold"), blueprint("t2", "Silver"), blueprint("t3", "Bronze"), blueprint("t4", "Plat")});
    // Must hold before going on, because the lines below use the result of block() without a null
    // check.
    ASSERT_EQ(tab->blocks().size(), 4u);

    EXPECT_TRUE(block("t1")->isLowStock());  // 2 of 10 is 20 %, at the threshold
    EXPECT_TRUE(findByKey(block("t1"), QStringLiteral("inventory_block_restock"))->isVisible());
    EXPECT_EQ(figure(block("t1"), 5), QStringLiteral("20.0%"));
    // 3 of 10 is 30 %, above the threshold of 20.
    EXPECT_FALSE(block("t2")->isLowStock());
    EXPECT_FALSE(findByKey(block("t2"), QStringLiteral("inventory_block_restock"))->isVisible());
    EXPECT_TRUE(block("t3")->isLowStock());
    EXPECT_EQ(figure(block("t3"), 5), QStringLiteral("0.0%"));
    // 2 of 3 cards, rounded to one decimal; the active card counts in the total but not as
    // available.
    EXPECT_EQ(figure(block("t4"), 5), QStringLiteral("66.7%"));
    const std::vector<std::pair<QString, QString>> gold = block("t1")->figures();
    EXPECT_EQ(gold.at(0), std::make_pair(QStringLiteral("Total"), QStringLiteral("10")));
    EXPECT_EQ(gold.at(1), std::make_pair(QStringLiteral("Available"), QStringLiteral("2")));
    EXPECT_EQ(gold.at(2), std::make_pair(QStringLiteral("Sold"), QStringLiteral("8")));
    EXPECT_EQ(gold.at(3).first, QStringLiteral("Promo / Free"));
    // The one active card is the Plat card stored with status 2.
    EXPECT_EQ(inventoryBannerOf(tab.get()), QStringLiteral("1 card(s) currently active on the live network"));
    // 10 Gold, 10 Silver, 4 Bronze and 3 Plat make 27.
    EXPECT_EQ(tab->inventorySection()->subtitle(), QStringLiteral("Stock and sync status per blueprint · 27 total cards on file"));

    // A raised threshold, saved, marks Silver too, in place.
    InventoryBlock* silver = block("t2");
    // Exactly Silver's share of 30 %, so this also tests that a share equal to the threshold
    // counts as low.
    tab->setPendingThreshold(30);
    sync(tab->saveThreshold());
    // The same pointer as before the save: the block was updated and not rebuilt, so silver may
    // still be used on the next line.
    EXPECT_EQ(block("t2"), silver);
    EXPECT_TRUE(silver->isLowStock());
}

TEST_F(InventorySyncTabTest, SyncTilesAndChipsFollowThePushState)
{
    // Gold gets 5 synced cards and 3 waiting ones, so that one blueprint shows up in both states.
    cards(QStringLiteral("a"), 5, QStringLiteral("Gold"));
    cards(QStringLiteral("w"), 3, QStringLiteral("Gold"), 0, true);
    cards(QStringLiteral("o"), 1, QStringLiteral("One"));
    addCards(*db, {{.username = QStringLiteral("pool1"), .profileName = QStringLiteral("Pool"),
                    .shopId = QString::fromLatin1(kOnlineHubShopId)}});
    open({blueprint("t1", "Gold"), blueprint("t2", "One"), blueprint("t3", "Pool")});

    const std::vector<TemplateTile*> tiles = tab->tiles();
    // Gold takes two tiles, one for each state, and One and Pool take one each.
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0]->lines(), (QStringList{"Gold", "Data Limit: 0 ", "Validity: 0 Hours", "5 cards on file", "Synced"}));
    // mid(3) skips the name, data limit and validity lines, leaving the count and the state.
    EXPECT_EQ(tiles[1]->lines().mid(3), (QStringList{"3 cards on file", "Not synced"}));
    EXPECT_EQ(tiles[2]->lines().mid(3), (QStringList{"1 cards on file", "Synced"}));
    // Cards only in the online pool: no block, a tile without a count.
    EXPECT_EQ(tiles[3]->lines().mid(3), (QStringList{"Not synced"}));
    EXPECT_EQ(block("t3"), nullptr);
    // The line saying that all is synced stays away while any tile is unsynced; here the second
    // Gold tile and the Pool tile are.
    EXPECT_EQ(tab->syncSection()->subtitle(), QString());

    EXPECT_EQ(block("t1")->syncChipTexts(), (QStringList{"5 cards synced", "3 cards not synced"}));
    // A chip for one card uses the singular.
    EXPECT_EQ(block("t2")->syncChipTexts(), QStringList{"1 card synced"});
}

TEST_F(InventorySyncTabTest, WithoutBlueprintsEverythingIsSyncedAndNothingIsOnFile)
{
    open({});
    EXPECT_TRUE(tab->tiles().empty());
    // With no blueprints there is nothing left to push, so the section reports everything as
    // synced.
    EXPECT_EQ(tab->syncSection()->subtitle(), QStringLiteral("All profiles are synced to the router ✓"));
    EXPECT_TRUE(shown("ci_inventory_empty"));
    EXPECT_EQ(text("ci_inventory_empty"), QStringLiteral("No inventory yet. Generate cards in Section B."));
    EXPECT_TRUE(tab->blocks().empty());
    EXPECT_EQ(inventoryBannerOf(tab.get()), QString());
}

TEST_F(InventorySyncTabTest, TheSliderShowsSaveOnlyWhileTheValueDiffers)
{
    open({blueprint("t1", "Gold")});
    auto* slider = findByKey<QSlider>(tab.get(), QStringLiteral("ci_threshold_slider"));
    // Nothing was stored before, so this is the default threshold.
    EXPECT_EQ(slider->value(), 20);
    EXPECT_EQ(text("ci_threshold_badge"), QStringLiteral("20%"));
    EXPECT_FALSE(shown("ci_threshold_save"));
    slider->setValue(35);
    EXPECT_TRUE(shown("ci_threshold_save"));
    EXPECT_EQ(text("ci_threshold_text"), QStringLiteral("Threshold set to 35% — tap Save to apply"));
    EXPECT_EQ(text("ci_threshold_badge"), QStringLiteral("35%"));
    // Going back to the saved value withdraws the pending choice: the button disappears and the
    // plain caption returns.
    slider->setValue(20);
    EXPECT_FALSE(shown("ci_threshold_save"));
    EXPECT_EQ(text("ci_threshold_text"), QStringLiteral("Low Stock Alert Threshold"));

    slider->setValue(35);
    findByKey<QPushButton>(tab.get(), QStringLiteral("ci_threshold_save"))->click();
    // The click only starts the save, so the test waits for its message before it looks at the
    // result.
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.back().text, QStringLiteral("✓ Alert threshold saved"));
    EXPECT_EQ(settings->settings().lowStockPercent, 35);
    // The value has to reach the preference store as well as the settings in memory, or it would
    // be lost at the next start.
    EXPECT_EQ(Preferences::instance().getInt(AppSettings::kLowStockPercentKey), 35);
    // A finished save leaves no pending choice, and that hides the button again.
    EXPECT_FALSE(tab->pendingThreshold());
    EXPECT_FALSE(shown("ci_threshold_save"));
}

TEST_F(InventorySyncTabTest, AFailedSaveIsShownInRedAndKeepsTheChoice)
{
    open({blueprint("t1", "Gold")});
    // A store whose writes fail: its folder is a regular file.
    const QString blocker = PerTestEnvironment::home() + QStringLiteral("/not-a-folder");
    // Creates an empty regular file. The store's path below runs through it as if it were a
    // folder, so writing there cannot succeed.
    QFile(blocker).open(QIODevice::WriteOnly);
    // Swapped only after open(), so the tab starts normally with 20 and just the save meets the
    // broken store.
    Preferences::resetInstance(blocker + QStringLiteral("/preferences.json"));

    tab->setPendingThreshold(40);
    // The failure does not come out of the call as an exception; it is turned into the message
    // checked below.
    sync(tab->saveThreshold());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Save failed: "))) << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].colour, Toast::errorColor());
    // The choice of 40 stays pending and the button stays visible, so the user can try again,
    // while the threshold in force is still 20.
    EXPECT_EQ(tab->pendingThreshold(), 40);
    EXPECT_EQ(settings->settings().lowStockPercent, 20);
    EXPECT_TRUE(shown("ci_threshold_save"));
}

TEST_F(InventorySyncTabTest, ThePhoneLayoutDropsTheSyncSectionAndBoxesTheFigures)
{
    cards(QStringLiteral("g"), 4, QStringLiteral("Gold"));
    // Has to come before open(), which builds the tab that is to take the phone layout.
    DevicePreview::configure({QStringLiteral("--device=phone")});
    open({blueprint("t1", "Gold")}, {412, 915});
    EXPECT_TRUE(tab->isPhoneLayout());
    EXPECT_FALSE(tab->syncSection()->isVisible());
    EXPECT_EQ(tab->inventorySection()->subtitle(), QString());
    // Stops here if the block is missing, since the next line indexes into the list.
    ASSERT_EQ(tab->blocks().size(), 1u);
    EXPECT_TRUE(tab->blocks()[0]->figuresBoxed());
    DevicePreview::resetForTests();
}
