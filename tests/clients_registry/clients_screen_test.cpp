// The shops registry screen offscreen over real holders and watched queries: writes made
// elsewhere reach the figures, pills and panel; the search and zone filter; the stock check
// before the sale dialog; the rights of each action.

#include "clients_screen_fixture.h"

#include "features/clients_registry/widgets/shop_table_delegates.h"
#include "support/test_gate.h"
#include "widgets/unified_top_action_bar.h"

using namespace kiv;
using namespace kiv::test;

using ClientsScreenTest = ClientsScreenFixture;

// Follows one shop through a sale and a return. The sale is 1,500 with 1,000 paid, so 500 is due.
// The return takes 500 off the total and pays 100 back: sold 1,000, collected 900, due 100.
TEST_F(ClientsScreenTest, ASaleAndAReturnWrittenElsewhereShowEverywhere)
{
    saveShop(QStringLiteral("S1"), 0, QStringLiteral("Nour"));
    const std::vector<std::int64_t> cards = addCards(QStringLiteral("T-500"), 5);
    ClientsScreen& s = screen();
    ASSERT_EQ(rowKeys(), QStringList{"S1"});
    EXPECT_EQ(cell(QStringLiteral("S1"), ShopTableModel::liveInventory), QString());
    ASSERT_EQ(s.inventoryPanel()->shownData().size(), 1u);
    EXPECT_EQ(s.inventoryPanel()->shownData()[0].available, 5);
    EXPECT_EQ(s.todaysCollectionsText(), QStringLiteral("0"));

    // Writes through its own object on the same database, past the registry holder, so the screen
    // can learn of the sale only from what the database reports.
    FinanceDatabase finance(db());
    sync(finance.atomicSaleRecord({QStringLiteral("TXN_1"), QStringLiteral("S1"), QStringLiteral("Nour"), 1500, 1000, 0,
                                   at(2026, 6, 15, 9), QStringLiteral("{}"), {cards[0], cards[1], cards[2]}}));
    ASSERT_TRUE(waitUntil([&] { return cell(QStringLiteral("S1"), ShopTableModel::totalSold) == QLatin1String("1,500"); }));
    // The sold total, the shop's holdings and the panel are each waited for separately, since they
    // need not arrive in the same turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return cell(QStringLiteral("S1"), ShopTableModel::liveInventory) == QStringLiteral("T-500 · 3"); }));
    ASSERT_TRUE(waitUntil([&] { return s.inventoryPanel()->shownData()[0].withShop == 3; }));
    // Kept to compare at the end: the same pointer after the return shows that the box was reused
    // and not rebuilt.
    const InventoryBox* card = s.inventoryPanel()->boxes().front();
    EXPECT_EQ(cell(QStringLiteral("S1"), ShopTableModel::collected), QStringLiteral("1,000"));
    EXPECT_EQ(cell(QStringLiteral("S1"), ShopTableModel::dueAmount), QStringLiteral("500"));
    // Three of the five cards went to the shop, which leaves two in stock.
    EXPECT_EQ(s.inventoryPanel()->shownData()[0].available, 2);
    EXPECT_TRUE(waitUntil([&] { return s.todaysCollectionsText() == QLatin1String("1,000"); }));

    // A return of one card, 100 of it paid back in cash.
    sync(finance.atomicReturnRecord({QStringLiteral("RTN_1"), QStringLiteral("S1"), QStringLiteral("Nour"), -500, -100,
                                     at(2026, 6, 15, 10), QStringLiteral("{}"), {cards[0]}}));
    ASSERT_TRUE(waitUntil([&] { return cell(QStringLiteral("S1"), ShopTableModel::liveInventory) == QStringLiteral("T-500 · 2"); }));
    ASSERT_TRUE(waitUntil([&] { return cell(QStringLiteral("S1"), ShopTableModel::totalSold) == QLatin1String("1,000"); }));
    EXPECT_EQ(cell(QStringLiteral("S1"), ShopTableModel::dueAmount), QStringLiteral("100"));
    // The returned card is back in stock, 2 + 1 = 3, while the shop goes from three cards to two.
    EXPECT_TRUE(waitUntil([&] { return s.inventoryPanel()->shownData()[0].available == 3; }));
    EXPECT_EQ(s.todaysCollectionsText(), QStringLiteral("900"));
    // The panel's card was updated in place.
    EXPECT_EQ(s.inventoryPanel()->boxes().front(), card);
}

