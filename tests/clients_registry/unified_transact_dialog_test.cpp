// The sale and collection dialog over the real database: what a confirmation writes and says,
// the cards it takes, the refusals, a delegate's sale, and a dialog closed or pressed twice
// during the write; its pictures after a scan.

#include "card_scanner_fixture.h"

#include "core/data/local/finance_database.h"
#include "core/theme/app_colors.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/screens/unified_transact_dialog.h"
#include "support/seeded_business.h"

#include <QLineEdit>
#include <QPushButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// Puts the dialog on the scanner fixture's database and replaces its two outer services. The
// invoice service stores each payload in invoices and hands back a fixed path; the record service
// counts the call, waits at writeGate and then writes through FinanceDatabase, so a rollback comes
// from the real database. A test goes open(), type(), confirmAndWait(), then reads the rows back
// by SQL and the messages through the presenter.
class UnifiedTransactDialogTest : public CardScannerFixture {
protected:
    void SetUp() override
    {
        CardScannerFixture::SetUp();
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        rbac = std::make_unique<RbacProvider>();
        // The active user is set only once loading has ended. A failure here skips the test's body
        // but not TearDown(), which must therefore cope with a dialog and a window that were never
        // made.
        ASSERT_TRUE(waitUntil([&] { return !rbac->isLoading(); }));
        rbac->setActiveUser(userWith(SystemRole::kOwnerId));
        saveShop(QStringLiteral("s1"), 0, QStringLiteral("Al Noor"));
        // Ten cards of each type, at the prices open() hands to the dialog. The tests pick cards
        // by position, gold[0] to gold[9], and count on ids that rise in that order, gold before
        // silver.
        gold = addBatch(kGoldBatch, QStringLiteral("Gold"), 10, 1000.0);
        silver = addBatch(QStringLiteral("B_SILVER"), QStringLiteral("Silver"), 10, 250.5);
    }

    void TearDown() override
    {
        // The dialog goes first because its services refer to rbac and to this fixture. The
        // presenter captures this too, so it is emptied before the fixture goes away.
        delete m_dialog.data();
        m_window.reset();
        rbac.reset();
        FloatingMessages::setPresenter({});
        CardScannerFixture::TearDown();
    }

    // The id must be that of the shop stored in SetUp(), since soldTo("s1") looks for the cards
    // under it.
    Shop alNoor() const
    {
        return Shop({.id = QStringLiteral("s1"), .name = QStringLiteral("Al Noor"), .address = QStringLiteral("Main St"),
                     .location = QStringLiteral("North"), .ownerName = QStringLiteral("Owner"), .ownerPhone = QStringLiteral("+967 777")});
    }

    UnifiedTransactDialog& open(QSize window = {1280, 800})
    {
        // Replacing the window destroys the old one together with the dialog it owns. A reference
        // from an earlier open() is dead afterwards; m_dialog follows the new dialog.
        m_window = std::make_unique<QWidget>();
        m_window->resize(window);
        m_window->show();
        UnifiedTransactServices services{db(), *rbac, locale, [this](InvoicePayload p) -> QCoro::Task<std::optional<QString>> {
                                             invoices.push_back(std::move(p));
                                             co_return QStringLiteral("/home/x/Documents/Kiv/Invoices/Invoice_Al Noor_1.pdf");
                                         }};
        services.record = [this](AtomicSaleArgs args) -> QCoro::Task<void> {
            // Counted ahead of the gate, so that a test can see the write was reached while it
            // still waits.
            ++records;
            co_await writeGate.pass();
            co_await FinanceDatabase(db()).atomicSaleRecord(std::move(args));
        };
        m_dialog = new UnifiedTransactDialog(std::move(services), alNoor(),
                                             {{QStringLiteral("Gold"), 1000, 10}, {QStringLiteral("Silver"), 250.5, 10}}, m_window.get());
        m_dialog->open();
        // The dialog is handed over only after a first delivery of the stock, which its figures
        // and checks depend on. EXPECT is used because ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([&] { return m_dialog->inventoryDeliveries() >= 1; }));
        return *m_dialog;
    }

