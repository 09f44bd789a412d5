// The store of users, delegated accounts and legacy settings, the audit trail and the clean slate,
// over a temporary preference file and a real database.

#include "local_data/business_records_seed.h"

#include "core/config/preferences.h"
#include "core/contracts/resettable_inventory.h"
#include "core/data/local/system_database.h"
#include "core/data/local/tables/audit_logs_table.h"
#include "core/di/service_locator.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/security/rbac_session.h"
#include "core/utils/json_fields.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/rbac_provider.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

using namespace kiv;
using namespace kiv::test;
using Json = nlohmann::ordered_json;

namespace {

// Runs RbacProvider over real preferences and a real database: loading at start, saving, the audit
// trail, the first owner and the clean slate. The fixture opens the database and registers it with
// the service locator before startProvider creates a provider and waits for its load, so tests
// store their preferences and rows first. The provider works on lists in memory, and a second
// startProvider plays a restart that reads the stored state again. Audit rows are inserted after
// the logging call has returned, so tests wait for the row count before they read them.
// FakeInventory only counts how often the clean slate asks it to clear.
struct FakeInventory : ResettableInventory {
    int cleared = 0;
    void clearForReset() override { ++cleared; }
};

// Returns the same values on each call, so a test can rebuild the exact text that it expects to
// find stored.
SystemUser ownerUser()
{
    SystemUser u;
    u.id = QStringLiteral("owner_1700000000000");
    u.displayName = QStringLiteral("Ali");
    u.email = QStringLiteral("ali@example.com");
    u.role = SystemRole::owner();
    u.isDeviceBound = true;
    return u;
}

QString usersText(const std::vector<SystemUser>& users) { return JsonFields::writeList(users); }

// Starts from a complete account and replaces two fields. pillarAccess must be valid JSON, since
// parse throws otherwise. The account type stays "editor" whatever access is passed, and hash and
// salt stay empty.
Json accountJson(const QString& id, const char* pillarAccess)
{
    Json j = Json::parse(R"({"id":"","username":"Sara","email":"sara@example.com","must_change_password":false,
        "password_hash":"","password_salt":"","pillar":"clients","account_type":"editor",
        "granted_permissions":["cli_sell_cards"],"created_at":"2025-03-01T09:30:00.000","created_by":"owner",
        "is_active":true})");
    j["id"] = id.toStdString();
    j["pillar_access"] = Json::parse(pillarAccess);
    return j;
}

QString accountsText(std::initializer_list<Json> accounts)
{
    Json list = Json::array();
    for (const Json& a : accounts)
        list.push_back(a);
    return QString::fromStdString(list.dump());
}

QString prefText(const QString& key) { return Preferences::instance().getString(key).value_or(QStringLiteral("<none>")); }

class RbacStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_shared<AppDatabase>(dbFolder());
        // The provider's constructor is not given the database; it is found through the locator,
        // so this must happen before a provider starts.
        getIt().registerSingleton<AppDatabase>(db);
    }

    // The constructor only begins the load. If waiting times out, the failure is recorded but the
    // provider is still returned, so later checks may fail as a consequence.
    std::unique_ptr<RbacProvider> startProvider()
    {
        auto provider = std::make_unique<RbacProvider>();
        EXPECT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
        return provider;
    }

    // Row i gets action Ai, performer Pi and a time i seconds after the first, so order by time
    // equals order by number. Odd rows carry details and even rows store null, which lets one
    // batch cover both.
    void addAuditRows(int count, std::int64_t firstSecond)
    {
        sync(db->transaction([count, firstSecond](DbSession& s) {
            for (int i = 0; i < count; ++i) {
                AuditLogsCompanion row = AuditLogsCompanion::insert(QStringLiteral("A%1").arg(i), QStringLiteral("P%1").arg(i));
                // The same tenant that the provider writes on its own audit rows, as the EVENT_7
                // row in a later test shows.
                row.tenantId = QStringLiteral("PWHOPE_482");
                row.timestamp = fromEpochSeconds(firstSecond + i);
                row.details = i % 2 ? std::optional<QString>(QStringLiteral("d%1").arg(i)) : std::nullopt;
                s.insert(row);
            }
        }));
    }

    std::shared_ptr<AppDatabase> db;
};

}  // namespace

