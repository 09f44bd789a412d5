// The add shop dialog over the real registry holder: the name rules, the opening balance as
// typed, the zone, trimmed entries, a refusal of the holder and a dialog closed while saving.

#include "clients_screen_fixture.h"

#include "core/utils/detach.h"
#include "features/clients_registry/screens/add_shop_dialog.h"
#include "support/focus_chain.h"

#include <QPushButton>

#include <cmath>

using namespace kiv;
using namespace kiv::test;

namespace {

class AddShopDialogTest : public ClientsScreenFixture {
protected:
    // The host is shown because a child dialog can be visible only inside a visible parent.
    void SetUp() override
    {
        ClientsScreenFixture::SetUp();
        host.resize(1000, 800);
        host.show();
    }
    // The dialog works on the registry, so it is closed before the base fixture is taken down.
    void TearDown() override
    {
        closeDialog();
        ClientsScreenFixture::TearDown();
    }

    // Closes an earlier dialog before making the next, so the lookup by key finds the new one. The
    // returned reference is good until that dialog closes; later code should go through the
    // guarded pointer.
    AddShopDialog& open()
    {
        registry();
        closeDialog();
        detach(showAddShopDialog(&host, registry(), locale));
        dialog = findByKey<AddShopDialog>(&host, QStringLiteral("add_shop_dialog"));
        return *dialog;
    }
    // Also works with no dialog open. Settling afterwards lets the closed dialog be deleted, which
    // empties the pointer.
    void closeDialog()
    {
        if (dialog)
            dialog->reject();
        settle();
    }
    // Clears the field and then sends real key presses, so the field reacts as it does to a user.
    // An empty text just leaves the field cleared.
    void type(const char* key, const QString& text)
    {
        auto* edit = findByKey<QLineEdit>(dialog, QString::fromLatin1(key));
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Types the name and balance, saves and waits for the outcome.
    void saveShopNamed(const QString& name, const QString& balance = QStringLiteral("0"))
    {
        // This starts from a fresh dialog, so entries made in an earlier one are dropped. Tests
        // that need other fields filled must call open, type and save themselves.
        open();
        type("add_shop_name", name);
        type("add_shop_balance", balance);
        // The counts are taken before saving, so shops and messages left from earlier steps do not
        // end the wait too early.
        const std::size_t before = registry().shops()->size();
        const std::size_t shown = messages.size();
        dialog->save();
        // There are three possible outcomes: a shop was added, a message was shown, or the name
        // was refused in the dialog. The result of the wait is not checked here, so callers must
        // test for the outcome they expect.
        waitUntil([&] { return registry().shops()->size() > before || messages.size() > shown || !dialog->nameError().isEmpty(); });
        settle();
    }
    // Compares exactly, with case and spaces, so finding a name also proves it was stored trimmed.
    // It returns a copy that stays valid when the holder's list changes.
    std::optional<Shop> shopNamed(const QString& name)
    {
        for (const Shop& shop : *registry().shops())
            if (shop.name == name)
                return shop;
        return std::nullopt;
    }

    QWidget host;
    // Guarded because a closed dialog deletes itself; a null pointer is how the tests see that it
    // is gone.
    QPointer<AddShopDialog> dialog;
};

}  // namespace

TEST_F(AddShopDialogTest, NamesMustBeGivenAndFree)
{
    saveShop(QStringLiteral("N"), 0, QStringLiteral("North"));
    open();
    // Three spaces count as no name, since the entry is trimmed before it is checked.
    type("add_shop_name", QStringLiteral("   "));
    dialog->save();
    EXPECT_EQ(dialog->nameError(), AppStrings::of(locale).shopNameIsRequired());
    // Typing clears the error at once.
    type("add_shop_name", QStringLiteral("x"));
    EXPECT_EQ(dialog->nameError(), QString());

    // Case and outer spaces do not make a name different: "  NORTH " is compared as north and
    // clashes with North.
    for (const QString& taken : {QStringLiteral("north"), QStringLiteral("  NORTH "), QStringLiteral("North ")}) {
        SCOPED_TRACE(taken.toStdString());
        type("add_shop_name", taken);
        dialog->save();
        EXPECT_EQ(dialog->nameError(), AppStrings::of(locale).shopNameDuplicate());
        EXPECT_TRUE(dialog->isVisible());
    }
    // None of the refused entries reached the list; North is still alone.
    EXPECT_EQ(registry().shops()->size(), 1u);

    // Sharing a beginning is no clash, because whole names are compared.
    saveShopNamed(QStringLiteral("North 2"));
    ASSERT_TRUE(waitUntil([&] { return shopNamed(QStringLiteral("North 2")).has_value(); }));
    EXPECT_FALSE(dialog);  // closed and gone
    EXPECT_EQ(messageTextsOf(messages), QStringList{QStringLiteral("\"North 2\" ") + AppStrings::of(locale).shopAddedSuccess()});
}

TEST_F(AddShopDialogTest, OpeningBalancesAsTyped)
{
    // Text that is not a number, as well as an empty field, is stored as 0. That includes "1,500",
    // because the comma is not read as a thousands separator. By contrast inf, nan and 1e999,
    // which is beyond the range of a double, are refused instead of becoming 0.
    const struct {
        const char* typed;
        std::optional<double> stored;  // none: refused
    } cases[] = {{"1500.5", 1500.5}, {"-200", -200}, {"", 0}, {"abc", 0}, {"1,500", 0},
                 {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e999", std::nullopt}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new name for each case keeps the duplicate rule out of the way.
        const QString name = QStringLiteral("Shop %1").arg(++n);
        // Emptied on each pass, so the comparison below sees just this case's message.
        messages.clear();
        saveShopNamed(name, QString::fromUtf8(c.typed));
        if (c.stored) {
            ASSERT_TRUE(waitUntil([&] { return shopNamed(name).has_value(); }));
            EXPECT_EQ(shopNamed(name)->openingBalance, *c.stored);
        } else {
            EXPECT_EQ(messageTextsOf(messages), QStringList{AppStrings::of(locale).failedToSaveShop() + QStringLiteral(": ") +
                                                             ClientsProvider::kNotFinite});
            EXPECT_EQ(messages.at(0).colour, AppColors::danger);
            EXPECT_FALSE(shopNamed(name).has_value());
            // Still open with its entries, ready to save again.
            ASSERT_TRUE(dialog);
            EXPECT_FALSE(dialog->isSaving());
            EXPECT_EQ(findByKey<QLineEdit>(dialog, QStringLiteral("add_shop_name"))->text(), name);
        }
    }
}

TEST_F(AddShopDialogTest, ZonesAndTrimmedEntries)
{
    // No custom zone: no zone field, "No Location".
    open();
    // Looked up with findChild because the field is expected to be missing, and findChild answers
    // that with nullptr.
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("add_shop_zone")), nullptr);
    type("add_shop_name", QStringLiteral("  Al Noor  "));
    type("add_shop_address", QStringLiteral("  12 Palm St "));
    type("add_shop_owner", QStringLiteral(" Karim "));
    type("add_shop_phone", QStringLiteral(" 0555 123 "));
    dialog->save();
    ASSERT_TRUE(waitUntil([&] { return shopNamed(QStringLiteral("Al Noor")).has_value(); }));
    const Shop noor = *shopNamed(QStringLiteral("Al Noor"));
    EXPECT_EQ(noor.location, ClientsProvider::kNoLocation);
    EXPECT_EQ(noor.address, QStringLiteral("12 Palm St"));
    EXPECT_EQ(noor.ownerName, QStringLiteral("Karim"));
    EXPECT_EQ(noor.ownerPhone, QStringLiteral("0555 123"));