    // setText() passes by any validator on the field, so this does not show what the keyboard
    // would refuse.
    void type(const QString& cardType, const QString& quantity) { m_dialog->quantityField(cardType)->setText(quantity); }
    void confirmAndWait()
    {
        QTest::mouseClick(findByKey<QPushButton>(m_dialog, QStringLiteral("transact_confirm")), Qt::LeftButton);
        // Three outcomes end the wait: the dialog was deleted, it was hidden after a sale, or it
        // is still open and no longer busy after a refusal. A timeout leaves only this helper, so
        // the test's own checks still run.
        ASSERT_TRUE(waitUntil([&] { return !m_dialog || !m_dialog->isVisible() || !m_dialog->isBusy(); }));
        settle();
    }

    struct Entry {
        double total = 0, received = 0;
        QString metadata;
    };
    std::vector<Entry> entries()
    {
        // There is no ORDER BY, so with several rows their order is open; the tests read a row by
        // its index only when there is exactly one.
        return sync(db().run([](DbSession& s) {
            std::vector<Entry> out;
            for (const SqlRow& r : s.customSelect(QStringLiteral("SELECT total_amount, amount_received, metadata FROM shop_transactions_table")))
                out.push_back({r.at(0).toDouble(), r.at(1).toDouble(), r.at(2).toText()});
            return out;
        }));
    }
    // Ordered by id so that the result compares with a plain list of ids, whatever order the cards
    // were assigned in.
    std::vector<std::int64_t> soldTo(const QString& shop)
    {
        return sync(db().run([shop](DbSession& s) {
            std::vector<std::int64_t> ids;
            for (const SqlRow& r : s.customSelect(QStringLiteral("SELECT id FROM vouchers WHERE status = 1 AND assigned_shop_id = ? ORDER BY id"), {shop}))
                ids.push_back(r.at(0).toInt());
            return ids;
        }));
    }
    QStringList auditActions()
    {
        return sync(db().run([](DbSession& s) {
            QStringList actions;
            // The action column already names the user for a delegate, as in "SELL_CARDS — seller
            // (u_seller)"; the bar and the details follow it.
            for (const SqlRow& r : s.customSelect(QStringLiteral("SELECT action, details FROM audit_logs ORDER BY id")))
                actions << r.at(0).toText() + QStringLiteral(" | ") + r.at(1).toText();
            return actions;
        }));
    }
    QStringList texts() { return messageTextsOf(messages); }

    std::unique_ptr<RbacProvider> rbac;
    std::vector<std::int64_t> gold, silver;
    std::unique_ptr<QWidget> m_window;
    // Turns null by itself when the window takes the dialog with it, which confirmAndWait() and
    // TearDown() rely on.
    QPointer<UnifiedTransactDialog> m_dialog;
    std::vector<FloatingMessage> messages;
    std::vector<InvoicePayload> invoices;
    // Open from the start, so a write passes straight through unless a test closes the gate.
    TestGate writeGate{true};
    int records = 0;
};

}  // namespace

