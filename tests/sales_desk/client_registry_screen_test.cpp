// The card sales desk over a fixture card list handed in through its card source, with the real
// card holder and inventory controller behind it: the tabs under filters and search, the summary
// figures, the pasted login address, the two dialogs and what they hand the controller; and the
// route itself, whose card list is empty.

#include "cards_hub/cards_hub_fixture.h"
#include "desk_cards.h"
#include "local_data/card_store_helpers.h"

#include "core/repositories/sql_clients_repository.h"
#include "core/routing/app_routes.h"
#include "core/utils/detach.h"
#include "features/cards/models/card_desk_model.h"
#include "features/cards/screens/client_registry_screen.h"
#include "features/cards/widgets/card_desk_delegate.h"
#include "features/cards/widgets/sell_card_dialog.h"
#include "features/cards/widgets/summary_chip.h"
#include "providers/inventory_controller.h"
#include "support/focus_chain.h"
#include "support/row_views.h"
#include "widgets/navigator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>

using namespace kiv;
using namespace kiv::test;

namespace {

// Drives the real sales desk screen by clicks, keys and field edits, then checks the rows, chips,
// dialogs and stored card states. open() starts the blueprints, builds the inventory controller on
// them and then the screen, whose cards come from the fixture's `cards` list. Sales go to the
// database instead, so the sell test first adds rows with the same user names. throughDialog()
// presses a row's button and hands the modal dialog to the test, and storedStatus() reads back
// what the action wrote.
Voucher screenTestCard(const QString& username, VoucherStatus status, const QString& profileId, const QString& batch, double price)
{
    return deskCard(username, status, profileId, QStringLiteral("Gold"), batch, price);
}

class ClientRegistryTest : public CardsHubTest {
protected:
    void SetUp() override
    {
        CardsHubTest::SetUp();
        // The row keys used in the tests are "id_" plus the user name. open() supplies a blueprint
        // for g1 only, so the g2 cards have none unless a test passes one in. Between them the
        // cards give the chips two available, one sold, one promotional and 95.00 of revenue.
        cards = {
            screenTestCard(QStringLiteral("AB12cd"), VoucherStatus::available, QStringLiteral("g1"), QStringLiteral("B-June"), 0),
            screenTestCard(QStringLiteral("xy%2B9"), VoucherStatus::available, QStringLiteral("g2"), QStringLiteral("B-July"), 0),
            screenTestCard(QStringLiteral("ZZ77"), VoucherStatus::sold, QStringLiteral("g1"), QStringLiteral("B-June"), 95),
            screenTestCard(QStringLiteral("QQ01"), VoucherStatus::promotional, QStringLiteral("g2"), QStringLiteral("B-July"), 0),
        };
    }
    void TearDown() override
    {
        // The screen refers to the inventory controller and the voucher holder, and the controller
        // to the holder, so they go in that order. settle() runs while the controller is still
        // alive.
        screen.reset();
        settle();
        inventory.reset();
        CardsHubTest::TearDown();
    }

    // Gold is put in front of the test's own templates, so it is the first blueprint in the filter
    // list. Its price of 95.9 has a fraction on purpose: the sell dialog has to offer 95. The
    // screen stays owned by the fixture, and the returned reference is good until TearDown.
    ClientRegistryScreen& open(std::vector<CardTemplate> templates, QSize size = {1280, 720})
    {
        CardTemplate gold = blueprint(QStringLiteral("g1"), QStringLiteral("Gold"));
        gold.salePrice = 95.9;
        templates.insert(templates.begin(), gold);
        // This has to come first, as the controller takes a pointer to the voucher holder and the
        // screen a reference to it.
        startVouchers(templates);
        inventory = std::make_unique<InventoryController>(vouchers.get(), std::make_shared<SqlClientsRepository>(db));
        // The card source returns a copy of `cards` each time the screen asks, so the screen never
        // holds a reference into the fixture's list.
        screen = std::make_unique<ClientRegistryScreen>(*vouchers, *inventory, locale, navigator,
                                                        [this] { return cards; });
        screen->resize(size);
        screen->show();
        settle();
        return *screen;
    }

