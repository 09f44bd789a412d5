// The clean slate panel over a seeded two-tenant database and the real holders: who may press
// it, both dialogs and their answers, what a reset wipes and keeps, and a reset that fails.

#include "router_cleaner_fixture.h"

#include "core/config/preferences.h"
#include "core/utils/json_fields.h"
#include "core/repositories/sql_clients_repository.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/system_management/screens/clean_slate_panel.h"
#include "features/system_management/screens/cleaner_dialogs.h"
#include "local_data/business_records_seed.h"
#include "local_data/shop_store_helpers.h"
#include "widgets/floating_message.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// Preference keys that a successful reset must remove. SetUp gives each one a value first, so a
// key that is missing afterwards was removed by the reset and did not simply start out absent. A
// key added to this list is seeded and checked by the same loops.
const QStringList kWiped{QStringLiteral("kiv_card_templates"), QStringLiteral("kiv_subscriber_cards"),
                         QStringLiteral("financial_opening_balance_v1"), QStringLiteral("financial_opening_balance_date_v1"),
                         QStringLiteral("kiv_custom_locations"), QStringLiteral("kiv_pending_shop_adj")};
// These are compared through snapshot() as well as by row count, because equal counts would hide a
// row that was rewritten in place.
const QStringList kKeptTables{QStringLiteral("tenants"), QStringLiteral("online_package_configs"),
                              QStringLiteral("local_router_backups"), QStringLiteral("modem_snapshots")};

// Each test starts with seeded rows, preferences and one stored secret, and with the holders built
// on top of them. The panel is made later by open(), so a test can change the active user or
// connect the router before the panel first appears.
class CleanSlate : public RouterCleanerFixture {
protected:
    void SetUp() override
    {
        RouterCleanerFixture::SetUp();
        // The presenter captures this fixture, so the one it replaces is kept and put back in
        // TearDown. Left installed, it would write to a destroyed vector.
        previous = FloatingMessages::setPresenter([this](const FloatingMessage& m) { shown.push_back(m.text); });
        seedEverything(*db);
        // A fresh snapshot, which the fleet's own pruning of old figures leaves alone.
        runJob(*db, [](DbSession& s) {
            s.customStatement(QStringLiteral("UPDATE modem_snapshots SET snapshot_at = strftime('%s', 'now')"));
        });
        std::vector<std::pair<QString, PrefValue>> prefs;
        for (const QString& key : kWiped)
            prefs.emplace_back(key, QStringLiteral("value of ") + key);
        // A control value: this key is not in kWiped, so the reset has to leave it exactly as
        // written.
        prefs.emplace_back(QStringLiteral("hotspot_dns"), QStringLiteral("10.5.50.1"));
        // The owner must be stored before RbacProvider is built below, because the provider loads
        // its users on creation.
        prefs.emplace_back(RbacProvider::kUsersKey, JsonFields::writeList(std::vector<SystemUser>{owner()}));
        Preferences::instance().setAll(prefs);
        // Gives the secret store something to lose. Comparing it before and after a reset would
        // prove little if it were empty.
        sync(store().write(QStringLiteral("router_password"), QStringLiteral("router-pw")));
        rbac = std::make_unique<RbacProvider>();
        // Loading finishes asynchronously. A failed ASSERT here leaves SetUp early with clients
        // still null; the test body is then skipped and TearDown copes with the null pointer.
        ASSERT_TRUE(waitUntil([&] { return !rbac->isLoading(); }));
        clients = std::make_unique<ClientsProvider>(std::make_shared<SqlClientsRepository>(db));
    }
    void TearDown() override
    {
        // The panel was built over the two holders, so it goes first, and the holders go before
        // the base fixture takes down the database.
        panel.reset();
        clients.reset();
        rbac.reset();
        FloatingMessages::setPresenter(previous);
        RouterCleanerFixture::TearDown();
    }
    // The fixture keeps ownership, so the returned reference lasts only until the next open() or
    // TearDown.
    CleanSlatePanel& open()
    {
        panel = std::make_unique<CleanSlatePanel>(*rbac, *vouchers, *clients, locale);
        panel->resize(800, 600);
        panel->show();
        settle();
        return *panel;
    }
    QMap<QString, QStringList> everythingKept() { return snapshot(*db, kKeptTables); }
    QMap<QString, std::int64_t> counts() { return tableCounts(*db); }

    std::unique_ptr<RbacProvider> rbac;
    std::unique_ptr<ClientsProvider> clients;
    std::unique_ptr<CleanSlatePanel> panel;
    std::vector<QString> shown;
    FloatingMessages::Presenter previous;
};

}  // namespace

TEST_F(CleanSlate, OnlyTheOwnerMayResetAndAForcedResetChangesNothing)
{
    // The delegate is set before the panel exists, so this checks the state the panel opens in.
    // The switch to the owner further down checks that an open panel follows the change.
    actAsDelegate();
    open();
    EXPECT_TRUE(panel->ownerNoteShown());
    EXPECT_FALSE(panel->resetButton()->isEnabled());
    const auto before = counts();
    // Calling wipe() directly goes past the disabled button and both dialogs, so the refusal has
    // to come from the reset itself.
    sync(panel->wipe());
    EXPECT_EQ(counts(), before);
    EXPECT_TRUE(Preferences::instance().containsKey(QStringLiteral("kiv_card_templates")));
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().startsWith(QStringLiteral("Reset failed: resetForTesting requires Owner role."))) << shown.back().toStdString();
    // A refused run must also end the wiping state, or the panel would stay locked for the owner
    // who comes next.
    EXPECT_FALSE(panel->isWiping());

    rbac->setActiveUser(owner());
    EXPECT_FALSE(panel->ownerNoteShown());
    EXPECT_TRUE(panel->resetButton()->isEnabled());
}

