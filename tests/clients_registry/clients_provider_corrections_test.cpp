// Zones and shop-details proposals in the preference file, and corrections of ledger entries.

#include "clients_fixture.h"

#include <QFile>

using namespace kiv;
using namespace kiv::test;
using Json = nlohmann::ordered_json;

using ClientsProviderZones = ClientsFixture;
using ClientsProviderShopInfo = ClientsFixture;
using ClientsProviderCorrections = ClientsFixture;

TEST_F(ClientsProviderZones, AddingKeepsFiveDistinctZones)
{
    // The call to registry() creates the holder and takes in its first deliveries before the spy
    // is attached, so the count starts at 0.
    QSignalSpy changed(&registry(), &ClientsProvider::changed);
    // Of eight inputs, two are blank and one repeats North, so five are kept and five notices
    // sent. South is stored without its outer blanks.
    for (const char* zone : {"North", "  South ", "", "   ", "North", "East", "West", "Centre"})
        registry().addCustomLocation(QString::fromUtf8(zone));
    EXPECT_EQ(changed.count(), 5);
    // Five is the limit: the sixth zone is ignored without an exception or a notice.
    registry().addCustomLocation(QStringLiteral("Harbour"));
    EXPECT_EQ(changed.count(), 5);
    // "No Location" heads the list offered to the user but is not one of the five and is not
    // stored, as the next check shows.
    EXPECT_EQ(registry().availableLocations(),
              (QStringList{"No Location", "North", "South", "East", "West", "Centre"}));
    // A new Preferences object reads the file itself, so this proves the zones reached the disk
    // and not just the holder's memory.
    EXPECT_EQ(Preferences(prefsPath()).getStringList(ClientsProvider::kLocationsKey),
              (QStringList{"North", "South", "East", "West", "Centre"}));
}

TEST_F(ClientsProviderZones, RemovalAlwaysStoresAndNotifiesClearingOnlyWhenThereAreZones)
{
    registry().addCustomLocation(QStringLiteral("North"));
    registry().addCustomLocation(QStringLiteral("South"));
    QSignalSpy changed(&registry(), &ClientsProvider::changed);
    // Removing an unknown zone still stores and notifies, so a caller cannot take the notice as a
    // sign that something was removed.
    sync(registry().removeCustomLocation(QStringLiteral("Nowhere")));
    EXPECT_EQ(changed.count(), 1);
    sync(registry().removeCustomLocation(QStringLiteral("North")));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(prefs().getStringList(ClientsProvider::kLocationsKey), QStringList{"South"});

    // Clearing only empties the holder's memory. It notifies when there was something to clear, so
    // the second call stays silent.
    registry().clearCustomLocations();
    EXPECT_EQ(changed.count(), 3);
    registry().clearCustomLocations();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(registry().customLocations().isEmpty());
    // The reset that clears them removes the preference itself.
    EXPECT_EQ(prefs().getStringList(ClientsProvider::kLocationsKey), QStringList{"South"});
}