TEST_F(RbacStore, HistoryIsTheNewest500RowsOldestFirstAndReadOnlyIntoAnEmptyTrail)
{
    addAuditRows(700, 1'700'000'000);
    LogCapture log;
    auto provider = startProvider();
    const std::vector<AuditLogEntry> trail = provider->auditTrail();
    ASSERT_EQ(trail.size(), 500u);
    // Of rows 0 to 699 the newest 500 are 200 to 699, and the trail holds them with the oldest
    // first.
    EXPECT_EQ(trail.front().action, QStringLiteral("A200"));
    EXPECT_EQ(trail.front().user, QStringLiteral("P200"));
    // Row 200 is even, so its details are null in the database and arrive as an empty text.
    EXPECT_EQ(trail.front().details, QString());
    EXPECT_EQ(trail[1].details, QStringLiteral("d201"));
    EXPECT_EQ(trail.back().action, QStringLiteral("A699"));
    EXPECT_EQ(trail.back().timestamp.toQDateTime(), fromEpochSeconds(1'700'000'699));
    // addAuditRows sets no severity, module or address, so history read from the table gets these
    // fixed values.
    for (const AuditLogEntry& e : trail) {
        EXPECT_EQ(e.severity, LogSeverity::info);
        EXPECT_EQ(e.module, SystemModule::system);
        EXPECT_FALSE(e.ipAddress);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("[RbacProvider] _loadAuditLogsFromDb: 500 historical audit entries loaded.")));

    // The trail already has entries, so the reload must not read the history again; appending it
    // would double the entries or push out newer ones.
    sync(provider->reloadFromPrefs());
    EXPECT_EQ(provider->auditTrail().size(), 500u);
}

TEST_F(RbacStore, StoredListsAndSettingsLoad)
{
    Preferences::instance().setAll({
        {RbacProvider::kUsersKey, QStringLiteral("[]")},
        {RbacProvider::kAccountsKey, accountsText({accountJson(QStringLiteral("a1"), R"({"clients":"editor"})"),
                                                   accountJson(QStringLiteral("a2"), R"({"finance":"viewer"})")})},
        {RbacProvider::kLegacySettingsKey, QStringLiteral(R"({"maxLoginAttempts":5,"bogus":1})")},
    });
    auto provider = startProvider();
    // An empty but readable user list means that nobody owns the console yet.
    EXPECT_TRUE(provider->requiresFirstRunSetup());
    EXPECT_EQ(provider->delegatedAccounts().size(), 2u);
    // Both accounts have the account type "editor", so the counts of one and one can only come
    // from their pillar access.
    EXPECT_EQ(provider->editorCount(), 1);
    EXPECT_EQ(provider->viewerCount(), 1);
    // Stored settings are laid over the defaults: the known key takes its stored value 5, and the
    // unknown "bogus" is dropped.
    Json expected = RbacProvider::defaultLegacySettings();
    expected["maxLoginAttempts"] = 5;
    EXPECT_EQ(provider->legacySettings(), expected);
}

TEST_F(RbacStore, AnUnreadableEntryKeepsItsListAndTheOthersStillLoad)
{
    const QString users = usersText({ownerUser()});
    const QString accounts = accountsText({accountJson(QStringLiteral("a1"), R"({"clients":"editor"})")});
    const QString settings = QStringLiteral(R"({"maxLoginAttempts":7})");
    // Damages one of the three entries per pass and expects the other two to load as usual.
    for (const QString& broken : {RbacProvider::kUsersKey, RbacProvider::kAccountsKey, RbacProvider::kLegacySettingsKey}) {
        SCOPED_TRACE(broken.toStdString());
        // Writes all three again, because the pass before left one of them damaged.
        Preferences::instance().setAll({{RbacProvider::kUsersKey, users},
                                        {RbacProvider::kAccountsKey, accounts},
                                        {RbacProvider::kLegacySettingsKey, settings}});
        Preferences::instance().setString(broken, QStringLiteral("{not json"));
        LogCapture log;
        auto provider = startProvider();
        EXPECT_EQ(provider->systemUsers().size(), broken == RbacProvider::kUsersKey ? 0u : 1u);
        EXPECT_EQ(provider->delegatedAccounts().size(), broken == RbacProvider::kAccountsKey ? 0u : 1u);
        // 7 is the stored value, and 3 is the default that remains when the settings text cannot
        // be read.
        EXPECT_EQ(provider->legacySettings()["maxLoginAttempts"], broken == RbacProvider::kLegacySettingsKey ? 3 : 7);
        EXPECT_TRUE(log.contains(QStringLiteral("[RbacProvider] _loadFromPrefs: ") + broken));
    }
}

TEST_F(RbacStore, LegacyPasswordsAreMigratedOnceWithoutErasingAnUnreadableUsersText)
{
    // An account in the older form: the password in plain text, with the hash and salt still
    // empty.
    Json legacy = accountJson(QStringLiteral("a1"), R"({"clients":"editor"})");
    legacy["password"] = "plain-old";
    Preferences::instance().setAll({{RbacProvider::kUsersKey, QStringLiteral("{damaged")},
                                    {RbacProvider::kAccountsKey, accountsText({legacy})}});
    {
        LogCapture log;
        auto provider = startProvider();
        EXPECT_TRUE(log.contains(QStringLiteral("[RbacProvider] Legacy account passwords migrated to PBKDF2.")));
        const DelegatedAccount account = provider->delegatedAccounts().front();
        EXPECT_EQ(account.passwordHash.size(), 64);
        // The hash is made from the old plain password, so the account holder can go on using it.
        EXPECT_TRUE(sync(DelegatedAccount::verifyPassword(QStringLiteral("plain-old"), account.passwordHash,
                                                          account.passwordSalt)));
        EXPECT_FALSE(prefText(RbacProvider::kAccountsKey).contains(QStringLiteral("plain-old")));
        // The quotes on both sides matter: without them the search would also find password_hash
        // and must_change_password, which are meant to stay.
        EXPECT_FALSE(prefText(RbacProvider::kAccountsKey).contains(QStringLiteral("\"password\"")));
        // The save of the migration leaves the damaged users text as it was.
        EXPECT_EQ(prefText(RbacProvider::kUsersKey), QStringLiteral("{damaged"));

        // Once the users change, they are written.
        provider->registerOwner(ownerUser());
        // The damaged list loaded as empty, so registering an owner is allowed as a first run, and
        // that change replaces the damaged text.
        EXPECT_EQ(prefText(RbacProvider::kUsersKey), usersText(provider->systemUsers()));
    }
    const QString migrated = prefText(RbacProvider::kAccountsKey);
    LogCapture log;
    auto restarted = startProvider();
    // With no plain password left there is nothing to migrate. A second migration would draw a new
    // salt and change the stored text compared below.
    EXPECT_FALSE(log.contains(QStringLiteral("migrated")));
    EXPECT_EQ(prefText(RbacProvider::kAccountsKey), migrated);
    EXPECT_EQ(restarted->systemUsers().size(), 1u);
}

TEST_F(RbacStore, TheTrailKeeps1000EntriesAndTheDatabaseEveryRow)
{
    auto provider = startProvider();
    QSignalSpy changed(provider.get(), &RbacProvider::changed);
    // The empty details given here are stored as null, which the row check below expects.
    provider->logDelegatedAction(QStringLiteral("FIRST"), SystemModule::clients, LogSeverity::warning, QString(),
                                 QStringLiteral("delegate_a1"), QStringLiteral("sara"));
    for (int i = 1; i <= 1000; ++i)
        provider->logDelegatedAction(QStringLiteral("EVENT_%1").arg(i), SystemModule::financial, LogSeverity::info,
                                     QStringLiteral("n=%1").arg(i), QStringLiteral("u9"), QStringLiteral("Mona"));
    // One signal for each logged action: the first plus the 1000 from the loop.
    EXPECT_EQ(changed.count(), 1001);
    const std::vector<AuditLogEntry> trail = provider->auditTrail();
    ASSERT_EQ(trail.size(), 1000u);
    // 1001 entries against a limit of 1000 push out the oldest, so FIRST is gone from memory and
    // EVENT_1 leads.
    EXPECT_EQ(trail.front().action, QStringLiteral("EVENT_1"));
    EXPECT_EQ(trail.back().details, QStringLiteral("n=1000"));
    EXPECT_EQ(trail.back().module, SystemModule::financial);

    // The limit applies to the trail in memory only; the table keeps the row that the trail
    // dropped.
    EXPECT_TRUE(waitUntil([&] { return countRows(*db, QStringLiteral("audit_logs")) == 1001; }));
    // The stored action has the name and id of the user appended, so an exact match on FIRST would
    // find nothing.
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT action, performed_by, details FROM audit_logs WHERE action LIKE 'FIRST%'")),
              QStringList{QStringLiteral("FIRST \u2014 sara (delegate_a1)|sara|null")});
    // The space after the 7 keeps EVENT_70 and EVENT_700 out of the result.
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT action, details, tenant_id FROM audit_logs WHERE action LIKE 'EVENT_7 %'")),
              QStringList{QStringLiteral("EVENT_7 \u2014 Mona (u9)|n=7|PWHOPE_482")});
}