    static QStringList names(const std::vector<Voucher>& list)
    {
        QStringList out;
        for (const Voucher& v : list)
            out << v.username;
        return out;
    }
    // The values come in chip order: available, sold, promotional, revenue. The first three are
    // counts and the last is an amount with two decimals.
    QStringList chipValues() const
    {
        QStringList values;
        for (int i = 0; i < 4; ++i)
            values << findByKey<SummaryChip>(screen.get(), QStringLiteral("crd_chip_") + QString::number(i))->value();
        return values;
    }
    // Opens a dialog through a card's button ("sell" or "free"), lets `answer` act on it, and
    // waits for the action.
    void throughDialog(const QString& cardId, const QString& action, const std::function<void(QWidget*)>& answer)
    {
        // A failed ASSERT leaves only this helper, so `answer` is then not run and the calling
        // test goes on with its next line.
        ASSERT_TRUE(clickRowAction(screen->availableView(), cardId, CardDeskModel::actionsColumn, action));
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        // The helper does not close the dialog; `answer` has to end it with one of the dialog's
        // own buttons.
        answer(QApplication::activeModalWidget());
        settle();
    }
    // Reads the status column straight from the database, past the screen and its card list. The
    // tests see 0 for a card not yet sold, 1 after a sale and 4 after a free handout.
    std::int64_t storedStatus(const QString& username)
    {
        return runJob(*db, [username](DbSession& s) {
            return s.selectValue(QStringLiteral("SELECT status FROM vouchers WHERE username = ?"), {username}).toInt();
        });
    }

    Navigator navigator;
    // Read through the screen's card source, so it has to outlive the screen; members are
    // destroyed in reverse order, which puts the screen first.
    std::vector<Voucher> cards;
    std::unique_ptr<InventoryController> inventory;
    std::unique_ptr<ClientRegistryScreen> screen;
};

}  // namespace

TEST_F(ClientRegistryTest, FiltersAndSearchNarrowTheTabsButNotTheFigures)
{
    // It has the same name as the Gold blueprint that open() adds but another id, so only the id
    // can tell the two entries apart.
    CardTemplate twin = blueprint(QStringLiteral("g2"), QStringLiteral("Gold"));
    open({twin});
    EXPECT_EQ(names(screen->availableRows()), (QStringList{"AB12cd", "xy%2B9"}));
    EXPECT_EQ(names(screen->historyRows()), (QStringList{"ZZ77", "QQ01"}));
    const QStringList figures = {"2", "1", "1", "95.00"};
    EXPECT_EQ(chipValues(), figures);

    // Two blueprints of one name are listed twice, each filtering by its own id.
    auto* blueprints = findByKey<QComboBox>(screen.get(), QStringLiteral("crd_blueprint_filter"));
    // One entry stands ahead of the two blueprints, which puts g1 at index 1 and g2 at index 2.
    ASSERT_EQ(blueprints->count(), 3);
    EXPECT_EQ(blueprints->itemText(1), QStringLiteral("Gold"));
    EXPECT_EQ(blueprints->itemText(2), QStringLiteral("Gold"));
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the test emits
    // the signal itself. The emission alone does not move the combo's current index.
    blueprints->activated(2);
    EXPECT_EQ(names(screen->availableRows()), QStringList{"xy%2B9"});

    // Any status empties Available Stock.
    auto* statuses = findByKey<QComboBox>(screen.get(), QStringLiteral("crd_status_filter"));
    EXPECT_EQ(statuses->itemText(0), QStringLiteral("All Statuses"));
    // The g2 filter is still in force here, and QQ01 passes both: it is promotional and belongs to
    // g2.
    statuses->activated(statuses->findText(QStringLiteral("Promotional")));
    EXPECT_TRUE(screen->availableRows().empty());
    EXPECT_EQ(names(screen->historyRows()), QStringList{"QQ01"});
    EXPECT_EQ(chipValues(), figures);

    QTest::mouseClick(findByKey<QPushButton>(screen.get(), QStringLiteral("crd_reset")), Qt::LeftButton);
    EXPECT_EQ(screen->filters().status, std::nullopt);
    EXPECT_EQ(screen->filters().blueprintId, std::nullopt);
    EXPECT_EQ(names(screen->availableRows()), (QStringList{"AB12cd", "xy%2B9"}));

    auto* search = findByKey<QLineEdit>(screen.get(), QStringLiteral("crd_search"));
    // The mixed case matches the batch "B-July", and the figures checked below stay those of the
    // whole card list.
    search->setText(QStringLiteral("b-JULY"));
    EXPECT_EQ(names(screen->historyRows()), QStringList{"QQ01"});
    EXPECT_EQ(chipValues(), figures);
    // "username=" without "?" or "&" before it is searched whole and stays in the field.
    search->setText(QStringLiteral("myusername=AB12cd"));
    // The rewrite of the field may come after setText returns, so the test lets events run before
    // it asserts that the text stayed.
    settle();
    EXPECT_EQ(search->text(), QStringLiteral("myusername=AB12cd"));
    EXPECT_TRUE(screen->availableRows().empty());
}

