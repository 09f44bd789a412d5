// A shop's ledger month by month: rows and running balances of sales, credit sales, payments,
// returns and free cards, the month's sums, the month control and the card labels; the export
// of every month (read back from the real files in ReportsLedgerExport).

#include "reports_fixture.h"

#include "features/clients_registry/models/ledger_table_model.h"
#include "features/clients_registry/utils/shop_ledger_view.h"
#include "features/clients_registry/widgets/shops_performance/unified_transaction_ledger.h"
#include "services/export_engine_service.h"
#include "widgets/export_dropdown_button.h"

#include <QAction>
#include <QDir>
#include <QToolButton>

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace kiv;
using namespace kiv::test;

namespace {

// An empty `kiv` becomes nullopt, so the entry has no such counts at all; a map holding only zeros
// is kept, and the two cases get different labels. `older` fills the counts keyed by number, and
// `cost` matters for the free cards.
ShopTransaction entry(const QString& id, QDateTime date, double total, double received,
                      TransactionType type = TransactionType::sale, KivCounts kiv = {}, double cost = 0,
                      CardCounts older = {})
{
    return ShopTransaction({.id = id,
                            .shopId = QStringLiteral("s"),
                            .cardCounts = std::move(older),
                            .totalAmount = total,
                            .amountReceived = received,
                            .costOfGoodsSold = cost,
                            .date = date,
                            .type = type,
                            .kivCounts = kiv.empty() ? std::nullopt : std::optional<KivCounts>(std::move(kiv))});
}

// The pointer leads into the view's own rows, so the view must outlive it. It is null for an id
// outside the month, and the tests read it unchecked, so they ask only for entries of the month
// they built.
const LedgerRow* rowOf(const LedgerMonthView& view, const QString& id)
{
    for (const LedgerRow& r : view.rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

}  // namespace

class ReportsLedger : public ReportsFixture {};

TEST_F(ReportsLedger, RowsCarryTheRunningBalanceOfEverySaleKind)
{
    // Opening balance 100; April's entries come after March's, whatever the list order.
    const std::vector<ShopTransaction> entries{
        entry("pay", at(2026, 4, 3), 0, 250),                                       // a payment without cards
        entry("sale", at(2026, 3, 20), 500, 200, TransactionType::sale, {{"T-500", 1}}),
        entry("credit", at(2026, 4, 1), 300, 0, TransactionType::creditSale, {{"T-100", 3}}),
        entry("free", at(2026, 4, 2), 0, 0, TransactionType::promotion, {{"T-50", 12}}, 600),
        entry("return", at(2026, 4, 5), -150, 0, TransactionType::sale, {{"T-50", -3}}),
        entry("over", at(2026, 4, 7), 0, 500),
    };
    // Balances are reckoned by date: 100 + 500 - 200 = 400, + 300 = 700, - 250 = 450, - 150 = 300,
    // - 500 = -200.
    const auto balances = ShopLedgerView::runningBalances(entries, 100);
    EXPECT_DOUBLE_EQ(balances["sale"], 400);
    EXPECT_DOUBLE_EQ(balances["credit"], 700);
    // Free cards change no debt, so they get no entry at all, and the payment after them carries
    // on from 700.
    EXPECT_FALSE(balances.contains("free"));
    EXPECT_DOUBLE_EQ(balances["pay"], 450);
    EXPECT_DOUBLE_EQ(balances["return"], 300);
    EXPECT_DOUBLE_EQ(balances["over"], -200);

    // The month only picks rows; the balances come from the whole history, so March's sale still
    // counts in April's figures though its row is absent.
    const LedgerMonthView april = ShopLedgerView::month(entries, balances, {2026, 4});
    QStringList order;
    for (const LedgerRow& r : april.rows)
        order << r.id;
    // Newest first, the reverse of the order in which the balances are reckoned.
    EXPECT_EQ(order, (QStringList{"over", "return", "pay", "free", "credit"}));

    const LedgerRow* pay = rowOf(april, "pay");
    // An entry without card counts shows a dash, while its zero total is still written as "0".
    EXPECT_EQ(pay->cards, "\u2014");
    EXPECT_EQ(pay->total, "0");
    EXPECT_EQ(pay->collected, "250");
    // The extra is what was received beyond the entry's own total, 250 - 0. The leading U+200E is
    // a left-to-right mark, which keeps the plus sign before the number in right-to-left text.
    EXPECT_EQ(pay->extra, "\u200E+250 extra");
    EXPECT_EQ(pay->balance, "450");
    EXPECT_EQ(pay->balanceKind, LedgerBalanceKind::owed);

    const LedgerRow* ret = rowOf(april, "return");
    // A return keeps its minus sign in both the total and the card count.
    EXPECT_EQ(ret->total, "-150");
    EXPECT_EQ(ret->cards, "T-50 \u00D7-3");
    EXPECT_EQ(ret->extra, "\u200E+150 extra");  // received (0) exceeds the negative total

    const LedgerRow* free = rowOf(april, "free");
    // The total column shows the 600 the cards cost, not the entry's total of 0, and nothing can
    // be collected on it.
    EXPECT_TRUE(free->free);
    EXPECT_EQ(free->total, "600");
    EXPECT_EQ(free->collected, "\u2014");
    EXPECT_EQ(free->balanceKind, LedgerBalanceKind::expense);

    const LedgerRow* over = rowOf(april, "over");
    // A balance below zero is the shop's credit: -200 is shown as +200, and the kind tells it from
    // a debt.
    EXPECT_EQ(over->balanceKind, LedgerBalanceKind::credit);
    EXPECT_EQ(over->balance, "\u200E+200");

    // The month's sums: free cards raise the free cost only; the due never drops below 0.
    EXPECT_DOUBLE_EQ(april.freeCost, 600);
    // Sales are 300 - 150 = 150 and collections 250 + 500 = 750, which would leave -600 due
    // without the floor. The payments and the free cards add nothing to the sales.
    EXPECT_DOUBLE_EQ(april.salesTotal, 150);
    EXPECT_DOUBLE_EQ(april.collected, 750);
    EXPECT_DOUBLE_EQ(april.due, 0);
    EXPECT_EQ(ShopLedgerView::footerValue(april.due), "\u2014");
    EXPECT_EQ(ShopLedgerView::footerValue(600), "600");

    // A month without entries gives a view with no rows.
    EXPECT_TRUE(ShopLedgerView::month(entries, balances, {2026, 2}).rows.empty());
}

TEST_F(ReportsLedger, ABalanceWithinAThousandthIsZeroAndCarriesOnFromZero)
{
    // The first entry leaves 100 - 99.9995 = 0.0005, which is taken as 0. The second then gives 0
    // + 50 - 60 = -10; had the remainder been carried on, it would be -9.9995.
    const std::vector<ShopTransaction> entries{entry("a", at(2026, 1, 1), 100, 99.9995),
                                               entry("b", at(2026, 1, 2), 50, 60)};
    const auto balances = ShopLedgerView::runningBalances(entries, 0);
    // Compared exactly, because the balance must be set to zero and not merely come close to it.
    EXPECT_EQ(balances["a"], 0.0);
    EXPECT_DOUBLE_EQ(balances["b"], -10);
    const LedgerMonthView view = ShopLedgerView::month(entries, balances, {2026, 1});
    EXPECT_EQ(rowOf(view, "a")->balance, "0");
    EXPECT_EQ(rowOf(view, "a")->balanceKind, LedgerBalanceKind::settled);
    EXPECT_EQ(rowOf(view, "b")->balanceKind, LedgerBalanceKind::credit);
    EXPECT_EQ(rowOf(view, "b")->extra, "\u200E+10 extra");

    // The model shows the credit as "Credit" over its amount, and the free kind's word.
    LedgerTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The last two arguments are the words for a credit balance and for free cards; the list
    // before them holds the column headings, one of them blank.
    model.setTexts({"DATE", "", "CARDS", "TOTAL", "COLLECTED", "BALANCE"}, "Credit", "Expense");
    model.setRows(view.rows);
    ASSERT_EQ(model.rowCount(), 2);  // newest first: "b" on top
    // A credit takes two lines: the display text is the word, and the amount comes through a role
    // of its own. A settled balance keeps its number as the display text.
    EXPECT_EQ(model.data(model.index(0, LedgerTableModel::balance)).toString(), "Credit");
    EXPECT_EQ(model.data(model.index(0, LedgerTableModel::balance), LedgerTableModel::SecondLineRole).toString(),
              "\u200E+10");
    EXPECT_EQ(model.data(model.index(1, LedgerTableModel::balance)).toString(), "0");
    // The key is the entry's id, which names the row whatever its position.
    EXPECT_EQ(model.data(model.index(0, 0), LedgerTableModel::KeyRole).toString(), "b");
}

TEST_F(ReportsLedger, MonthControlStopsAtTheCurrentMonthAndCrossesTheYear)
{
    // The date is passed in, so the limit does not depend on the day the test runs.
    const QDate today(2026, 6, 15);
    EXPECT_EQ(ShopLedgerView::next({2026, 6}, today), (LedgerMonth{2026, 6}));
    // A month already past the current one stays where it is; it is neither advanced nor pulled
    // back to June.
    EXPECT_EQ(ShopLedgerView::next({2027, 1}, today), (LedgerMonth{2027, 1}));
    EXPECT_EQ(ShopLedgerView::next({2026, 5}, today), (LedgerMonth{2026, 6}));
    EXPECT_EQ(ShopLedgerView::next({2025, 12}, today), (LedgerMonth{2026, 1}));
    // Stepping back crosses from January to the December before.
    EXPECT_EQ(ShopLedgerView::previous({2026, 1}), (LedgerMonth{2025, 12}));
    EXPECT_EQ(ShopLedgerView::previous({1990, 3}), (LedgerMonth{1990, 2}));
    EXPECT_EQ(ShopLedgerView::monthLabel({2026, 1}), "January 2026");
}

TEST_F(ReportsLedger, CardLabelsNameTheCountsOfEachKind)
{
    struct Case {
        ShopTransaction t;
        const char* label;
    };
    // Kinds with a count of 0 are left out and the rest are joined by two spaces. Counts keyed by
    // number get the "T-" prefix, so 500 reads "T-500". No counts at all give a dash, but counts
    // that are all zero give an empty text. The dates are left unset, as the label does not need
    // them.
    const Case cases[] = {
        {entry("k", {}, 0, 0, TransactionType::sale, {{"T-50", 12}, {"T-100", 0}, {"Card 2000", 2}}),
         "T-50 \u00D712  Card 2000 \u00D72"},
        {entry("c", {}, 0, 0, TransactionType::sale, {}, 0, {{500, 3}, {1000, 1}}), "T-500 \u00D73  T-1000 \u00D71"},
        {entry("n", {}, 0, 0), "\u2014"},
        {entry("z", {}, 0, 0, TransactionType::sale, {{"T-50", 0}}), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShopLedgerView::cardLabel(c.t), c.label) << c.t.id.toStdString();
}

TEST_F(ReportsLedger, ExportListsEveryMonthNewestFirstInPlainTexts)
{
    const std::vector<ShopTransaction> entries{
        entry("old", at(2025, 11, 3), 500, 200, TransactionType::sale, {{"T-500", 1}}),
        entry("free", at(2026, 4, 2), 0, 0, TransactionType::promotion, {{"T-50", 12}}, 600),
        entry("credit", at(2026, 2, 1), 300, 0, TransactionType::creditSale)};
    // Entries of three different months, given out of order, come back as one list: April 2026,
    // February 2026, November 2025.
    const ExportRows rows = ShopLedgerView::exportRows(entries, {});
    ASSERT_EQ(rows.size(), 3u);
    const auto text = [](const ExportValue& v) { return exportValueText(v); };
    EXPECT_EQ(text(rows[0][0]), "2026-04-02");
    EXPECT_EQ(text(rows[0][1]), "Free");
    // Export amounts have two decimals, and a free entry again puts its cost in the total column,
    // with a word in place of the balance.
    EXPECT_EQ(text(rows[0][3]), "600.00");
    EXPECT_EQ(text(rows[0][4]), "\u2014");
    EXPECT_EQ(text(rows[0][5]), "Expense");
    // A credit sale is exported under the same word as an ordinary one.
    EXPECT_EQ(text(rows[1][1]), "Sale");
    // This is the entry's own 300 - 0; the 300 left unpaid on "old" is not added to it.
    EXPECT_EQ(text(rows[1][5]), "300.00");
    EXPECT_EQ(text(rows[2][0]), "2025-11-03");
    EXPECT_EQ(text(rows[2][2]), "T-500 \u00D71");
    EXPECT_EQ(text(rows[2][4]), "200.00");
    // The title turns spaces into underscores but keeps the slash, so it is not yet a file name.
    EXPECT_EQ(ShopLedgerView::exportTitle("a/b c"), "Shop_a/b_c_AllTransactions");
}

TEST_F(ReportsLedger, TheViewSteppedByItsChevronsExportsEveryMonthInsideDownloads)
{
    // The slash in the name is the point: taken as it is, it would split the file's path into a
    // folder and a file.
    const Shop shop({.id = "s", .name = "a/b c", .address = {}, .location = {}, .ownerName = {}, .ownerPhone = {}});
    UnifiedTransactionLedger ledger(locale, shop);
    ledger.resize(900, 600);
    ledger.show();
    ledger.setTransactions({entry("may", at(2026, 5, 3), 500, 200, TransactionType::sale, {{"T-500", 1}}),
                            entry("free", at(2026, 6, 2), 0, 0, TransactionType::promotion, {{"T-50", 12}}, 600),
                            entry("old", at(2025, 12, 30), 100, 100)});
    // The view opens on the fixture's current month, not on that of the first entry in the list.
    EXPECT_EQ(ledger.monthLabel(), "June 2026");
    EXPECT_EQ(ledger.model().rowCount(), 1);
    // June holds only free cards, so its sales show a dash, while the last of the footer values
    // read here carries their cost of 600.
    EXPECT_EQ(ledger.footerText(0), "\u2014");
    EXPECT_EQ(ledger.footerText(3), "600");
    // June is the current month, so this click changes nothing.
    QTest::mouseClick(ledger.nextButton(), Qt::LeftButton);
    EXPECT_EQ(ledger.shownMonth(), (LedgerMonth{2026, 6}));
    // Six steps back from June 2026 lead over the new year to December 2025.
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(ledger.previousButton(), Qt::LeftButton);
    EXPECT_EQ(ledger.shownMonth(), (LedgerMonth{2025, 12}));
    EXPECT_EQ(ledger.model().rowCount(), 1);
    QTest::mouseClick(ledger.previousButton(), Qt::LeftButton);
    EXPECT_TRUE(ledger.isEmptyMonth());
    EXPECT_EQ(ledger.emptyText(), "No transactions in November 2025");
    // With no rows, the table shrinks to its heading.
    EXPECT_EQ(ledger.table()->height(), LedgerTableModel::kHeadingHeight);

    const QString folder = ExportEngineService::downloadsFolder();
    // Triggered while the empty November is shown, so the rows in the file cannot come from the
    // visible month alone.
    ledger.exportButton()->csvAction()->trigger();
    const QString file = QDir(folder).filePath("Shop_a_b_c_AllTransactions.csv");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }));
    // The file's existence does not show that writing has ended, so the test also waits for the
    // button to be free before reading.
    ASSERT_TRUE(waitUntil([&] { return !ledger.exportButton()->isBusy(); }));
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Takes out the byte order mark, which would otherwise cling to the first heading and break
    // its comparison.
    const QString text = QString::fromUtf8(csv.readAll()).remove(QChar(0xFEFF));
    // Lines end in CRLF, and skipping empty parts drops the one after the last line end.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The heading and three entries, whose lines are read by index below.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[0], "Date,Type,Cards,Total/Cost,Collected,Balance/Note");
    // Only the start and end of the line are checked, which leaves the text of the cards column
    // open.
    EXPECT_TRUE(lines[1].startsWith("2026-06-02,Free,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(",600.00,\u2014,Expense")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("2026-05-03,Sale,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",500.00,200.00,300.00")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("2025-12-30,Sale,")) << lines[3].toStdString();
}