TEST_F(ClientsProviderZones, AStoreThatCannotBeWrittenKeepsTheZones)
{
    registry().addCustomLocation(QStringLiteral("North"));
    // The preference file's folder is a file.
    QFile blocker(PerTestEnvironment::home() + QStringLiteral("/blocked"));
    // A plain file stands where the path needs a folder, so no preference file can be created
    // below it, whatever rights the test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences broken(blocker.fileName() + QStringLiteral("/preferences.json"));
    // A second holder on the same repository but with the broken store, so the fixture's own
    // holder and its file are not touched.
    ClientsProvider other(getIt().getShared<IClientsRepository>(), &broken);
    QSignalSpy changed(&other, &ClientsProvider::changed);
    // The write error reaches the caller, and the zone is not left in memory: the list and the
    // store must not drift apart. The same holds for a removal that cannot be stored.
    EXPECT_ANY_THROW(other.addCustomLocation(QStringLiteral("South")));
    EXPECT_ANY_THROW(sync(other.removeCustomLocation(QStringLiteral("South"))));
    EXPECT_TRUE(other.customLocations().isEmpty());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ClientsProviderShopInfo, ProposalsMirrorOntoShopsInFilingOrder)
{
    // S2 is saved and later filed before S1, so that filing order and alphabetical order differ.
    saveShop(QStringLiteral("S2"));
    saveShop(QStringLiteral("S1"));
    registry();
    // A proposal for an unknown shop is answered with a message and not stored; nullopt means it
    // was accepted.
    EXPECT_EQ(sync(registry().submitShopInfoAdjustment(Json{{"name", "X"}}, QStringLiteral("S9"))),
              std::optional<QString>(ClientsProvider::kShopNotFound));
    // ordered_json keeps members in the order written, which the comparison with the stored text
    // depends on. The empty ownerName is kept in the proposal too.
    const Json second{{"name", "Two"}, {"address", "Rd 2"}, {"ownerName", ""}, {"ownerPhone", "1"}, {"location", "North"}};
    EXPECT_EQ(sync(registry().submitShopInfoAdjustment(second, QStringLiteral("S2"))), std::nullopt);
    EXPECT_EQ(sync(registry().submitShopInfoAdjustment(Json{{"name", "One"}}, QStringLiteral("S1"))), std::nullopt);
    // S2 stands before S1 because it was filed first; the store is not sorted by shop id.
    EXPECT_EQ(prefs().getString(ClientsProvider::kPendingShopAdjKey),
              QStringLiteral(R"({"S2":{"name":"Two","address":"Rd 2","ownerName":"","ownerPhone":"1","location":"North"},)"
                             R"("S1":{"name":"One"}})"));
    ASSERT_EQ(registry().pendingShopAdjustments().size(), 2u);
    EXPECT_EQ(findShop(QStringLiteral("S2"))->proposedShopInfo->value(QStringLiteral("address")), QStringLiteral("Rd 2"));

    // A new shops list keeps them mirrored.
    saveShop(QStringLiteral("S3"));
    // The pending mark comes from the preference file and not from the shop's row, so it has to be
    // set again on each new list. S3 has no proposal and stays unmarked.
    EXPECT_EQ(findShop(QStringLiteral("S1"))->adjustmentStatus, QStringLiteral("pending"));
    EXPECT_EQ(findShop(QStringLiteral("S3"))->adjustmentStatus, std::nullopt);
}

TEST_F(ClientsProviderShopInfo, ApprovalAppliesTheGivenMembersOnly)
{
    saveShop(QStringLiteral("S1"), 40, QStringLiteral("Old name"));
    saveShop(QStringLiteral("S2"));
    {
        // Nothing pending: approving does nothing, rejecting still settles the shop.
        QSignalSpy settled(&registry(), &ClientsProvider::changed);
        // Without a proposal there is nothing to apply, so no notice is sent. Rejecting is
        // different: it marks the shop "none" and notifies even when nothing was pending.
        sync(registry().approveShopInfoAdjustment(QStringLiteral("S2")));
        EXPECT_EQ(settled.count(), 0);
        sync(registry().rejectShopInfoAdjustment(QStringLiteral("S2")));
        EXPECT_EQ(settled.count(), 1);
        EXPECT_EQ(findShop(QStringLiteral("S2"))->adjustmentStatus, QStringLiteral("none"));
    }
    // The name is blank and the address is missing, two ways in which a proposal can leave a value
    // open. Both must keep the shop's present value.
    sync(registry().submitShopInfoAdjustment(Json{{"name", "  "}, {"ownerName", "New owner"}, {"location", "South"}},
                                             QStringLiteral("S1")));
    QSignalSpy changed(&registry(), &ClientsProvider::changed);
    sync(registry().approveShopInfoAdjustment(QStringLiteral("S1")));
    // At least one, not exactly one: the saved row can also come back through the watched list and
    // cause another notice.
    EXPECT_GE(changed.count(), 1);
    const Shop shop = *findShop(QStringLiteral("S1"));
    EXPECT_EQ(shop.name, QStringLiteral("Old name"));
    EXPECT_EQ(shop.address, QStringLiteral("Main St"));
    EXPECT_EQ(shop.ownerName, QStringLiteral("New owner"));
    EXPECT_EQ(shop.location, QStringLiteral("South"));
    // The opening balance is not part of a proposal, so approval has to carry it over unchanged.
    EXPECT_EQ(shop.openingBalance, 40);
    EXPECT_NE(shop.adjustmentStatus, QStringLiteral("pending"));
    // The settled proposal is taken out of the store, leaving an empty object and not a missing
    // key.
    EXPECT_EQ(prefs().getString(ClientsProvider::kPendingShopAdjKey), QStringLiteral("{}"));
    // The row is checked as well, since the holder's list alone would not prove that the change
    // was saved.
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT name, address, location, owner_name FROM shops WHERE id = 'S1'")),
              QStringList{"Old name|Main St|South|New owner"});
}