TEST_F(RbacStore, ConsoleCommandsAreAuditedUnderTheActiveUser)
{
    auto provider = startProvider();
    SystemUser delegate;
    delegate.id = QStringLiteral("delegate_a1");
    delegate.displayName = QStringLiteral("Sara Q");
    delegate.role = SystemRole::fromId(QStringLiteral("engineer"));
    RbacSession::setActiveUser(delegate);
    // The username differs from the display name "Sara Q" on purpose: for a delegate session the
    // audit entry must carry "sara".
    RbacSession::setDelegateUsername(QStringLiteral("sara"));

    provider->logAuditExternal(QStringLiteral("10.0.0.1"), LogSeverity::critical, QStringLiteral("CMD: reboot"));
    const AuditLogEntry entry = provider->auditTrail().back();
    EXPECT_EQ(entry.user, QStringLiteral("sara"));
    EXPECT_EQ(entry.action, QStringLiteral("SSH_COMMAND"));
    EXPECT_EQ(entry.ipAddress, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(entry.severity, LogSeverity::critical);
    EXPECT_EQ(entry.moduleLabel(), QStringLiteral("NETWORK"));
    EXPECT_TRUE(waitUntil([&] { return countRows(*db, QStringLiteral("audit_logs")) == 1; }));
    // The action column holds the fixed SSH_COMMAND plus the user, while the text of the command
    // goes into details.
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT action, performed_by, details FROM audit_logs")),
              QStringList{QStringLiteral("SSH_COMMAND \u2014 sara (delegate_a1)|sara|CMD: reboot")});
}

