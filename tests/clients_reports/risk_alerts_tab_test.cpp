// The Risk & Alerts tab over the real registry holder: the summary cards, the inactivity panel,
// the table's filters and orders, what a registry change refreshes, and when.

#include "risk_tab_fixture.h"

#include "core/preview/device_preview.h"
#include "support/focus_chain.h"
#include "widgets/responsive_grid.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QPushButton>
#include <QSet>

#include <random>

using namespace kiv;
using namespace kiv::test;

using RiskAlertsTab = RiskTabFixture;

// Seeds a registry with shops and sales, builds the tab over it and reads back the texts, row keys
// and counters that the widgets show. What is written before tab() is part of the first view. A
// later registry change reaches the screen through a refresh that runs afterwards, so the tests
// read refreshCount() before the change and hand it to waitForRefresh() before they look. Filter
// picks stay in force until they are changed. The last test works out the same figures from the
// registry on its own thread and compares them with the tab's.
TEST_F(RiskAlertsTab, NoShopsShowsZerosTheAllActiveBoxAndTheHeadingRowOnly)
{
    ClientsRiskAlertsTab& t = tab();
    EXPECT_EQ(cardNumbers(), (QStringList{"0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(t.summaryCard(0)->label(), QStringLiteral("Total Shops"));
    EXPECT_EQ(t.summaryCard(5)->label(), QStringLiteral("Below 70%"));
    EXPECT_TRUE(t.inactivityPanel()->isAllActive());
    EXPECT_TRUE(visibleTexts(t.inactivityPanel()).contains(QStringLiteral("All shops active — no inactivity alerts!")));
    EXPECT_EQ(t.table()->model().rowCount(), 0);
    // The height is the heading plus one fixed height for each row, so with no rows the heading's
    // height is all that remains.
    EXPECT_EQ(t.table()->view()->height(), RiskTableModel::kHeadingHeight);
    EXPECT_TRUE(t.exportRows().empty());
    // The first entry of the zone and card type filters stands for no filter, so it is offered
    // even when there is no zone and no sale to list.
    EXPECT_EQ(entries("risk_filter_zone"), QStringList{QStringLiteral("All Zones")});
    EXPECT_EQ(entries("risk_filter_type"), QStringList{QStringLiteral("All Card Types")});
}

// The three shops take three paths. A collected 1000 of 1000 and counts in the first bracket, B
// collected 500 of 1000 and counts in the last, and C has no sales. A and B last traded 15 and 16
// days ago, which puts both in the two-week tier, while C has no last trade and stays out of the
// panel.
TEST_F(RiskAlertsTab, CardsPanelAndRowsFollowTheRegistry)
{
    putShop(QStringLiteral("A"), QStringLiteral("North"), QStringLiteral("Main St"), 15);
    putShop(QStringLiteral("B"), QStringLiteral("South"), QString(), 16);
    putShop(QStringLiteral("C"), QStringLiteral("North"));  // never traded, no sales
    save({sale(QStringLiteral("a1"), QStringLiteral("A"), at(2026, 5, 31), 1000, 1000),
          sale(QStringLiteral("b1"), QStringLiteral("B"), at(2026, 5, 30), 1000, 500)});
    ClientsRiskAlertsTab& t = tab();

    // A shop without sales counts among the shops and in no bracket.
    EXPECT_EQ(cardNumbers(), (QStringList{"3", "1", "0", "0", "0", "1"}));

    InactivityAlertsPanel* panel = t.inactivityPanel();
    EXPECT_FALSE(panel->isAllActive());
    EXPECT_EQ(panel->title(), QStringLiteral("2 Inactive Shops"));
    EXPECT_EQ(panel->chipTexts(), QStringList{QStringLiteral("2 Shops - 2 Weeks Inactive")});
    EXPECT_EQ(panel->panelColor(), QColor(0xC2, 0x41, 0x0C));
    // The list starts folded, so its visibility is checked on both sides of setExpanded(); the
    // title and the chips can be read while it is closed.
    EXPECT_FALSE(panel->list()->isVisible());
    panel->setExpanded(true);
    EXPECT_TRUE(panel->list()->isVisible());
    // In Fatal mode a broken model rule ends the run, so the reads below also test that the
    // panel's model is consistent.
    QAbstractItemModelTester tester(&panel->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Tier headings and shops share one flat list. The heading has a key of its own, here tier:1
    // for two weeks, and the shops of that tier follow it.
    EXPECT_EQ(panel->model().keys(), (QStringList{"tier:1", "A", "B"}));
    const auto line = [&](int row, int role) { return panel->model().data(panel->model().index(row, 0), role).toString(); };
    EXPECT_EQ(line(0, Qt::DisplayRole), QStringLiteral("2 WEEKS INACTIVE"));
    EXPECT_EQ(line(1, InactivityAlertsModel::AddressRole), QStringLiteral("Main St"));
    EXPECT_EQ(line(1, InactivityAlertsModel::DaysRole), QStringLiteral("15d"));
    // B was stored with a null address, and the panel shows a dash in its place.
    EXPECT_EQ(line(2, InactivityAlertsModel::AddressRole), QStringLiteral("-"));

    EXPECT_EQ(rowKeys(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(t.table()->view()->height(), RiskTableModel::kHeadingHeight + 3 * RiskTableModel::kRowHeight);
    // Row texts: rank, due, repayment, months; English digits in Arabic too.
    EXPECT_EQ(cell(0, RiskTableModel::rank), QStringLiteral("#1"));
    // A owes 1000 - 1000 = 0, which is shown as a dash and not as 0, while B owes 1000 - 500 =
    // 500.
    EXPECT_EQ(cell(0, RiskTableModel::totalDue), QStringLiteral("\u2014"));
    EXPECT_EQ(cell(1, RiskTableModel::totalDue), QStringLiteral("500"));
    EXPECT_EQ(cell(1, RiskTableModel::repaymentPct), QStringLiteral("50.0%"));
    // C has no sales to divide by, so its rate reads 0.0% and it sorts last, although the cards
    // leave it out of the lowest bracket.
    EXPECT_EQ(cell(2, RiskTableModel::repaymentPct), QStringLiteral("0.0%"));
    EXPECT_EQ(cell(0, RiskTableModel::bestMonth), QStringLiteral("May"));
    EXPECT_EQ(cell(2, RiskTableModel::bestMonth), QStringLiteral("\u2014"));
    locale.setLocale(QStringLiteral("ar"));
    // The count is read after setLocale() has returned. This works because the refresh for the new
    // language comes later, from the event loop, and not inside that call.
    waitForRefresh(t.refreshCount());
    EXPECT_EQ(cell(0, RiskTableModel::totalSales), QStringLiteral("1,000"));
    EXPECT_EQ(panel->title(), QStringLiteral("2 Inactive Shops"));
    EXPECT_EQ(panel->chipTexts(), QStringList{QStringLiteral("2 Shops - غير نشط منذ أسبوعين")});
    EXPECT_EQ(entries("risk_filter_zone").first(), QStringLiteral("جميع المناطق"));
}

// Sales and rates run against each other: n1 has the highest sales and the lowest rate (4000, 75
// %), n2 the lowest sales and the highest rate (1000, 95 %). Highest sales first is therefore the
// reverse of the default order by rate, so the two orders can be told apart.
TEST_F(RiskAlertsTab, EachFilterAndTheSalesOrderPickRowsByKey)
{
    registry().addCustomLocation(QStringLiteral("North"));
    registry().addCustomLocation(QStringLiteral("South"));
    putShop(QStringLiteral("n1"), QStringLiteral("North"));
    putShop(QStringLiteral("n2"), QStringLiteral("North"));
    putShop(QStringLiteral("s1"), QStringLiteral("South"));
    save({typedSale(QStringLiteral("e1"), QStringLiteral("n1"), at(2026, 3, 2), 4000, 3000, {{QStringLiteral("T-500"), 8}}),
          typedSale(QStringLiteral("e2"), QStringLiteral("n2"), at(2026, 4, 2), 1000, 950, {{QStringLiteral("T-1000"), 1}}),
          typedSale(QStringLiteral("e3"), QStringLiteral("s1"), at(2026, 3, 9), 2000, 1800,
                    {{QStringLiteral("T-500"), 2}, {QStringLiteral("T-1000"), 1}})});
    tab();
    EXPECT_EQ(rowKeys(), (QStringList{"n2", "s1", "n1"}));  // 95 %, 90 %, 75 %
    // Card names are offered as face values, T-500 as 500, from the lowest up. Each value is
    // listed once, though 500 and 1000 both occur in two sales.
    EXPECT_EQ(entries("risk_filter_type"), (QStringList{"All Card Types", "500", "1000"}));

    const struct {
        const char* filter;
        QVariant value;
        // The shops expected after the pick, from the top row down; an empty list means that no
        // shop passes.
        QStringList keys;
    } cases[] = {
        {"risk_filter_order", 1, {"n1", "s1", "n2"}},
        {"risk_filter_order", 0, {"n2", "s1", "n1"}},
        {"risk_filter_sales", 1, {"n1", "s1", "n2"}},
        {"risk_filter_sales", 2, {"n2", "s1", "n1"}},
        {"risk_filter_sales", 0, {"n2", "s1", "n1"}},
        {"risk_filter_zone", QStringLiteral("North"), {"n2", "n1"}},
        {"risk_filter_zone", QVariant(), {"n2", "s1", "n1"}},
        {"risk_filter_rate", 1, {"s1"}},
        {"risk_filter_rate", 4, {}},
        {"risk_filter_rate", -1, {"n2", "s1", "n1"}},
        // March: n1 75 %, s1 90 %, n2 no sales in the month (0 %).
        {"risk_filter_month", 3, {"s1", "n1", "n2"}},
        {"risk_filter_month", 0, {"n2", "s1", "n1"}},
        // 1000 only: n2's sale whole (95 %), half of s1's (90 %), none of n1's.
        {"risk_filter_type", QVariant::fromValue(qint64(1000)), {"n2", "s1", "n1"}},
    };
    // The picks add up, because a case leaves the other filters as they were. The cases for one
    // filter therefore end with its neutral value (0, -1 or an invalid QVariant), apart from the
    // last case, whose card type of 1000 stays picked for the checks after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.value.toString().toStdString());
        pick(c.filter, c.value);
        EXPECT_EQ(rowKeys(), c.keys);
        // The table keeps all its rows shown at their fixed height, however many a pick leaves.
        EXPECT_EQ(tab().table()->view()->height(),
                  RiskTableModel::kHeadingHeight + int(c.keys.size()) * RiskTableModel::kRowHeight);
    }
    // The type 1000 is still picked, so s1 counts with 2000 x 1 / 3 = 666.67, shown as 667.
    EXPECT_EQ(cell(1, RiskTableModel::totalSales), QStringLiteral("667"));  // s1: one card of three
    EXPECT_EQ(cell(2, RiskTableModel::totalSales), QStringLiteral("0"));

    QAbstractItemModelTester tester(&tab().table()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The order uses the amounts that the card type leaves: 1000 for n2, 667 for s1 and 0 for n1.
    // Clearing the type below brings back 4000 for n1, 2000 for s1 and 1000 for n2, which turns
    // the rows round.
    pick("risk_filter_sales", 1);  // sales order replaces the collection order
    EXPECT_EQ(rowKeys(), (QStringList{"n2", "s1", "n1"}));
    pick("risk_filter_type", QVariant());
    EXPECT_EQ(rowKeys(), (QStringList{"n1", "s1", "n2"}));
}

TEST_F(RiskAlertsTab, FiltersStayAcrossASaleAndNewZonesAndTypesAreOffered)
{
    registry().addCustomLocation(QStringLiteral("North"));
    putShop(QStringLiteral("n1"), QStringLiteral("North"));
    putShop(QStringLiteral("x1"), ClientsProvider::kNoLocation);
    save({typedSale(QStringLiteral("e1"), QStringLiteral("n1"), at(2026, 6, 2), 1000, 500, {{QStringLiteral("T-500"), 2}})});
    ClientsRiskAlertsTab& t = tab();
    EXPECT_EQ(entries("risk_filter_zone"), (QStringList{"All Zones", "North"}));
    pick("risk_filter_zone", QStringLiteral("North"));
    pick("risk_filter_sales", 2);
    // Noted after the picks, so that the sale below can be shown to leave the filter entries
    // alone: it brings no new zone or card type, and there is nothing to rebuild.
    const int rebuilds = t.table()->offerRebuilds();

    // A sale written meanwhile: new figures, the same choices, the same entries.
    int before = t.refreshCount();
    save({typedSale(QStringLiteral("e2"), QStringLiteral("n1"), at(2026, 6, 3), 1000, 1000, {{QStringLiteral("T-500"), 2}})});
    waitForRefresh(before);
    EXPECT_EQ(rowKeys(), QStringList{"n1"});
    // Both sales count: (500 + 1000) / (1000 + 1000) = 75 %.
    EXPECT_EQ(cell(0, RiskTableModel::repaymentPct), QStringLiteral("75.0%"));
    EXPECT_EQ(t.table()->selection().selectedZone, QStringLiteral("North"));
    EXPECT_EQ(t.table()->selection().salesSort, 2);
    EXPECT_EQ(filter("risk_filter_zone")->currentText(), QStringLiteral("North"));
    EXPECT_EQ(t.table()->offerRebuilds(), rebuilds);

    // A new zone and a first sale of a new card type are offered at the next notification;
    // "No Location" never is.
    before = t.refreshCount();
    registry().addCustomLocation(QStringLiteral("West"));
    waitForRefresh(before);
    EXPECT_EQ(entries("risk_filter_zone"), (QStringList{"All Zones", "North", "West"}));
    EXPECT_EQ(filter("risk_filter_zone")->currentText(), QStringLiteral("North"));
    before = t.refreshCount();
    // x1 lies outside the picked zone North, yet its card type is offered afterwards, so the type
    // entries do not depend on the rows the zone filter leaves.
    save({typedSale(QStringLiteral("e3"), QStringLiteral("x1"), at(2026, 6, 4), 3000, 0, {{QStringLiteral("Card 3000"), 1}})});
    waitForRefresh(before);
    EXPECT_EQ(entries("risk_filter_type"), (QStringList{"All Card Types", "500", "3000"}));

    // A chosen zone that is no longer offered falls back to all zones.
    pick("risk_filter_zone", QStringLiteral("West"));
    // No shop lies in West, so the table is empty while that zone is picked. This makes the
    // fallback visible below, when both shops come back.
    EXPECT_TRUE(rowKeys().isEmpty());
    before = t.refreshCount();
    sync(registry().removeCustomLocation(QStringLiteral("West")));
    waitForRefresh(before);
    EXPECT_FALSE(t.table()->selection().selectedZone.has_value());
    EXPECT_EQ(filter("risk_filter_zone")->currentIndex(), 0);
    // Order 2 puts the lower sales first: 2000 for n1, then 3000 for x1.
    EXPECT_EQ(rowKeys(), (QStringList{"n1", "x1"}));  // the sales order still holds
}

// A real zone may have the same text as the entry for no filter, so the text cannot decide which
// one is meant. Index 1 keeps shop a alone, and index 0 lifts the filter and shows both shops.
TEST_F(RiskAlertsTab, AZoneNamedAllZonesIsAZone)
{
    registry().addCustomLocation(QStringLiteral("All Zones"));
    registry().addCustomLocation(QStringLiteral("North"));
    putShop(QStringLiteral("a"), QStringLiteral("All Zones"));
    putShop(QStringLiteral("n"), QStringLiteral("North"));
    tab();
    EXPECT_EQ(entries("risk_filter_zone"), (QStringList{"All Zones", "All Zones", "North"}));
    filter("risk_filter_zone")->setCurrentIndex(1);
    EXPECT_EQ(rowKeys(), QStringList{"a"});
    filter("risk_filter_zone")->setCurrentIndex(0);
    EXPECT_EQ(rowKeys(), (QStringList{"a", "n"}));
}

TEST_F(RiskAlertsTab, RefreshesOncePerTurnAndOnlyWhenShown)
{
    ClientsRiskAlertsTab& t = tab();
    int before = t.refreshCount();
    // Three notifications arrive before the event loop runs again, and they must lead to a single
    // refresh.
    for (int i = 0; i < 3; ++i)
        emit registry().changed();
    EXPECT_EQ(t.refreshCount(), before);  // not inside the notification
    waitForRefresh(before);
    // One more pass of the event loop gives a second queued refresh the chance to run; without it
    // the exact count below could hold too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.refreshCount(), before + 1);

    t.hide();
    before = t.refreshCount();
    // The change arrives while the tab is hidden and must not cause a refresh yet. The two passes
    // of the event loop below would let a queued one run and be counted.
    putShop(QStringLiteral("late"), QStringLiteral("North"));
    emit registry().changed();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.refreshCount(), before);
    // Showing the tab makes up for the missed changes with one refresh, and the first card then
    // counts the shop that was added meanwhile.
    t.show();
    waitForRefresh(before);
    EXPECT_EQ(t.refreshCount(), before + 1);
    EXPECT_EQ(cardNumbers().first(), QStringLiteral("1"));
}

TEST_F(RiskAlertsTab, PhoneLayoutDropsTheHeaderAndGivesThreeCardsARow)
{
    // Set before the tab is built, so that the tab starts out in the phone layout.
    DevicePreview::configure({QStringLiteral("--device=phone")});
    ClientsRiskAlertsTab& t = tab({412, 915});
    EXPECT_TRUE(t.isPhoneLayout());
    EXPECT_FALSE(findByKey(&t, QStringLiteral("risk_header"))->isVisible());
    EXPECT_EQ(t.summaryGrid()->columns(), 3);
    t.resize(915, 412);  // on its side, 700 and more: six
    settle();
    EXPECT_EQ(t.summaryGrid()->columns(), 6);
    // The preview is set through static calls and does not belong to the tab, so the reset also
    // keeps it from reaching later tests in the same process. The resize after it makes the tab
    // choose its layout again.
    DevicePreview::resetForTests();
    t.resize(1280, 900);
    settle();
    EXPECT_FALSE(t.isPhoneLayout());
    EXPECT_TRUE(findByKey(&t, QStringLiteral("risk_header"))->isVisible());
    EXPECT_EQ(t.summaryGrid()->columns(), 6);
}

// The shop that has been idle for 8 days is needed, because the chain starts at the button that
// opens the inactivity panel. The same order is expected again after the switch to Arabic, a
// language read from right to left.
TEST_F(RiskAlertsTab, KeysReachThePanelTheExportAndTheFiltersInReadingOrder)
{
    putShop(QStringLiteral("idle"), QStringLiteral("North"), QStringLiteral("Main St"), 8);
    const QStringList keys{"risk_inactive_expand", "risk_export",      "risk_filter_month", "risk_filter_zone",
                           "risk_filter_rate",     "risk_filter_type", "risk_filter_order", "risk_filter_sales"};
    ClientsRiskAlertsTab& t = tab();
    expectFocusChain(&t, keys);
    // Space on the panel's button opens it.
    QWidget* expand = findByKey(&t, QStringLiteral("risk_inactive_expand"));
    expand->setFocus();
    QTest::keyClick(expand, Qt::Key_Space);
    EXPECT_TRUE(t.inactivityPanel()->isExpanded());
    locale.setLocale(QStringLiteral("ar"));
    settle();
    // The panel was opened just before, so this also checks that its list adds no stop of its own.
    expectFocusChain(&t, keys);
}

// Two routes to the same figures are compared: the tab's own, and RiskClassificationEngine called
// here on the registry. A difference in the cards, the export texts, the set of inactive shops or
// the order of the rows fails the test.
TEST_F(RiskAlertsTab, TheWorkersFiguresEqualTheHoldersFiguresForEveryShop)
{
    // A seeded mix over a few zones and months: sales, part payments, credit sales, free cards,
    // a return, and shops that never traded or trade under an id the ledger lacks.
    std::mt19937 random(61);
    const QString zones[] = {QStringLiteral("North"), QStringLiteral("South"), QString()};
    std::vector<ShopTransaction> entries;
    for (int s = 0; s < 12; ++s) {
        const QString id = QStringLiteral("s%1").arg(s);
        // Shops 3, 7 and 11 get -1, which stands for no last trade, though they may still have
        // ledger entries. The others last traded 0 to 39 days ago, a range that covers active
        // shops and all three inactivity tiers.
        putShop(id, zones[random() % 3], QStringLiteral("Main St"), s % 4 == 3 ? -1 : int(random() % 40));
        // n is drawn once, when the loop starts, so a shop gets 0 to 5 entries.
        for (int e = 0, n = int(random() % 6); e < n; ++e) {
            const double total = double(100 + random() % 900);
            const double received = total * double(random() % 11) / 10.0;
            const QDateTime date = at(2026, 1 + int(random() % 6), 1 + int(random() % 28));
            const QString entryId = QStringLiteral("%1-%2").arg(id).arg(e);
            switch (random() % 4) {
            case 0:
                entries.push_back(ShopTransaction({.id = entryId, .shopId = id, .totalAmount = total, .amountReceived = 0,
                                                   .costOfGoodsSold = total / 4, .date = date,
                                                   .type = TransactionType::promotion}));
                break;
            case 1:
                entries.push_back(ShopTransaction({.id = entryId, .shopId = id, .totalAmount = total,
                                                   .amountReceived = 0, .date = date,
                                                   .type = TransactionType::creditSale}));
                break;
            default:
                // e reaches 4 only in a shop with five entries, so only a fifth entry can be a
                // return: its total is negated, while the amount received stays at 0 or more.
                entries.push_back(typedSale(entryId, id, date, e == 4 ? -total : total, received,
                                            {{QStringLiteral("T-500"), 1 + int(random() % 5)}}));
            }
        }
    }
    save(entries);
    ClientsRiskAlertsTab& t = tab();
    ASSERT_EQ(t.table()->model().rowCount(), 12);

    // The figures as the tab made them on the UI thread before, from the holder's per-shop figures.
    const ShopRiskMetricsList onThread = RiskClassificationEngine::buildShopMetrics(registry());
    const RiskBrackets brackets = RiskClassificationEngine::computeBrackets(onThread);
    EXPECT_EQ(cardNumbers(), (QStringList{"12", QString::number(brackets.rate95Plus.size()),
                                          QString::number(brackets.rate90to94.size()),
                                          QString::number(brackets.rate80to89.size()),
                                          QString::number(brackets.rate70to79.size()),
                                          QString::number(brackets.rateBelow70.size())}));
    // The position gives the rank text, so comparing these texts also checks the order of the rows
    // and the rounding of the amounts.
    const auto texts = [](const std::vector<ShopRiskExportRow>& rows) {
        ExportRows out;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::vector<QString> row = RiskClassificationEngine::exportTexts(rows[i], i, QStringLiteral("Settled"));
            out.emplace_back(row.begin(), row.end());
        }
        return out;
    };
    EXPECT_EQ(t.exportRows(), texts(RiskClassificationEngine::computeExportRows(-1, onThread)));
    const InactivityBuckets buckets = RiskClassificationEngine::computeInactivityBuckets(onThread);
    // Collected as sets, so the check is about which shops are listed and not about their order.
    QSet<QString> inactive;
    for (const ShopRiskMetricsList* tier : {&buckets.oneWeek, &buckets.twoWeeks, &buckets.threeWeeksPlus})
        for (const ShopRiskMetrics& m : *tier)
            inactive.insert(m.shop.id);
    // Without this, an empty panel would match an empty set and the comparison below would prove
    // nothing.
    ASSERT_FALSE(inactive.isEmpty());
    QSet<QString> listed;
    for (const QString& key : t.inactivityPanel()->model().keys())
        if (!key.startsWith(QStringLiteral("tier:")))
            listed.insert(key);
    EXPECT_EQ(listed, inactive);

    // The table's rows under every rate bracket and month: the same shops in the same order.
    for (const auto& [key, value] : std::vector<std::pair<const char*, QVariant>>{
             {"risk_filter_rate", 2}, {"risk_filter_month", 3}, {"risk_filter_order", 1}}) {
        // The picks add up: the second round has rate bracket 2 and month 3, and the third also
        // starts from the lowest rate.
        pick(key, value);
        // A copy of the tab's own selection is applied to the figures made here, so both sides use
        // the same filters. 2026 is the year in which the entries above are dated.
        RiskTableSelection selection = t.table()->selection();
        QStringList expected;
        for (const ShopRiskRow& row : selection.rows(2026, *registry().transactionIndex(), onThread))
            expected << row.shop.id;
        // A change of the registry has the worker make the rows for the current selection.
        const int before = t.refreshCount();
        emit registry().changed();
        waitForRefresh(before);
        EXPECT_EQ(rowKeys(), expected) << key;
    }
}