TEST_F(ClientRegistryTest, APastedLoginAddressLeavesTheUserName)
{
    open({});
    auto* search = findByKey<QLineEdit>(screen.get(), QStringLiteral("crd_search"));
    // Counts each change of the field's text. A count above two would mean that the rewritten text
    // had set off a rewrite of its own.
    int edits = 0;
    QObject::connect(search, &QLineEdit::textChanged, [&] { ++edits; });
    // The address spells the name "ab12CD" while the card is "AB12cd": the field keeps the
    // address's spelling and the search still finds the card.
    search->setText(QStringLiteral("http://hot.spot/login?username=ab12CD&password=ab12CD"));
    ASSERT_TRUE(waitUntil([&] { return search->text() == QStringLiteral("ab12CD"); }));
    settle();
    EXPECT_EQ(edits, 2);  // the paste, then the one rewrite
    EXPECT_EQ(names(screen->availableRows()), QStringList{"AB12cd"});

    // Here username is not the first parameter and follows an empty one. The name has to stay
    // "xy%2B9", since the card's user name contains the escape itself and a decoded "xy+9" would
    // not match it.
    search->setText(QStringLiteral("http://hot.spot/login?dst=&username=xy%2B9"));
    ASSERT_TRUE(waitUntil([&] { return search->text() == QStringLiteral("xy%2B9"); }));
    EXPECT_EQ(names(screen->availableRows()), QStringList{"xy%2B9"});
}

TEST_F(ClientRegistryTest, SellDialogOffersTheBlueprintPriceAndChecksTheTypedOne)
{
    // The screen shows the fixture's list, but the dialogs' actions change database rows, so both
    // cards need a row under the same user name.
    addCards(*db, {{.username = QStringLiteral("AB12cd"), .profileName = QStringLiteral("Gold")},
                   {.username = QStringLiteral("xy%2B9"), .profileName = QStringLiteral("Gold")}});
    open({});
    throughDialog(QStringLiteral("id_AB12cd"), CardDeskDelegate::kSell, [&](QWidget* dialog) {
        auto* price = findByKey<QLineEdit>(dialog, QStringLiteral("crd_sale_price"));
        auto* helper = findByKey<QLabel>(dialog, QStringLiteral("crd_sale_price_helper"));
        auto* confirm = findByKey<QPushButton>(dialog, QStringLiteral("crd_sell_confirm"));
        EXPECT_EQ(price->text(), QStringLiteral("95"));  // 95.9 cut toward zero
        // Only the value with decimals gets the hint about whole numbers; a negative number, plain
        // text, an empty field and "nan" share the other message.
        const std::pair<const char*, const char*> refused[] = {
            {"95.5", "Whole numbers only — no decimals (e.g. 95, 200)"},
            {"-1", "Enter a valid price (0 or more)"},
            {"abc", "Enter a valid price (0 or more)"},
            {"", "Enter a valid price (0 or more)"},
            {"nan", "Enter a valid price (0 or more)"},
        };
        for (const auto& [text, message] : refused) {
            price->setText(QString::fromLatin1(text));
            QTest::mouseClick(confirm, Qt::LeftButton);
            // A refused price has to leave the dialog open. The loop depends on that too, because
            // it goes on using the field, helper and button pointers found above.
            EXPECT_TRUE(dialog->isVisible()) << text;
            EXPECT_EQ(helper->text(), QString::fromUtf8(message)) << text;
        }
        // Zero is the lowest price accepted, and this click ends the dialog.
        price->setText(QStringLiteral("0"));
        QTest::mouseClick(confirm, Qt::LeftButton);
    });
    EXPECT_EQ(messageTexts().last(), QStringLiteral("✓ Card AB12cd sold for 0 YER"));
    // The message and the stored status are checked apart, and the status is polled because the
    // write may finish after the message appears.
    EXPECT_TRUE(waitUntil([&] { return storedStatus(QStringLiteral("AB12cd")) == 1; }));

    // A card whose blueprint is gone is offered 0; Free marks the card promotional.
    throughDialog(QStringLiteral("id_xy%2B9"), CardDeskDelegate::kSell, [&](QWidget* dialog) {
        EXPECT_EQ(findByKey<QLineEdit>(dialog, QStringLiteral("crd_sale_price"))->text(), QStringLiteral("0"));
        QTest::mouseClick(findByKey<QPushButton>(dialog, QStringLiteral("crd_sell_cancel")), Qt::LeftButton);
    });
    // Cancel must leave the row untouched, which also leaves the same card free for the
    // promotional step that follows.
    EXPECT_EQ(storedStatus(QStringLiteral("xy%2B9")), 0);
    throughDialog(QStringLiteral("id_xy%2B9"), CardDeskDelegate::kFree, [&](QWidget* dialog) {
        QTest::mouseClick(findByKey<QPushButton>(dialog, QStringLiteral("crd_promo_confirm")), Qt::LeftButton);
    });
    EXPECT_EQ(messageTexts().last(), QStringLiteral("✓ Card xy%2B9 distributed as promotional (free)"));
    EXPECT_TRUE(waitUntil([&] { return storedStatus(QStringLiteral("xy%2B9")) == 4; }));
}