TEST_F(RbacStore, TheOwnerIsRegisteredOnce)
{
    auto provider = startProvider();
    EXPECT_TRUE(provider->requiresFirstRunSetup());
    const SystemUser owner = ownerUser();
    provider->registerOwner(owner);
    EXPECT_FALSE(provider->requiresFirstRunSetup());
    // Registration saves at once, so the owner is already in the preferences when the call
    // returns.
    EXPECT_EQ(prefText(RbacProvider::kUsersKey), usersText({owner}));
    const AuditLogEntry entry = provider->auditTrail().back();
    EXPECT_EQ(entry.action, QStringLiteral("SYSTEM_INIT"));
    EXPECT_EQ(entry.severity, LogSeverity::success);
    EXPECT_EQ(entry.module, SystemModule::auth);

    SystemUser second = ownerUser();
    second.id = QStringLiteral("owner_2");
    // Caught by hand so that the message can be checked as well. ADD_FAILURE covers the case where
    // nothing is thrown.
    try {
        provider->registerOwner(second);
        ADD_FAILURE() << "a second owner was registered";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("registerOwner must only be called on first run"));
    }
    ASSERT_EQ(provider->systemUsers().size(), 1u);
    EXPECT_EQ(provider->systemUsers().front().id, ownerUser().id);
    // A count of one also shows that the refused second registration left no audit row.
    EXPECT_TRUE(waitUntil([&] { return countRows(*db, QStringLiteral("audit_logs")) == 1; }));
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT action, performed_by, details FROM audit_logs")),
              QStringList{QStringLiteral("SYSTEM_INIT \u2014 Ali (owner_1700000000000)|Ali|Owner account created "
                                         "\u2014 system unlocked")});
}