// Types into the real search field and checks the rows twice, once straight after the keys and
// once when the screen has taken up the text.
TEST_F(ClientsScreenTest, SearchFollowsTheTypingAfter300Ms)
{
    saveShop(QStringLiteral("A"), 0, QStringLiteral("Al Noor"));
    saveShop(QStringLiteral("B"), 0, QStringLiteral("Blue Sky"));
    // This shop has different words in its name, address, owner and phone, so a hit or a miss
    // tells which field the search reads.
    sync(clients().saveShop(Shop({.id = QStringLiteral("C"),
                                  .name = QStringLiteral("City Corner"),
                                  .address = QStringLiteral("Souq Road"),
                                  .location = QStringLiteral("North"),
                                  .ownerName = QStringLiteral("Karim"),
                                  .ownerPhone = QStringLiteral("0777")})));
    ClientsScreen& s = screen();
    ASSERT_TRUE(waitUntil([&] { return rowKeys().size() == 3; }));

    // "KAR" finds C by its owner Karim and "blue" finds B by its name, both whatever the case. The
    // phone and the address are not searched, so "0777" and "Souq" give no rows although C holds
    // them.
    const struct {
        const char* typed;
        QStringList rows;
    } cases[] = {{"KAR", {"C"}}, {"blue", {"B"}}, {"0777", {}}, {"Souq", {}}, {"KIV-", {}}, {"", {"A", "B", "C"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts again from the full list. Without this, the rows kept in `before` could
        // be those of the previous search, and a filter applied too early might go unnoticed.
        s.searchField()->clear();
        ASSERT_TRUE(waitUntil([&] { return rowKeys().size() == 3; }));
        const QStringList before = rowKeys();
        QTest::keyClicks(s.searchField(), QString::fromUtf8(c.typed));
        // Not yet: the list waits for the pause after the last key.
        EXPECT_EQ(rowKeys(), before);
        // The rows are read right after the text changes, with no second wait, so the screen must
        // have filtered them by the time searchText() returns the new text.
        EXPECT_TRUE(waitUntil([&] { return s.searchText() == QString::fromUtf8(c.typed); }));
        EXPECT_EQ(rowKeys(), c.rows);
    }
}

TEST_F(ClientsScreenTest, ZoneFilterAndARemovedZone)
{
    // The zones are written to the preferences behind the holder's back, so it has to reload
    // before the screen can offer them.
    prefs().setStringList(ClientsProvider::kLocationsKey, {QStringLiteral("North"), QStringLiteral("South")});
    sync(registry().reloadFromPrefs());
    for (const auto& [id, zone] : std::vector<std::pair<QString, QString>>{
             {"N", "North"}, {"S", "South"}, {"X", ClientsProvider::kNoLocation}})
        sync(clients().saveShop(Shop({.id = id, .name = QStringLiteral("Shop ") + id, .location = zone})));
    ClientsScreen& s = screen();
    ASSERT_TRUE(waitUntil([&] { return rowKeys().size() == 3; }));
    QComboBox* zone = s.zoneField();
    // "No Location" comes first, then the two saved zones, which puts South at index 2.
    ASSERT_EQ(zone->count(), 3);
    EXPECT_EQ(zone->itemText(0), ClientsProvider::kNoLocation);

    zone->setCurrentIndex(2);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test emits it by hand.
    emit zone->activated(2);
    EXPECT_EQ(rowKeys(), QStringList{"S"});
    // Index 0 lifts the filter. It does not narrow the list to shops without a zone: N and S come
    // back along with X.
    zone->setCurrentIndex(0);
    emit zone->activated(0);
    EXPECT_EQ(rowKeys(), (QStringList{"N", "S", "X"}));  // every zone, none included

    // South is chosen again so that the removal below hits the zone in use.
    zone->setCurrentIndex(2);
    emit zone->activated(2);
    ASSERT_EQ(rowKeys(), QStringList{"S"});
    // The selected zone goes: the field shows "No Location" and the list is whole again.
    sync(registry().removeCustomLocation(QStringLiteral("South")));
    ASSERT_TRUE(waitUntil([&] { return zone->count() == 2; }));
    EXPECT_EQ(zone->currentText(), ClientsProvider::kNoLocation);
    EXPECT_EQ(s.selectedZone(), std::nullopt);
    // Shop S outlives its zone; only the filter is gone.
    EXPECT_EQ(rowKeys(), (QStringList{"N", "S", "X"}));
}

// Holds the stock check open at a gate to click twice during it, then runs it again with nothing
// left to sell.
TEST_F(ClientsScreenTest, TransactChecksStockOnceAtATime)
{
    // T-500 has two templates, at 500 and 550. The sale dialog must get the first one only, hence
    // the single "T-500=500" below.
    useTemplates({{QStringLiteral("T-1000"), 1000}, {QStringLiteral("T-500"), 500}, {QStringLiteral("T-500"), 550},
                  {QStringLiteral("Pool"), 50}});
    addCards(QStringLiteral("T-500"), 2);
    // Of the three types only T-500 can be sold: the T-1000 cards are used (status 2), and the
    // Pool cards have status 0 but are assigned to a shop id.
    addCards(QStringLiteral("T-1000"), 2, 2);
    addCards(QStringLiteral("Pool"), 2, 0, QStringLiteral("SYS_ONLINE_HUB"));
    saveShop(QStringLiteral("S1"));
    TestGate gate;
    int picks = 0;
    // Set before screen(), which passes the picker on when it builds the screen. The gate stops
    // the pick halfway, and `picks` counts how often a check got that far.
    pick = [&](QString type, int count) -> QCoro::Task<std::vector<std::int64_t>> {
        ++picks;
        co_await gate.pass();
        co_return co_await VouchersDatabase(db()).pickVouchersForShop(type, count);
    };
    screen();
    clickTransact(QStringLiteral("S1"));
    clickTransact(QStringLiteral("S1"));
    EXPECT_TRUE(m_screen->isOpening());
    // The first check still waits at the gate, so a second click that started its own check would
    // make this 2.
    EXPECT_EQ(picks, 1);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !m_screen->isOpening(); }));
    ASSERT_EQ(saleCalls.size(), 1u);
    EXPECT_EQ(saleCalls[0].first, QStringLiteral("S1"));
    EXPECT_EQ(saleCalls[0].second, QStringList{"T-500=500"});  // used, pooled and the second T-500 left out
    EXPECT_TRUE(messages.empty());

    // Nothing in stock: the warehouse message, no dialog.
    sync(db().run([](DbSession& s) {
        // The sale hook only records its call, so the two T-500 cards are still in stock here and
        // this update uses them up, along with the Pool cards.
        s.customUpdate(QStringLiteral("UPDATE vouchers SET status = 2 WHERE status = 0"), {}, {QStringLiteral("vouchers")});
    }));
    clickTransact(QStringLiteral("S1"));
    ASSERT_TRUE(waitUntil([&] { return !m_screen->isOpening(); }));
    EXPECT_EQ(saleCalls.size(), 1u);
    EXPECT_EQ(messageTextsOf(messages), QStringList{AppStrings::of(locale).noCardsInWarehouse()});
}

