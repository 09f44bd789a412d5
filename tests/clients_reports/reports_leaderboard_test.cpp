// The leaderboard's rows: which shops the zones and the search keep, their order by year sales
// (equal sales in the registry's order), the badge texts, the phone order of the columns and the
// export rows.

#include "reports_fixture.h"

#include "core/theme/app_colors.h"
#include "features/clients_registry/models/leaderboard_model.h"
#include "features/clients_registry/utils/shop_leaderboard.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace kiv;
using namespace kiv::test;

namespace {

// Only the phone has a default, so a search case can give one shop a phone that tells it apart;
// address and owner's name stay empty throughout.
Shop shop(const QString& id, const QString& name, const QString& zone, const QString& phone = QStringLiteral("0555"))
{
    return Shop({.id = id, .name = name, .address = {}, .location = zone, .ownerName = {}, .ownerPhone = phone});
}

// Sales come first, then collections, then the card count; the other fields of ShopFinancials keep
// their defaults.
ShopFinancials figures(double sales, double collected, double cards = 0)
{
    ShopFinancials f;
    f.yearSales = sales;
    f.yearCollected = collected;
    f.yearCardCount = cards;
    return f;
}

// Keeps the order of the rows, so one comparison of the ids checks both which shops were kept and
// how they were sorted.
QStringList idsOf(const std::vector<LeaderboardRow>& rows)
{
    QStringList ids;
    for (const LeaderboardRow& r : rows)
        ids << r.shopId;
    return ids;
}

const QStringList kLocations{"No Location", "North", "South"};

// The order matters: a, c and e have equal sales, and their place here decides their place on the
// board. The list also holds an empty zone (c), a zone missing from kLocations (d) and a phone
// with "abc" in it (a).
std::vector<Shop> shops()
{
    return {shop("a", "Alpha abc", "North", "abc-phone"), shop("b", "Beta", "South"), shop("c", "Gamma ABC", ""),
            shop("d", "Delta", "Removed Zone"), shop("e", "Epsilon", "North"), shop("f", "Phone abc", "South")};
}

// Looks figures up by shop id, as the builder asks for them. Shops d and f fall through to zeros,
// which gives the board shops with no sales to divide by.
std::function<ShopFinancials(const QString&)> table()
{
    return [](const QString& id) {
        if (id == "a")
            return figures(1000, 900, 12);
        if (id == "b")
            return figures(5000, 2000, 40);
        if (id == "c")
            return figures(1000, 1200, 10);
        if (id == "e")
            return figures(1000, 500);
        return figures(0, 0);
    };
}

}  // namespace

class ReportsLeaderboard : public ReportsFixture {};