namespace {
// These keys must disappear in the clean slate and those of the second list must survive it. Both
// lists are used for storing and for checking, so a key added here is covered by the clean slate
// test without further changes.
const QStringList kWipedPreferences{
    QStringLiteral("kiv_card_templates"),           QStringLiteral("kiv_subscriber_cards"),
    QStringLiteral("financial_opening_balance_v1"), QStringLiteral("financial_opening_balance_date_v1"),
    QStringLiteral("kiv_custom_locations"),         QStringLiteral("kiv_pending_shop_adj")};
const QStringList kKeptPreferences{QStringLiteral("kiv_service_pkgs"), QStringLiteral("kiv_approval_requests"),
                                   QStringLiteral("pdf_margin"), QStringLiteral("hotspot_dns")};

// Each value contains its own key, so a survivor that was overwritten or swapped with another
// would be noticed.
void storeBusinessPreferences()
{
    std::vector<std::pair<QString, PrefValue>> entries;
    for (const QString& key : kWipedPreferences + kKeptPreferences)
        entries.emplace_back(key, QStringLiteral("value of ") + key);
    Preferences::instance().setAll(entries);
}
}  // namespace

TEST_F(RbacStore, TheCleanSlateIsRefusedToAnyoneButTheOwner)
{
    seedEverything(*db);
    storeBusinessPreferences();
    Preferences::instance().setString(RbacProvider::kUsersKey, usersText({ownerUser()}));
    auto provider = startProvider();
    // Taken after the start, so anything the provider does while loading is not blamed on the
    // refused call.
    const auto before = tableCounts(*db);
    const QStringList keysBefore = Preferences::instance().keys();
    ModemFleetService::instance().updateAlias(QStringLiteral("wlan1"), QStringLiteral("Lobby"), QString(), QString());

    DelegatedAccount account = DelegatedAccount::fromJson(accountJson(QStringLiteral("a1"), R"({"clients":"editor"})"));
    // The role is checked against the active session, so the test has to sign in as the delegate
    // before it calls the reset.
    RbacSession::setActiveUser(account.toSystemUser());
    RbacSession::setDelegateUsername(account.username);
    FakeInventory inventory;
    try {
        sync(provider->resetForTesting(inventory));
        ADD_FAILURE() << "a delegate ran the clean slate";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("resetForTesting requires Owner role. Current role: Editor \u00B7 Clients Registry"));
    }
    // Tables, preferences, inventory, aliases and loaded users are all compared, because the
    // refusal has to come before the first step of the wipe.
    EXPECT_EQ(tableCounts(*db), before);
    EXPECT_EQ(Preferences::instance().keys(), keysBefore);
    EXPECT_EQ(inventory.cleared, 0);
    EXPECT_EQ(ModemFleetService::instance().aliases().size(), 1u);
    EXPECT_EQ(provider->systemUsers().size(), 1u);
}