TEST_F(CleanSlate, EitherCancelAndALowerCaseWordLeaveEverythingInPlace)
{
    open();
    const auto before = counts();
    // The first pass cancels at the first dialog; the second accepts that one and cancels at the
    // typed word.
    for (const bool atSecond : {false, true}) {
        SCOPED_TRACE(atSecond);
        QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
        auto* nuclear = dialogNamed(QStringLiteral("clean_slate_nuclear_dialog"));
        ASSERT_TRUE(nuclear);
        if (!atSecond) {
            nuclear->reject();
        } else {
            nuclear->accept();
            auto* final = dialogNamed<TypedWordDialog>(QStringLiteral("clean_slate_final_dialog"));
            ASSERT_TRUE(final);
            // Focus arrives through the event loop, hence the wait. The user should be able to
            // type the word without clicking the field.
            EXPECT_TRUE(waitUntil([&] { return final->field()->hasFocus(); }));
            QTest::keyClicks(final->field(), QStringLiteral("reset"));
            EXPECT_FALSE(final->confirmButton()->isEnabled());
            // setText replaces the typed "reset". The word is matched with its case but without
            // outer spaces, so "reset" is refused and "  RESET " is accepted.
            final->field()->setText(QStringLiteral("  RESET "));
            EXPECT_TRUE(final->confirmButton()->isEnabled());
            // Cancel is pressed while the confirm button is enabled, so a correct word alone must
            // not start anything.
            QTest::mouseClick(final->cancelButton(), Qt::LeftButton);
        }
        settle();
        EXPECT_EQ(counts(), before);
        EXPECT_FALSE(panel->isWiping());
    }
}

TEST_F(CleanSlate, AResetWipesTheBusinessAndKeepsTheRest)
{
    // With a router connected, a command sent by the reset would show up in the peer's requests
    // checked below.
    connectRouter();
    // Fills the holder's own list, so the check at the end covers what the running holder shows
    // and not only the stored preference.
    clients->addCustomLocation(QStringLiteral("North"));
    open();
    // Taken after connecting and adding the location, so any later difference comes from the
    // reset.
    const auto kept = everythingKept();
    const QHash<QString, QString> secrets = store().values();
    QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
    dialogNamed(QStringLiteral("clean_slate_nuclear_dialog"))->accept();
    auto* final = dialogNamed<TypedWordDialog>(QStringLiteral("clean_slate_final_dialog"));
    ASSERT_TRUE(final);
    QTest::keyClicks(final->field(), QStringLiteral("RESET"));
    QTest::mouseClick(final->confirmButton(), Qt::LeftButton);
    // The wipe goes on after the click returns; its message is the sign that it has ended, in
    // success or failure.
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown.back(), QStringLiteral("\u2705  Clean slate achieved \u2014 application reset for testing."));

    // Each table starts at one expected row and the listed ones are then set to 0: shops goes from
    // 1 to 0. QMap equality compares keys too, so a table known to only one side fails the test.
    QMap<QString, std::int64_t> expected;
    for (const QString& table : kAllTables)
        expected[table] = 1;
    // Every row of these; the default tenant's only of the others (tenant "OTHER" keeps one).
    for (const char* t : {"shops", "shop_transactions_table", "ledger_entries", "shop_credit_ledger", "shop_credit_limits",
                          "accounts_receivable", "pending_shop_adjustments_table", "online_vending_sales", "system_settings"})
        expected[QString::fromLatin1(t)] = 0;
    EXPECT_EQ(counts(), expected);
    EXPECT_EQ(everythingKept(), kept);
    for (const QString& key : kWiped)
        EXPECT_FALSE(Preferences::instance().containsKey(key)) << key.toStdString();
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("hotspot_dns")), QStringLiteral("10.5.50.1"));
    EXPECT_EQ(store().values(), secrets);
    EXPECT_TRUE(clients->customLocations().isEmpty());
    // No router request but the session's own reads.
    for (const PeerRequest& r : restPeer->requests())
        EXPECT_EQ(r.method, QByteArray("GET")) << r.target.toStdString();
    // The set-up shows; the stored users come back with new holders.
    EXPECT_TRUE(rbac->requiresFirstRunSetup());
    // The users key is not in kWiped, so the list written in SetUp outlives the reset. The running
    // provider asks for the first set-up, while a new one finds the owner again.
    RbacProvider restarted;
    ASSERT_TRUE(waitUntil([&] { return !restarted.isLoading(); }));
    EXPECT_FALSE(restarted.requiresFirstRunSetup());
}

TEST_F(CleanSlate, AFailingPurgeChangesNothingAndSaysWhy)
{
    open();
    runJob(*db, [](DbSession& s) {
        // RAISE(ABORT) undoes only the statement that hit the trigger. Deletes made earlier in the
        // same transaction would stay unless the whole purge is rolled back, which is what the
        // equal counts check.
        s.customStatement(QStringLiteral("CREATE TRIGGER keep_shops BEFORE DELETE ON shops BEGIN SELECT RAISE(ABORT, 'shops locked'); END"));
    });
    const auto before = counts();
    sync(panel->wipe());
    EXPECT_EQ(counts(), before);
    // The preferences must survive as well, so a failed purge may not leave the database full and
    // the settings gone.
    EXPECT_TRUE(Preferences::instance().containsKey(QStringLiteral("kiv_card_templates")));
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().startsWith(QStringLiteral("Reset failed: "))) << shown.back().toStdString();
    EXPECT_TRUE(shown.back().contains(QStringLiteral("shops locked")));
    EXPECT_FALSE(rbac->requiresFirstRunSetup());
    // The panel has to be usable again, so the owner can retry once the cause is removed.
    EXPECT_TRUE(panel->resetButton()->isEnabled());
}