TEST_F(UnifiedTransactDialogTest, ACollectionAloneMovesNoCard)
{
    UnifiedTransactDialog& d = open();
    d.amountField()->setText(QStringLiteral("500"));
    confirmAndWait();
    // A confirmed dialog may be hidden or already deleted; either counts as closed.
    EXPECT_FALSE(m_dialog && m_dialog->isVisible());
    const auto rows = entries();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].total, 0);
    EXPECT_EQ(rows[0].received, 500);
    // A collection leaves kivCounts out entirely; a sale adds it after adjustmentStatus.
    EXPECT_EQ(rows[0].metadata,
              QStringLiteral(R"({"cardCounts":{},"proposedTotalAmount":null,"proposedAmountReceived":null,"adjustmentStatus":"none"})"));
    EXPECT_TRUE(soldTo(QStringLiteral("s1")).empty());
    ASSERT_TRUE(waitUntil([&] { return texts().size() == 2; }));
    // The card line stays empty, and 500 collected against a total of 0 reads as fully paid.
    EXPECT_EQ(texts()[0], QStringLiteral("Sale confirmed for Al Noor\n🎫 \n0 total  •  Fully paid ✓"));
    // Only the file's name is shown out of the path the invoice service returned.
    EXPECT_EQ(texts()[1], QStringLiteral("📄 Invoice saved: Invoice_Al Noor_1.pdf"));
    EXPECT_EQ(messages[1].actionText, QStringLiteral("OK"));
    ASSERT_EQ(invoices.size(), 1u);
    EXPECT_TRUE(invoices[0].items.empty());
    EXPECT_EQ(invoices[0].amountCollected, 500);
    EXPECT_EQ(invoices[0].shopPhone, QStringLiteral("+967 777"));
}

TEST_F(UnifiedTransactDialogTest, ScannedCardsGoFirstThenTheLowestFreeOnes)
{
    UnifiedTransactDialog& d = open();
    d.applyScan({{kGoldBatch, "Gold", 1000, gold[6]}, {kGoldBatch, "Gold", 1000, gold[7]}, {kGoldBatch, "Gold", 1000, gold[8]},
                 {"B_SILVER", "Silver", 250.5, silver[4]}});
    EXPECT_EQ(d.quantityField("Gold")->text(), QStringLiteral("3"));
    EXPECT_EQ(d.quantityField("Silver")->text(), QStringLiteral("1"));
    // 3 × 1000 + 1 × 250.5.
    EXPECT_EQ(d.expectedRevenue(), 3250.5);
    // A second scan replaces the first: Silver keeps its quantity but comes from stock.
    d.applyScan({{kGoldBatch, "Gold", 1000, gold[6]}, {kGoldBatch, "Gold", 1000, gold[7]}, {kGoldBatch, "Gold", 1000, gold[8]}});
    EXPECT_FALSE(d.scannedIds().contains("Silver"));
    // Two more than were scanned: gold[6], gold[7] and gold[8] go, and the other two are the
    // lowest free ones, gold[0] and gold[1]. Silver has lost its scanned silver[4] and so takes
    // silver[0].
    type("Gold", "5");
    EXPECT_EQ(findByKey<QLabel>(&d, "transact_row_0_stock")->text(), QStringLiteral("5 / 10"));
    confirmAndWait();
    EXPECT_EQ(soldTo("s1"), (std::vector<std::int64_t>{gold[0], gold[1], gold[6], gold[7], gold[8], silver[0]}));
    ASSERT_EQ(entries().size(), 1u);
    // 5 × 1000 + 250.5 with nothing collected, so the message below shows the whole sum as
    // outstanding.
    EXPECT_EQ(entries()[0].total, 5250.5);
    EXPECT_EQ(entries()[0].received, 0);
    EXPECT_TRUE(entries()[0].metadata.endsWith(QStringLiteral(R"("kivCounts":{"Gold":5,"Silver":1}})")));
    ASSERT_FALSE(texts().isEmpty());
    EXPECT_EQ(texts()[0], QStringLiteral("Sale confirmed for Al Noor\n🎫 5× Gold | 1× Silver\n5,250.5 total  •  5,250.5 Outstanding"));
    ASSERT_TRUE(waitUntil([&] { return invoices.size() == 1u; }));
    EXPECT_EQ(invoices[0].items, (std::vector<InvoiceLineItem>{{"Gold", 5, 1000}, {"Silver", 1, 250.5}}));

    // Fewer than scanned: the first ones scanned.
    open();
    // Scanned in the order 9, 2, 3 and cut to two, the sale takes gold[9] and gold[2]. Picking by
    // the lowest id would have taken gold[2] and gold[3].
    m_dialog->applyScan({{kGoldBatch, "Gold", 1000, gold[9]}, {kGoldBatch, "Gold", 1000, gold[2]}, {kGoldBatch, "Gold", 1000, gold[3]}});
    type("Gold", "2");
    m_dialog->amountField()->setText(QStringLiteral("5000"));
    confirmAndWait();
    // The first sale's cards belong to the same shop, so single ids are counted instead of
    // comparing the whole list.
    const auto sold = soldTo("s1");
    EXPECT_EQ(std::count(sold.begin(), sold.end(), gold[9]) + std::count(sold.begin(), sold.end(), gold[2]), 2);
    EXPECT_EQ(std::count(sold.begin(), sold.end(), gold[3]), 0);
    EXPECT_TRUE(texts().contains(QStringLiteral("Sale confirmed for Al Noor\n🎫 2× Gold\n2,000 total  •  Fully paid ✓")))
        << texts().join('|').toStdString();
}