TEST_F(RbacStore, TheCleanSlateEmptiesExactlyItsTablesAndKeysAndLeavesTheStoredUsers)
{
    seedEverything(*db);
    storeBusinessPreferences();
    const QString storedUsers = usersText({ownerUser()});
    const QString storedAccounts = accountsText({accountJson(QStringLiteral("a1"), R"({"clients":"editor"})")});
    Preferences::instance().setAll({{RbacProvider::kUsersKey, storedUsers},
                                    {RbacProvider::kAccountsKey, storedAccounts},
                                    {RbacProvider::kLegacySettingsKey, QStringLiteral(R"({"maxLoginAttempts":9})")}});
    auto provider = startProvider();
    // Kept because the trail in memory is meant to outlast the wipe, although the tenant's rows in
    // audit_logs are deleted.
    const std::size_t trailBefore = provider->auditTrail().size();
    ModemFleetService::instance().updateAlias(QStringLiteral("wlan1"), QStringLiteral("Lobby"), QString(), QString());
    RbacSession::setActiveUser(ownerUser());

    FakeInventory inventory;
    QSignalSpy changed(provider.get(), &RbacProvider::changed);
    LogCapture log;
    sync(provider->resetForTesting(inventory));

    // Built in layers: each table starts with the one row it should keep, purged tables drop to
    // zero, and five of them are exempt because a second tenant's row stays. For example, vouchers
    // remains at 1.
    QMap<QString, std::int64_t> expected;
    for (const QString& table : kAllTables)
        expected[table] = 1;
    for (const QString& table : SystemDatabase::purgedTables())
        if (!QStringList({"clients", "vouchers", "transactions", "audit_logs", "provisioning_jobs"}).contains(table))
            expected[table] = 0;  // the others keep the row of tenant "OTHER"
    expected[QStringLiteral("system_settings")] = 0;  // the access-point names
    // Comparing the whole map catches a table that was missed as well as one that should not have
    // been emptied.
    EXPECT_EQ(tableCounts(*db), expected);
    for (const QString& key : kWipedPreferences)
        EXPECT_FALSE(Preferences::instance().containsKey(key)) << key.toStdString();
    for (const QString& key : kKeptPreferences)
        EXPECT_EQ(prefText(key), QStringLiteral("value of ") + key);
    EXPECT_EQ(inventory.cleared, 1);
    EXPECT_EQ(ModemFleetService::instance().aliases().size(), 0u);

    // The lists in memory are emptied although the stored texts stay, so the running console
    // behaves as on a first run until it is started again.
    EXPECT_TRUE(provider->requiresFirstRunSetup());
    EXPECT_TRUE(provider->delegatedAccounts().empty());
    EXPECT_EQ(provider->legacySettings(), RbacProvider::defaultLegacySettings());
    EXPECT_EQ(provider->auditTrail().size(), trailBefore);
    // The number of signals is left open; what matters is that listeners hear of the change at
    // least once.
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[RbacProvider] resetForTesting: FULL WIPE completed.")));

    // Stored users and accounts stay; the next start reads them again.
    EXPECT_EQ(prefText(RbacProvider::kUsersKey), storedUsers);
    EXPECT_EQ(prefText(RbacProvider::kAccountsKey), storedAccounts);
    auto restarted = startProvider();
    EXPECT_EQ(restarted->systemUsers().size(), 1u);
    EXPECT_EQ(restarted->delegatedAccounts().size(), 1u);
}

TEST_F(RbacStore, AFailedCleanSlateIsLoggedAndPassedOn)
{
    auto provider = startProvider();
    RbacSession::setActiveUser(ownerUser());
    // The owner passes the role check, so the closed database is what makes the wipe fail.
    sync(db->close());
    FakeInventory inventory;
    LogCapture log;
    // The error must reach the caller as well as the log. Its type depends on the database layer
    // and is left open.
    EXPECT_ANY_THROW(sync(provider->resetForTesting(inventory)));
    EXPECT_TRUE(log.contains(QStringLiteral("[RbacProvider] resetForTesting failed: ")));
    // The inventory is left alone when the database part fails, so the two cannot drift apart
    // through a half-finished wipe.
    EXPECT_EQ(inventory.cleared, 0);
}

TEST_F(RbacStore, AFailingAuditInsertStaysSilent)
{
    auto provider = startProvider();
    // Refused at once (no database), then failing later (a database that cannot open).
    getIt().unregister<AppDatabase>();
    // A plain file stands where the database expects its folder, so creating the object works but
    // opening it later fails.
    QFile blocker(PerTestEnvironment::home() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto broken = std::make_shared<AppDatabase>(blocker.fileName());
    // The order matters: the first pass runs with nothing registered, and the second registers the
    // database that cannot open.
    for (bool registered : {false, true}) {
        if (registered)
            getIt().registerSingleton<AppDatabase>(broken);
        // A new capture for each pass, so the message from the first cannot satisfy the wait in
        // the second.
        LogCapture log;
        EXPECT_NO_THROW(provider->logDelegatedAction(QStringLiteral("SALE"), SystemModule::clients, LogSeverity::info,
                                                     QStringLiteral("x"), QStringLiteral("u1"), QStringLiteral("Ali")));
        // The entry joins the trail in memory whether or not its row can be stored.
        EXPECT_EQ(provider->auditTrail().back().action, QStringLiteral("SALE"));
        // The failure may surface only after the call has returned, and the log is the one place
        // where it shows, so the test has to wait for it.
        EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("[RbacProvider] Audit log persist failed (non-fatal): ")); }))
            << registered;
    }
}