// Destroys the screen while its stock check is suspended, then lets the check finish. With one
// T-500 in stock, a check that carried on would have a card to sell, so the empty call list means
// something.
TEST_F(ClientsScreenTest, ClosedDuringTheStockCheckOpensNothing)
{
    useTemplates({{QStringLiteral("T-500"), 500}});
    addCards(QStringLiteral("T-500"), 1);
    saveShop(QStringLiteral("S1"));
    TestGate gate;
    // Set after the database has answered, so the test waits for the pick itself to end and not
    // merely for the gate to open.
    bool answered = false;
    pick = [&](QString type, int count) -> QCoro::Task<std::vector<std::int64_t>> {
        co_await gate.pass();
        std::vector<std::int64_t> ids = co_await VouchersDatabase(db()).pickVouchersForShop(type, count);
        answered = true;
        co_return ids;
    };
    screen();
    clickTransact(QStringLiteral("S1"));
    m_screen.reset();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // Gives whatever is queued after the answer a chance to run before the checks that nothing
    // happened.
    settle();
    EXPECT_TRUE(saleCalls.empty());
    EXPECT_TRUE(messages.empty());
}

// Swaps the active user under one open screen, so the buttons must follow the change without the
// screen being rebuilt.
TEST_F(ClientsScreenTest, ActionsFollowTheRights)
{
    saveShop(QStringLiteral("S1"));
    useTemplates({{QStringLiteral("T-500"), 500}});
    screen();
    struct Case {
        const char* name;
        PermissionSet rights;
        bool freeCards, addShop, transact;
    };
    // Free cards and Transact go together with canSellCards, and adding a shop needs canAddShops.
    // Settings and reports stay enabled for all three users.
    const Case cases[] = {
        {"seller", {SystemPermission::canViewClients, SystemPermission::canSellCards}, true, false, true},
        {"registrar", {SystemPermission::canViewClients, SystemPermission::canAddShops}, false, true, false},
        {"viewer", {SystemPermission::canViewClients}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rbac->setActiveUser(userWith(QStringLiteral("editor"), c.rights));
        settle();
        EXPECT_TRUE(action("clients_action_settings")->isEnabled());
        EXPECT_TRUE(action("clients_action_reports")->isEnabled());
        EXPECT_EQ(action("clients_action_free_cards")->isEnabled(), c.freeCards);
        EXPECT_EQ(action("clients_action_add_shop")->isEnabled(), c.addShop);
        // Transact is not a widget of its own but part of a table cell, so its state is asked of
        // the delegate, for row 0, the only shop.
        const QModelIndex button = m_screen->model().index(0, ShopTableModel::action);
        EXPECT_EQ(m_screen->transactDelegate()->isActionEnabled(button, QStringLiteral("transact")), c.transact);
    }
    // A disabled action does nothing, an enabled one opens its hook.
    action("clients_action_free_cards")->click();
    // The last case of the loop, the viewer, is still active here, which is why free cards is the
    // disabled action.
    action("clients_action_settings")->click();
    EXPECT_TRUE(freeCardsCalls.empty());
    EXPECT_EQ(settingsCalls, 1);
    // Without canViewClients the open screen still allows free cards: the button looks at the
    // selling right, and the viewing right is not needed for it.
    rbac->setActiveUser(userWith(QStringLiteral("editor"), {SystemPermission::canSellCards}));
    settle();
    action("clients_action_free_cards")->click();
    // One call with one type. The T-500 template is offered although no card of it was added, so
    // this action does not depend on stock as Transact does.
    EXPECT_EQ(freeCardsCalls, std::vector<int>{1});
    EXPECT_TRUE(messages.empty());
}

// Opens narrow and is then widened, so the column order has to change both ways on the same table.
TEST_F(ClientsScreenTest, PhoneFormPutsTheActionBesideTheName)
{
    saveShop(QStringLiteral("S1"));
    ClientsScreen& s = screen({420, 900});
    EXPECT_TRUE(s.isPhoneForm());
    // Only the header's visual order changes. Column 5 is shown second, columns 1 to 4 each move
    // one place on, and 6 stays last; model indexes keep their numbers.
    QHeaderView* header = s.table()->view()->horizontalHeader();
    QList<int> order;
    for (int visual = 0; visual < ShopTableModel::columnCount_; ++visual)
        order << header->logicalIndex(visual);
    EXPECT_EQ(order, (QList<int>{0, 5, 1, 2, 3, 4, 6}));
    m_window->resize(1280, 900);
    settle();
    EXPECT_FALSE(s.isPhoneForm());
    EXPECT_EQ(header->logicalIndex(1), 1);
}
