// The rows of the premium table: diffed by key into row changes (never a reset), keys and sort
// values beside the text, and the empty message.

#include "core/locale/locale_provider.h"
#include "core/models/premium_table_model.h"
#include "support/screen_helpers.h"
#include "widgets/premium_responsive_table.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

using namespace kiv;
using namespace kiv::test;

namespace {
// Drives the table's model on its own, then the widget around it, with rows made by one helper
// that pairs a key with its cell values. The model test sets rows three times on one object and
// reads the outcome two ways: the key order, through a role on column 0, and the number of signals
// the updates sent. The spies keep counting from one update to the next, so the point where a spy
// is made decides which updates its count covers.
PremiumTableRow row(const char* key, QVariantList cells) { return {QString::fromLatin1(key), std::move(cells)}; }

QStringList keys(const PremiumTableModel& model)
{
    QStringList k;
    for (int r = 0; r < model.rowCount(); ++r)
        k << model.data(model.index(r, 0), PremiumTableModel::KeyRole).toString();
    return k;
}
}  // namespace

TEST(PremiumTable, UpdatesAreDiffedByKey)
{
    PremiumTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Made before the columns are set, so the zero expected below also covers setColumns and the
    // first fill.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setColumns({QStringLiteral("Shop"), QStringLiteral("Sales")});
    model.setRows({row("a", {"Alpha", 10}), row("b", {"Beta", 20}), row("c", {"Gamma", 30})});
    EXPECT_EQ(keys(model), (QStringList{"a", "b", "c"}));

    // These three start after the first fill, so its own insertions stay out of the counts.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    // From a, b, c to c, a, d: b goes (one removal), c passes a (one move), d is new (one
    // insertion), and 30 becomes 31 (one data change).
    model.setRows({row("c", {"Gamma", 31}), row("a", {"Alpha", 10}), row("d", {"Delta", 5})});
    EXPECT_EQ(keys(model), (QStringList{"c", "a", "d"}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 1);  // only Gamma's sales changed
    EXPECT_EQ(resets.count(), 0);

    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("31"));
    EXPECT_EQ(model.data(model.index(0, 1), PremiumTableModel::SortRole).toInt(), 31);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Sales"));

    // Emptying has to go through row removals too; a reset would show in the spy.
    model.setRows({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.count(), 0);
}

TEST(PremiumTable, EmptyTableShowsItsMessage)
{
    LocaleProvider locale;
    PremiumResponsiveTable table(locale);
    table.setTitle(QStringLiteral("Shops"));
    table.setColumns({QStringLiteral("Shop")});
    table.resize(800, 400);
    table.show();
    auto* empty = findByKey<QLabel>(&table, QStringLiteral("premium_table_empty"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(table.view()->isVisible());
    table.setRows({row("a", {"Alpha"})});
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(table.view()->isVisible());
    EXPECT_TRUE(table.view()->alternatingRowColors());
    EXPECT_EQ(table.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}