TEST_F(ClientsProviderShopInfo, AFailedRowSaveKeepsTheProposalPending)
{
    saveShop(QStringLiteral("S1"));
    sync(registry().submitShopInfoAdjustment(Json{{"name", "New"}}, QStringLiteral("S1")));
    runJob(db(), [](DbSession& s) {
        // The trigger makes every update of the shops table fail, so the approval breaks at the
        // point where it saves the row.
        s.customStatement(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON shops BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    const auto stored = prefs().getString(ClientsProvider::kPendingShopAdjKey);
    EXPECT_ANY_THROW(sync(registry().approveShopInfoAdjustment(QStringLiteral("S1"))));
    // The proposal may only be removed after the row is saved. In the other order a failed save
    // would lose it, and the approval could not be tried again.
    EXPECT_EQ(prefs().getString(ClientsProvider::kPendingShopAdjKey), stored);
    EXPECT_EQ(registry().pendingShopAdjustments().size(), 1u);
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT name FROM shops")), QStringList{"Shop S1"});
}

TEST_F(ClientsProviderShopInfo, ReloadReadsWhatAnotherWriterStored)
{
    saveShop(QStringLiteral("S1"));
    sync(registry().submitShopInfoAdjustment(Json{{"name", "Kept"}}, QStringLiteral("S1")));
    {
        LogCapture log;
        // Text that is not JSON is logged, and the proposals already in memory are kept, so a
        // damaged value does not wipe pending work.
        prefs().setString(ClientsProvider::kPendingShopAdjKey, QStringLiteral("{not json"));
        sync(registry().reloadFromPrefs());
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to decode pending shop adjustments: ")));
        EXPECT_EQ(findShop(QStringLiteral("S1"))->proposedShopInfo->value(QStringLiteral("name")), QStringLiteral("Kept"));
    }

    // A second object on the same file plays the other writer; the holder learns of its changes
    // only when it reloads.
    Preferences other(prefsPath());
    other.setAll({{ClientsProvider::kLocationsKey, QStringList{"A", "B", "C", "D", "E", "F"}},
                  {ClientsProvider::kPendingShopAdjKey, QStringLiteral(R"({"S1":{"name":"Synced"}})")}});
    QSignalSpy changed(&registry(), &ClientsProvider::changed);
    sync(registry().reloadFromPrefs());
    // Zones and proposals both changed, yet the reload sends a single notice.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(registry().customLocations().size(), 6);  // a longer stored list is loaded whole
    EXPECT_EQ(findShop(QStringLiteral("S1"))->proposedShopInfo->value(QStringLiteral("name")), QStringLiteral("Synced"));

    // A missing key means there are no proposals, so the marks on the shop are cleared. This
    // differs from unreadable text, which leaves them in place.
    other.remove(ClientsProvider::kPendingShopAdjKey);
    sync(registry().reloadFromPrefs());
    EXPECT_EQ(findShop(QStringLiteral("S1"))->adjustmentStatus, std::nullopt);
    EXPECT_EQ(findShop(QStringLiteral("S1"))->proposedShopInfo, std::nullopt);
}

TEST(ClientsProviderAdjustedTotal, ProposedCountsChangeTheTotal)
{
    struct Case {
        const char* name;
        double total;
        CardCounts cardCounts;
        std::optional<KivCounts> kivCounts;
        std::optional<CardCounts> proposedCards;
        std::optional<KivCounts> proposedKiv;
        double expected;
    };
    const QString a = QStringLiteral("A"), b = QStringLiteral("B");
    // With per-type counts a card costs the average of the sale: 1000 / 10 = 100, so 8 cards make
    // 800, and 8 of A with 2 of B make 1000 again. With per-value counts the key is the price: one
    // card of 500 less turns 2000 into 1500, one of 1000 more into 3000. The floor case reaches
    // 1000 - 2 × 500 - 10 = -10 and gives 0. Without old per-type counts there is no average, so
    // the total stays.
    const std::vector<Case> cases = {
        {"fewer of a type", 1000, {}, KivCounts{{a, 10}}, std::nullopt, KivCounts{{a, 8}}, 800},
        {"moved to another type", 1000, {}, KivCounts{{a, 10}}, std::nullopt, KivCounts{{a, 8}, {b, 2}}, 1000},
        {"none left", 1000, {}, KivCounts{{a, 10}}, std::nullopt, KivCounts{{a, 0}}, 0},
        {"no per-type counts to price", 1000, {}, std::nullopt, std::nullopt, KivCounts{{a, 5}}, 1000},
        {"per value", 2000, {{500, 4}}, std::nullopt, CardCounts{{500, 3}}, std::nullopt, 1500},
        {"per value, new key", 2000, {{500, 4}}, std::nullopt, CardCounts{{500, 4}, {1000, 1}}, std::nullopt, 3000},
        {"floored at 0", 1000, {{500, 2}}, std::nullopt, CardCounts{{500, 0}, {-1, 10}}, std::nullopt, 0},
        {"nothing proposed", 1000, {{500, 2}}, KivCounts{{a, 2}}, std::nullopt, std::nullopt, 1000},
    };
    for (const Case& c : cases) {
        const ShopTransaction t({.shopId = QStringLiteral("S1"),
                                 .cardCounts = c.cardCounts,
                                 .totalAmount = c.total,
                                 .amountReceived = 0,
                                 .type = TransactionType::sale,
                                 .kivCounts = c.kivCounts});
        EXPECT_EQ(ClientsProvider::calculateAdjustedTotal(t, c.proposedCards, c.proposedKiv), c.expected) << c.name;
    }
}

TEST_F(ClientsProviderCorrections, OnlyThisMonthsSalesAreAdjustable)
{
    // The clock stands in June 2026. The first two entries lie one minute apart on either side of
    // the month's start. The others fall out for their kind, their negative total or their shop,
    // which leaves only "june".
    save({sale(QStringLiteral("may"), QStringLiteral("S1"), at(2026, 5, 31, 23, 59), 100, 0),
          sale(QStringLiteral("june"), QStringLiteral("S1"), at(2026, 6, 1, 0, 0), 100, 0),
          sale(QStringLiteral("promo"), QStringLiteral("S1"), at(2026, 6, 2), 0, 0, TransactionType::promotion, 30),
          typedSale(QStringLiteral("return"), QStringLiteral("S1"), at(2026, 6, 3), -100, 0, {}, {{500, -1}}),
          sale(QStringLiteral("other"), QStringLiteral("S2"), at(2026, 6, 3), 100, 0)});
    std::vector<QString> ids;
    for (const ShopTransaction& t : registry().getAdjustableTransactions(QStringLiteral("S1")))
        ids.push_back(t.id);
    EXPECT_EQ(ids, std::vector<QString>{"june"});

    // The month ends: nothing of June is adjustable on 1 July.
    m_clock.setMs(at(2026, 7, 1, 0, 0).toMSecsSinceEpoch());
    // The month is taken from the clock at each call, so the same entry stops being adjustable
    // without any change to the data.
    EXPECT_TRUE(registry().getAdjustableTransactions(QStringLiteral("S1")).empty());
}

TEST_F(ClientsProviderCorrections, RequestsAreCheckedInTheirOrder)
{
    save({sale(QStringLiteral("may"), QStringLiteral("S1"), at(2026, 5, 20), 100, 0),
          sale(QStringLiteral("june"), QStringLiteral("S1"), at(2026, 6, 2), 100, 0)});
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* id;
        double received;
        double total;
        std::optional<QString> expected;
    };
    // The entry "may" with -1 received breaks two rules, a negative amount and a past month, and
    // reports the negative amount, so that check comes first. With a valid amount the same entry
    // reports the month.
    const std::vector<Case> cases = {
        {"none", 10, 10, ClientsProvider::kTransactionNotFound},
        {"june", nan, 10, ClientsProvider::kNotFinite},
        {"june", 10, inf, ClientsProvider::kNotFinite},
        {"may", -1, 10, ClientsProvider::kNegativeReceived},
        {"may", 10, 10, ClientsProvider::kNotCurrentMonth},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sync(registry().submitAdjustmentRequest(QString::fromUtf8(c.id), std::nullopt, c.received, std::nullopt, c.total)),
                  c.expected)
            << c.id;
    // A refused request must not leave a partial proposal behind.
    EXPECT_TRUE(registry().pendingAdjustments().empty());
}

TEST_F(ClientsProviderCorrections, ApprovalReplacesTheAmountsRejectionDropsTheProposal)
{
    save({typedSale(QStringLiteral("a"), QStringLiteral("S1"), at(2026, 6, 2), 1000, 1000, {{QStringLiteral("Gold"), 10}}),
          typedSale(QStringLiteral("b"), QStringLiteral("S1"), at(2026, 6, 3), 500, 0, {{QStringLiteral("Gold"), 5}})});
    EXPECT_EQ(sync(registry().submitAdjustmentRequest(QStringLiteral("a"), std::nullopt, 800,
                                                      KivCounts{{QStringLiteral("Gold"), 8}}, 800)),
              std::nullopt);
    // This request names no new counts, only amounts, which is allowed.
    EXPECT_EQ(sync(registry().submitAdjustmentRequest(QStringLiteral("b"), std::nullopt, 100, std::nullopt, 400)), std::nullopt);
    // The entry comes back to the holder through the watched list, so the count rises some time
    // after the request returns.
    ASSERT_TRUE(waitUntil([&] { return registry().pendingAdjustmentsCount() == 2; }));
    EXPECT_EQ(findEntry(QStringLiteral("a"))->totalAmount, 1000);  // the proposal waits beside the amounts

    sync(registry().approveAdjustment(QStringLiteral("a")));
    sync(registry().rejectAdjustment(QStringLiteral("b")));
    // The status of b is part of the condition, so the checks below do not read a list from before
    // the rejection.
    ASSERT_TRUE(waitUntil([&] { return registry().pendingAdjustmentsCount() == 0 && findEntry("b")->adjustmentStatus == "rejected"; }));
    const ShopTransaction a = *findEntry(QStringLiteral("a"));
    EXPECT_EQ(a.adjustmentStatus, QStringLiteral("approved"));
    EXPECT_EQ(a.totalAmount, 800);
    EXPECT_EQ(a.amountReceived, 800);
    // Approval replaces the counts together with the amounts and then empties the proposed fields,
    // so nothing is left to approve twice.
    EXPECT_EQ(a.kivCounts, (KivCounts{{QStringLiteral("Gold"), 8}}));
    EXPECT_EQ(a.proposedTotalAmount, std::nullopt);
    const ShopTransaction b = *findEntry(QStringLiteral("b"));
    // A rejected entry keeps its 500; only the proposal is dropped.
    EXPECT_EQ(b.totalAmount, 500);
    EXPECT_EQ(b.proposedAmountReceived, std::nullopt);
    // The shop's sales use the approved 800 and the untouched 500: 1300 in all.
    EXPECT_EQ(registry().getShopFinancials(QStringLiteral("S1")).totalSales, 1300);
}