TEST_F(ReportsLeaderboard, KeepsShopsByZoneAndNameAndOrdersThemBySales)
{
    // "No Location" opens the registry's list but goes to the end of the zone set.
    EXPECT_EQ(ShopLeaderboard::zoneSet(kLocations), (QStringList{"North", "South", "No Location"}));
    struct Case {
        QStringList zones;
        QString search;
        QStringList ids;
    };
    // In the full list b leads with 5000, a, c and e tie at 1000, and d and f tie at 0. An empty
    // zone set filters nothing, so it gives the same list as the full set. With "North" alone, b
    // and f drop out because South is a known zone that was not picked.
    const Case cases[] = {
        // Equal sales (a, c, e) keep the registry's order; a removed zone counts as none.
        {ShopLeaderboard::zoneSet(kLocations), "", {"b", "a", "c", "e", "d", "f"}},
        {{}, "", {"b", "a", "c", "e", "d", "f"}},
        {{"North"}, "", {"a", "c", "e", "d"}},  // shops without a zone always pass
        // Names only, any letter case, anywhere in the name; not the phone number.
        {ShopLeaderboard::zoneSet(kLocations), "ABC", {"a", "c", "f"}},
        {ShopLeaderboard::zoneSet(kLocations), "abc-phone", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(ShopLeaderboard::build(shops(), kLocations, c.zones, c.search, table())), c.ids)
            << c.zones.join(',').toStdString() << " / " << c.search.toStdString();
}

TEST_F(ReportsLeaderboard, BadgesAndExportRowsFollowTheFigures)
{
    const std::vector<LeaderboardRow> rows =
        ShopLeaderboard::build(shops(), kLocations, ShopLeaderboard::zoneSet(kLocations), "", table());
    // Answers a copy of the row, or a default one when the id is absent.
    const auto row = [&](const char* id) {
        for (const LeaderboardRow& r : rows)
            if (r.shopId == id)
                return r;
        return LeaderboardRow{};
    };
    // Shop d has no sales, so there is no ratio to show. Shop c collected 1200 of 1000, and its
    // ratio is not capped at 100.
    EXPECT_EQ(ShopLeaderboard::ratioText(row("d")), "N/A");
    EXPECT_EQ(ShopLeaderboard::ratioText(row("c")), "120.0%");
    // Both lower bounds are inclusive: 85 is already good and 60 already fair, while values just
    // under them fall a tier.
    EXPECT_EQ(ShopLeaderboard::ratioTier(85), RatioTier::good);
    EXPECT_EQ(ShopLeaderboard::ratioTier(84.99), RatioTier::fair);
    EXPECT_EQ(ShopLeaderboard::ratioTier(60), RatioTier::fair);
    EXPECT_EQ(ShopLeaderboard::ratioTier(59.9), RatioTier::poor);

    const ExportRows out = ShopLeaderboard::exportRows(rows);
    // Stops here on a wrong count, since the checks below index the rows directly. They stand in
    // board order: b, a, c, e, d, f.
    ASSERT_EQ(out.size(), 6u);
    const auto text = [](const ExportValue& v) { return exportValueText(v); };
    // The rank counts from 1 and is stored as a whole number, not as text.
    EXPECT_EQ(std::get<std::int64_t>(out[0][0]), 1);
    EXPECT_EQ(text(out[0][1]), "Beta");
    EXPECT_EQ(text(out[0][3]), "5000");
    // The due is sales less collections, 5000 - 2000, and the ratio 2000 / 5000.
    EXPECT_EQ(text(out[0][5]), "3000");
    EXPECT_EQ(text(out[0][6]), "40.0%");
    EXPECT_EQ(text(out[0][7]), "40");
    EXPECT_EQ(text(out[2][2]), "No Location");   // c: an empty zone
    // 1000 - 1200: an overpaid shop exports a negative due, not 0.
    EXPECT_EQ(text(out[2][5]), "-200");
    EXPECT_EQ(text(out[4][2]), "Removed Zone");  // d: as stored
    // Unlike the badge, which reads "N/A" for the same shop, the export writes a number.
    EXPECT_EQ(text(out[4][6]), "0.0%");
    EXPECT_TRUE(ShopLeaderboard::exportRows({}).empty());
}

TEST_F(ReportsLeaderboard, ThePhoneOrderPutsDetailsSecondForHeadingsWidthsAndCells)
{
    LeaderboardModel model;
    // Attached before the first change, so that it watches the model through each reset and
    // reorder below and aborts on a breach of the item model's rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setTexts({"SHOP NAME", "PHONE", "TOTAL SALES", "COLLECTIONS", "Due Amount", "RATIO", "DETAILS"}, "Details");
    model.setRows(ShopLeaderboard::build(shops(), kLocations, {}, "", table()));
    EXPECT_EQ(model.keys(), (QStringList{"b", "a", "c", "e", "d", "f"}));
    EXPECT_EQ(model.headerData(6, Qt::Horizontal).toString(), "DETAILS");
    EXPECT_EQ(model.data(model.index(0, LeaderboardModel::due)).toString(), "3,000");
    // Row 2 is shop c, whose due is -200, so nothing is owed and the colour is the one for none.
    EXPECT_EQ(model.data(model.index(2, LeaderboardModel::due), Qt::ForegroundRole).value<QColor>(), AppColors::leaderNone);

    // Details moves from column 6 to column 1 and the columns between shift right by one.
    // Headings, widths and cells must shift together, or a cell would stand under the wrong
    // heading.
    model.setPhoneOrder(true);
    QStringList headings;
    for (int i = 0; i < model.columnCount(); ++i)
        headings << model.headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{"SHOP NAME", "DETAILS", "PHONE", "TOTAL SALES", "COLLECTIONS", "Due Amount", "RATIO"}));
    EXPECT_EQ(model.flexWidths(), (std::vector<double>{2.4, 0, 1.6, 1.5, 1.5, 1.5, 1.2}));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "Details");
    // Total sales, third before the switch, is now at index 3.
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "5,000");

    // A new order moves rows by shop id.
    model.setRows(ShopLeaderboard::build(shops(), kLocations, {}, "l", table()));
    // Alpha, Epsilon and Delta have an "l" in their names; a and e tie at 1000 and d follows with
    // 0.
    EXPECT_EQ(model.keys(), (QStringList{"a", "e", "d"}));
}