TEST_F(UnifiedTransactDialogTest, RefusalsWriteNothing)
{
    UnifiedTransactDialog& d = open();
    // The pairs fix the order of the checks: -5 without cards is nothing to do, and only with a
    // card is it negative. 12 cards pass the amount checks and fail on the stock of 10.
    const struct {
        QString gold, amount, message;
    } cases[] = {
        {"0", "0", "Enter at least 1 card to sell OR an amount to collect."},
        {"0", "-5", "Enter at least 1 card to sell OR an amount to collect."},
        {"1", "-5", "⚠️ Amount collected cannot be negative."},
        {"1", "inf", "Amount must be a finite number."},
        {"1", "nan", "Amount must be a finite number."},
        {"12", "0", "⚠️ Insufficient cards \"Gold\". Requested: 12, Available: 10."},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the comparison below also proves that a refusal gives one
        // message and no more.
        messages.clear();
        type("Gold", c.gold);
        d.amountField()->setText(c.amount);
        confirmAndWait();
        ASSERT_EQ(texts(), QStringList{c.message}) << c.gold.toStdString() << " " << c.amount.toStdString();
        EXPECT_TRUE(d.isVisible());
    }
    EXPECT_EQ(messages.back().colour, AppColors::dangerDeep);
    // The stock cell turns red and negative.
    EXPECT_EQ(findByKey<QLabel>(&d, "transact_row_0_stock")->text(), QStringLiteral("-2 / 10"));
    EXPECT_TRUE(findByKey<QLabel>(&d, "transact_row_0_stock")->property("low").toBool());
    // The refusals above came before the record service was called at all.
    EXPECT_EQ(records, 0);
    EXPECT_TRUE(entries().empty());

    // A scanned card sold elsewhere before the confirmation: all of it rolled back.
    messages.clear();
    type("Gold", "0");
    d.applyScan({{kGoldBatch, "Gold", 1000, gold[6]}});
    // Marks the seventh card, gold[6], as sold to another shop. One card is wanted and 9 are left,
    // so the count check passes and the refusal has to come from the write, which finds 0 of the 1
    // card expected.
    setCards(kGoldBatch, 7, 7, 1, QStringLiteral("other"));
    ASSERT_TRUE(waitUntil([&] { return d.liveStock("Gold") == 9; }));
    confirmAndWait();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Sale failed — rolled back. Details: Voucher assignment mismatch: expected 1, "
                                                  "assigned 0. Some cards are no longer available - sale rolled back.")});
    EXPECT_TRUE(d.isVisible());
    // The entry and the cards stand or fall together: a failed assignment leaves no row behind,
    // and no invoice is asked for.
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(soldTo("s1").empty());
    EXPECT_TRUE(invoices.empty());
}