    prefs().setStringList(ClientsProvider::kLocationsKey, {QStringLiteral("North"), QStringLiteral("South")});
    // The zones were written straight to the preferences, past the holder, so it must reload them
    // before the dialog is opened.
    sync(registry().reloadFromPrefs());
    open();
    auto* zone = findByKey<QComboBox>(dialog, QStringLiteral("add_shop_zone"));
    // The two zones and one further entry make three.
    EXPECT_EQ(zone->count(), 3);
    // Nothing is chosen at first, and saving like that stores "No Location", as the next shop
    // shows.
    EXPECT_EQ(zone->currentIndex(), -1);
    saveShopNamed(QStringLiteral("Blue Sky"));
    ASSERT_TRUE(waitUntil([&] { return shopNamed(QStringLiteral("Blue Sky")).has_value(); }));
    EXPECT_EQ(shopNamed(QStringLiteral("Blue Sky"))->location, ClientsProvider::kNoLocation);

    open();
    type("add_shop_name", QStringLiteral("City"));
    findByKey<QComboBox>(dialog, QStringLiteral("add_shop_zone"))->setCurrentIndex(2);
    dialog->save();
    ASSERT_TRUE(waitUntil([&] { return shopNamed(QStringLiteral("City")).has_value(); }));
    EXPECT_EQ(shopNamed(QStringLiteral("City"))->location, QStringLiteral("South"));
}