TEST_F(ClientRegistryTest, TheRouteShowsEmptyTextsAndZeroFigures)
{
    startVouchers({});
    inventory = std::make_unique<InventoryController>(vouchers.get(), std::make_shared<SqlClientsRepository>(db));
    // open() is bypassed because it would pass a card source and add a blueprint. Without the last
    // argument the screen uses its default source, and its lists are empty.
    screen = std::make_unique<ClientRegistryScreen>(*vouchers, *inventory, locale, navigator);
    screen->resize(412, 900);
    screen->show();
    settle();
    EXPECT_EQ(chipValues(), (QStringList{"0", "0", "0", "0.00"}));
    EXPECT_TRUE(findByKey<QLabel>(screen.get(), QStringLiteral("crd_available_empty"))->isVisible());
    EXPECT_EQ(findByKey<QLabel>(screen.get(), QStringLiteral("crd_available_empty"))->text(),
              QStringLiteral("No available cards — generate a batch first."));
    screen->setTab(1);
    settle();
    EXPECT_EQ(findByKey<QLabel>(screen.get(), QStringLiteral("crd_history_empty"))->text(),
              QStringLiteral("No history yet — cards appear here after sale or distribution."));
    // Phone: chips two by two, the second of each row ending it.
    EXPECT_TRUE(findByKey<SummaryChip>(screen.get(), QStringLiteral("crd_chip_1"))->isLast());
    // The rows are chips 0 and 1, then 2 and 3, so chip 2 begins a row. In a single row of four,
    // chip 1 would not be the last one either.
    EXPECT_FALSE(findByKey<SummaryChip>(screen.get(), QStringLiteral("crd_chip_2"))->isLast());
    EXPECT_EQ(findByKey<QLineEdit>(screen.get(), QStringLiteral("crd_search"))->placeholderText(),
              QStringLiteral("Search Card ID / Batch..."));
    // A larger minimum would mean that some part of the desk cannot shrink to the phone's 412
    // pixels.
    EXPECT_LE(screen->minimumSizeHint().width(), 412);
}

TEST_F(ClientRegistryTest, TheKeysReachTheRowsAndSellTheCurrentCard)
{
    open({});
    // Tab goes on from the filters into the table, and out of it again, not from cell to cell.
    const QStringList chain = walkFocusChain(findByKey(screen.get(), QStringLiteral("crd_search")), true);
    // One visit in the whole chain shows that the table is a single tab stop; cell by cell
    // navigation would hold the focus inside it.
    EXPECT_EQ(chain.count(QStringLiteral("crd_available_table")), 1) << chain.join(',').toStdString();
    EXPECT_GT(chain.indexOf(QStringLiteral("crd_available_table")), chain.indexOf(QStringLiteral("crd_reset")));
    QWidget* table = screen->availableView();
    table->setFocus(Qt::TabFocusReason);
    // Starting on row 0, AB12cd, the Down key moves to row 1, xy%2B9. The dialog is then checked
    // for that name, which proves that Return acts on the current row and not on the first.
    screen->availableView()->setCurrentIndex(screen->availableView()->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(screen->availableView()->currentIndex().row(), 1);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    QWidget* dialog = QApplication::activeModalWidget();
    EXPECT_TRUE(visibleTexts(dialog).contains(QStringLiteral("xy%2B9")));
    QTest::mouseClick(findByKey<QPushButton>(dialog, QStringLiteral("crd_sell_cancel")), Qt::LeftButton);
    // The dialog has to be gone before the history part, whose last check is that no modal widget
    // is active.
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    settle();

    // Space on the history tab's rows presses nothing: they have no buttons.
    screen->setTab(1);
    settle();
    screen->historyView()->setFocus();
    screen->historyView()->setCurrentIndex(screen->historyView()->model()->index(0, 0));
    QTest::keyClick(screen->historyView(), Qt::Key_Space);
    // Events run before the check, so that a dialog opened late by the key press would still be
    // caught.
    settle();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