TEST_F(UnifiedTransactDialogTest, ADelegatesSaleIsLoggedAndTheOwnersIsNot)
{
    open();
    type("Gold", "1");
    confirmAndWait();
    rbac->setActiveUser(userWith(QStringLiteral("seller"), {SystemPermission::canViewClients, SystemPermission::canSellCards}));
    open();
    type("Silver", "2");
    confirmAndWait();
    QStringList sells, atomic;
    for (const QString& a : auditActions()) {
        // Both sales leave an ATOMIC_SALE row, whoever sells; only the delegate's adds SELL_CARDS,
        // with 2 × 250.5 = 501 as its total.
        if (a.startsWith("SELL_CARDS"))
            sells << a;
        if (a.startsWith("ATOMIC_SALE"))
            atomic << a;
    }
    EXPECT_EQ(atomic.size(), 2);
    EXPECT_EQ(sells, QStringList{QStringLiteral("SELL_CARDS — seller (u_seller) | Sold to \"Al Noor\": 2× Silver — Total: 501")});

    // Without the right to sell: refused, nothing written.
    rbac->setActiveUser(userWith(QStringLiteral("viewer"), {SystemPermission::canViewClients}));
    messages.clear();
    open();
    type("Gold", "1");
    confirmAndWait();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("You do not have permission to perform this action.")});
    // The two sales made above and no third.
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(UnifiedTransactDialogTest, ClosedOrPressedAgainDuringTheWrite)
{
    rbac->setActiveUser(userWith(QStringLiteral("seller"), {SystemPermission::canViewClients, SystemPermission::canSellCards}));
    UnifiedTransactDialog& d = open();
    type("Gold", "2");
    // Closed only after open(), so that the next write stops at the gate and the dialog stays
    // busy.
    writeGate.close();
    QPushButton* confirm = findByKey<QPushButton>(&d, "transact_confirm");
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return records == 1; }));
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Enter in the amount is a second way to confirm, so it has to be held off like the button.
    QTest::keyClick(d.amountField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(records, 1);
    // Closed while the write waits: the sale and the delegate's entry stay, nothing else.
    d.reject();
    writeGate.open();
    ASSERT_TRUE(waitUntil([&] { return entries().size() == 1u; }));
    settle();
    EXPECT_EQ(soldTo("s1").size(), 2u);
    EXPECT_TRUE(auditActions().filter("SELL_CARDS").size() == 1);
    // A closed dialog neither reports the sale nor asks for an invoice, though the write itself
    // went through.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(invoices.empty());
}

TEST_F(UnifiedTransactDialogTest, KeyboardAloneAndPictures)
{
    AppLook look;
    for (const auto& [device, size] : {std::pair<const char*, QSize>{nullptr, {1280, 800}}, {"phone", {412, 915}}}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            // The look is set before open(), so that the dialog is built in that language and for
            // that device.
            AppLook::use(locale, lang, device);
            delete m_dialog.data();
            UnifiedTransactDialog& d = open(size);
            d.applyScan({{kGoldBatch, "Gold", 1000, gold[0]}, {kGoldBatch, "Gold", 1000, gold[1]}, {"B_SILVER", "Silver", 250.5, silver[0]}});
            d.amountField()->setText(QStringLiteral("1500"));
            settle();
            EXPECT_LE(d.width(), size.width());
            saveScreenshot(&d, QStringLiteral("sale_dialog_scanned"), lang, size.width());
        }
    }
    // Tab walks the quantities and the amount to the buttons; Enter in the amount confirms.
    AppLook::use(locale, QStringLiteral("en"));
    delete m_dialog.data();
    UnifiedTransactDialog& d = open();
    // Focus is reported only for the active window, so the dialog is made active before the Tab
    // key is tried.
    QApplication::setActiveWindow(&d);
    d.quantityField("Gold")->setFocus();
    QTest::keyClick(d.quantityField("Gold"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.quantityField("Silver"));
    // Tab selects the field's "0"; letters are refused as typed.
    QTest::keyClicks(d.quantityField("Silver"), QStringLiteral("3x"));
    EXPECT_EQ(d.quantityField("Silver")->text(), QStringLiteral("3"));
    QTest::keyClick(d.quantityField("Silver"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.amountField());
    QTest::keyClick(d.amountField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return entries().size() == 1u; }));
    // Three Silver cards and one entry: the dialogs opened for the pictures were never confirmed.
    EXPECT_EQ(soldTo("s1").size(), 3u);
}