TEST_F(AddShopDialogTest, ADelegateWithoutTheRightIsRefused)
{
    // The right is checked by the holder when saving: the dialog still opens and takes the name,
    // and the refusal comes back as a message.
    rbac->setActiveUser(userWith(QStringLiteral("editor"), {SystemPermission::canViewClients}));
    saveShopNamed(QStringLiteral("Nour"));
    EXPECT_EQ(messageTextsOf(messages), QStringList{AppStrings::of(locale).failedToSaveShop() + QStringLiteral(": ") +
                                                     ClientsProvider::kNoPermission});
    EXPECT_EQ(messages.at(0).colour, AppColors::danger);
    // Counts the rows in the database, so a write that bypassed the holder's list would show as
    // well.
    EXPECT_EQ(countRows(db(), QStringLiteral("shops")), 0);
}

TEST_F(AddShopDialogTest, ClosedWhileSavingStoresWithoutAMessage)
{
    open();
    type("add_shop_name", QStringLiteral("Nour"));
    dialog->save();
    // save returns before the write has finished, and no events have run since, so the saving
    // state can be seen here. The disabled button prevents a second save of the same entries.
    EXPECT_TRUE(dialog->isSaving());
    EXPECT_FALSE(findByKey<QPushButton>(dialog, QStringLiteral("add_shop_save"))->isEnabled());
    // Escape, as a tap outside would.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shopNamed(QStringLiteral("Nour")).has_value(); }));
    // Gives a late message time to appear before the list is checked for being empty.
    settle();
    EXPECT_TRUE(messages.empty());
}

TEST_F(AddShopDialogTest, TheScreenOpensItForThoseWhoMayAddShops)
{
    screen();
    findByKey<QAbstractButton>(m_screen->header(), QStringLiteral("clients_action_add_shop"))->click();
    // The dialog is looked for under the screen, its parent here, and with a wait because it need
    // not exist as soon as the click returns.
    EXPECT_TRUE(waitUntil([&] { return m_screen->findChild<AddShopDialog*>(QStringLiteral("add_shop_dialog")) != nullptr; }));
}

TEST_F(AddShopDialogTest, FilledByKeyboardAlone)
{
    // One zone is needed for the zone field to exist and take its place in the focus chain.
    prefs().setStringList(ClientsProvider::kLocationsKey, {QStringLiteral("North")});
    sync(registry().reloadFromPrefs());
    open();
    expectFocusChain(dialog, {QStringLiteral("add_shop_name"), QStringLiteral("add_shop_address"), QStringLiteral("add_shop_owner"),
                              QStringLiteral("add_shop_phone"), QStringLiteral("add_shop_balance"), QStringLiteral("add_shop_zone"),
                              QStringLiteral("add_shop_cancel"), QStringLiteral("add_shop_save")});
    // Enter in a field saves.
    auto* name = findByKey<QLineEdit>(dialog, QStringLiteral("add_shop_name"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Nour"));
    // The name is the one entry made, so the other fields may be left as they are.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return shopNamed(QStringLiteral("Nour")).has_value(); }));
}
