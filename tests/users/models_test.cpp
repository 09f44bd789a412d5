// Roles, permissions, users, delegated accounts, the delegable key catalogue, the active user.

#include "core/domain/accounts/delegated_account.h"
#include "core/domain/accounts/pillar_permissions.h"
#include "core/domain/accounts/system_user.h"
#include "core/preview/device_preview.h"
#include "core/security/rbac_session.h"
#include "core/utils/json_fields.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

using namespace kiv;
using Json = nlohmann::ordered_json;
using P = SystemPermission;

namespace {

// Checks the account value types and their JSON forms, then the rules that turn them into
// permissions. The path under test runs from a delegated account's granted keys, through the
// catalogue that maps keys to system permissions, to a SystemUser with a built role, and on to the
// active user that RbacSession asks. Most tests work on plain local values. Device preview and the
// active user are global, so the tests that change them put them back before they end.
SystemUser userWithRole(const QString& roleId)
{
    SystemUser u;
    u.id = QStringLiteral("u_") + roleId;
    u.displayName = QStringLiteral("Someone");
    u.role = SystemRole::fromId(roleId);
    return u;
}

// Keeps the map's own order, so comparing the result checks the order of the keys as well as their
// presence.
QStringList keysOf(const OrderedMap<QString, QString>& map)
{
    QStringList keys;
    for (const auto& [key, label] : map)
        keys << key;
    return keys;
}

// Names follow the iteration order of the set, so the expected lists in the tests must be written
// in that order too.
QStringList permissionNames(const PermissionSet& set)
{
    QStringList names;
    for (SystemPermission p : set)
        names << systemPermissionName(p);
    return names;
}

// A complete record that reads without error and holds both the per-pillar map and the older
// single-pillar fields. Tests copy it and alter a few fields, so a failure can be laid to that
// change. The hash is empty, which matters to the legacy password cases.
Json accountRecord()
{
    return Json::parse(R"({"id":"a1","username":"Sara","email":"sara@example.com","must_change_password":false,
        "password_hash":"","password_salt":"","pillar":"system","account_type":"editor",
        "pillar_access":{"system":"editor"},"granted_permissions":["sys_print_cards"],
        "created_at":"2025-03-01T09:30:00.000","created_by":"owner","is_active":true})");
}

// Fills only what permission and label tests need. The password fields and flags keep their
// defaults.
DelegatedAccount accountWithKeys(const QStringList& keys, PillarAccess access)
{
    DelegatedAccount a;
    a.id = QStringLiteral("acc1");
    a.username = QStringLiteral("Sara");
    a.email = QStringLiteral("sara@example.com");
    a.pillarAccess = std::move(access);
    a.grantedPermissions = keys;
    return a;
}

}  // namespace

TEST(Roles, RevocationWinsThenRoleThenAdditions)
{
    SystemUser owner = userWithRole(QStringLiteral("owner"));
    // The same permission goes into both sets, which decides the order of precedence: revoked
    // first, then the role or an addition.
    owner.revokedPermissions.insert(P::canManageUsers);
    owner.additionalPermissions.insert(P::canManageUsers);  // a revocation still wins
    for (SystemPermission p : allSystemPermissions())
        EXPECT_EQ(owner.can(p), p != P::canManageUsers) << systemPermissionName(p).toStdString();

    SystemUser partner = userWithRole(QStringLiteral("partner"));
    EXPECT_FALSE(partner.can(P::canSellCards));
    partner.additionalPermissions.insert(P::canSellCards);
    EXPECT_TRUE(partner.can(P::canSellCards));
    // The method answers true although the flag is false, so it does not rest on the flag alone.
    // Code that needs the answer should call the method.
    EXPECT_TRUE(partner.role.isReadOnlyRole());
    EXPECT_FALSE(partner.role.readOnly);
}

TEST(Roles, FromIdIsExactAndFallsBackToPartner)
{
    // Matching is by exact case, so a capital letter is enough to fall back to partner. The
    // delegate role ids fall back as well: those roles are built from an account and cannot be
    // recovered from their id.
    const struct {
        const char* id;
        const char* role;
        bool readOnly;
    } cases[] = {
        {"owner", "owner", false},        {"engineer", "engineer", false}, {"sales", "sales", false},
        {"partner", "partner", true},     {"manager", "manager", false},   {"Owner", "partner", true},
        {"delegate_editor", "partner", true}, {"delegate_viewer", "partner", true}, {"", "partner", true},
    };
    for (const auto& c : cases) {
        const SystemRole role = SystemRole::fromId(QString::fromLatin1(c.id));
        EXPECT_EQ(role.id, QString::fromLatin1(c.role)) << c.id;
        EXPECT_EQ(role.isReadOnlyRole(), c.readOnly) << c.id;
    }
    QStringList order;
    for (const SystemRole& role : SystemRole::allRoles())
        order << role.id;
    EXPECT_EQ(order, QStringList({"owner", "engineer", "sales", "partner", "manager"}));
    // The first test shows that the owner holds each permission it has not had revoked, so adding
    // a permission to the system means updating this number.
    EXPECT_EQ(SystemRole::owner().permissions.size(), 25u);
    // Two roles share a colour, so a colour cannot be used to identify a role.
    EXPECT_EQ(SystemRole::fromId(QStringLiteral("sales")).color, SystemRole::fromId(QStringLiteral("manager")).color);
}

TEST(SystemUsers, RoundTripKeepsEverythingAndReResolvesTheRole)
{
    SystemUser u = userWithRole(QStringLiteral("engineer"));
    u.email = QStringLiteral("eng@example.com");
    // Both flags are set to the opposite of what a missing field reads as, so a flag lost on the
    // way would be noticed.
    u.isDeviceBound = true;
    u.isActive = false;
    u.createdAt = *DartDateTime::parse(QStringLiteral("2025-01-02T03:04:05.678"));
    u.lastActiveAt = DartDateTime::parse(QStringLiteral("2025-02-03T04:05:06.000"));
    u.additionalPermissions = {P::canReturnCards, P::canAddShops};
    u.revokedPermissions = {P::canKickSessions};

    const Json stored = u.toJson();
    // Comparing text fixes the field names, their order and the millisecond format. Only the
    // role's id is stored, never its permissions, so a stored user follows later changes to the
    // role.
    EXPECT_EQ(stored.dump(),
              R"({"id":"u_engineer","displayName":"Someone","email":"eng@example.com","roleId":"engineer",)"
              R"("isActive":false,"isDeviceBound":true,"createdAt":"2025-01-02T03:04:05.678",)"
              R"("lastActiveAt":"2025-02-03T04:05:06.000","additionalPermissions":["canReturnCards","canAddShops"],)"
              R"("revokedPermissions":["canKickSessions"]})");
    const SystemUser back = SystemUser::fromJson(stored);
    EXPECT_EQ(back.toJson(), stored);
    EXPECT_EQ(back.role.id, QStringLiteral("engineer"));
    EXPECT_FALSE(back.can(P::canKickSessions));
}

TEST(SystemUsers, ReadingIsTolerantWhereItMayBeAndStrictWhereItMustBe)
{
    // Leaves out the optional fields and mixes one valid permission with a misspelt name and a
    // number.
    Json j = Json::parse(R"({"id":"x","displayName":"X","email":"","roleId":"weird",
        "additionalPermissions":["canSellCards","canSelCards",7]})");
    const SystemUser u = SystemUser::fromJson(j);
    EXPECT_EQ(u.role.id, QStringLiteral("partner"));
    EXPECT_TRUE(u.isActive);
    EXPECT_FALSE(u.isDeviceBound);
    EXPECT_FALSE(u.lastActiveAt);
    // Unusable entries are dropped one by one and the valid one survives. The whole list is not
    // rejected.
    EXPECT_EQ(permissionNames(u.additionalPermissions), QStringList{"canSellCards"});
    EXPECT_TRUE(u.revokedPermissions.empty());

    // These four must be present and be strings. An empty email is accepted, as the record above
    // shows, but a missing one is not.
    for (const char* key : {"id", "displayName", "email", "roleId"}) {
        Json broken = j;
        broken.erase(key);
        EXPECT_THROW(SystemUser::fromJson(broken), JsonFormatError) << key;
        // Indexing puts the erased key back, now with a number, so one copy serves both the
        // missing and the wrong-type check.
        broken[key] = 5;
        EXPECT_THROW(SystemUser::fromJson(broken), JsonFormatError) << key;
    }
}

TEST(PillarCatalogue, AvailableKeysPerPillarAndLevel)
{
    // Editing keys are listed apart from viewing keys because an editor is offered both, editing
    // ones first, while a viewer gets the second list alone.
    const QStringList sysEdit{"sys_generate_vouchers", "sys_print_cards", "sys_delete_inventory", "sys_manage_templates",
                              "sys_create_backups", "sys_access_router", "sys_kick_sessions", "sys_modify_settings",
                              "sys_delete_backups", "sys_delete_templates", "sys_delete_router_settings"};
    const QStringList sysView{"sys_view_dashboard", "sys_view_reports", "sys_view_logs"};
    const QStringList cliEdit{"cli_sell_cards", "cli_add_shops", "cli_record_transactions", "cli_manage_zones",
                              "cli_request_adjustments", "cli_delete_zones", "cli_return_cards"};
    const QStringList cliView{"cli_view_clients", "cli_view_reports"};
    const QStringList finEdit{"fin_record_expenses", "fin_record_income", "fin_adjust_expenses"};
    const QStringList finView{"fin_view_financials", "fin_view_analytics"};
    // The last row is the exception: asking for all pillars as an editor still yields viewing keys
    // only, pillar by pillar.
    const struct {
        Pillar pillar;
        AccountType type;
        QStringList keys;
    } cases[] = {
        {Pillar::system, AccountType::viewer, sysView},
        {Pillar::system, AccountType::editor, sysEdit + sysView},
        {Pillar::clients, AccountType::viewer, cliView},
        {Pillar::clients, AccountType::editor, cliEdit + cliView},
        {Pillar::finance, AccountType::viewer, finView},
        {Pillar::finance, AccountType::editor, finEdit + finView},
        {Pillar::all, AccountType::editor, sysView + cliView + finView},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(pillarName(c.pillar).toStdString() + "/" + accountTypeName(c.type).toStdString());
        EXPECT_EQ(keysOf(PillarPermissions::getAvailable(c.pillar, c.type)), c.keys);
        // Defaults match the available keys in each of these cases, so an account given the
        // defaults starts with everything its level allows.
        EXPECT_EQ(PillarPermissions::getDefaults(c.pillar, c.type), c.keys);
    }
    EXPECT_EQ(PillarPermissions::getAvailable(Pillar::clients, AccountType::editor).value("cli_request_adjustments"),
              QStringLiteral("Request Amount / Shop Info Adjustments"));
    // Managing users must stay out of reach of delegates, so no key in the catalogue may grant it.
    for (const auto& key : PillarPermissions::catalogue())
        EXPECT_NE(key.grants, P::canManageUsers) << key.key;
}

TEST(DelegatedAccounts, DerivedValuesAndStoredForm)
{
    DelegatedAccount a = accountWithKeys({QStringLiteral("sys_print_cards")},
                                         {{Pillar::system, AccountType::editor}, {Pillar::finance, AccountType::viewer}});
    a.createdAt = *DartDateTime::parse(QStringLiteral("2025-03-01T09:30:00.000"));
    a.createdBy = QStringLiteral("owner");
    // Both plain-text fields are filled on purpose, to show that neither reaches the stored form.
    a.displayPassword = QStringLiteral("Tmp2345678");
    a.legacyPlainPassword = QStringLiteral("old");
    // Two pillars are summed up as all, and a single editor entry makes the whole account an
    // editor even though finance is view-only.
    EXPECT_EQ(a.pillar(), Pillar::all);
    EXPECT_EQ(a.pillarLabel(), QStringLiteral("All Pillars"));
    EXPECT_EQ(a.accountType(), AccountType::editor);
    EXPECT_TRUE(a.isPasswordVisible());
    const QStringList available = keysOf(a.availablePermissions());
    // 11 editing and 3 viewing keys for system plus 2 viewing keys for finance make 16. The system
    // viewing keys therefore start at index 11 and the finance keys at 14.
    ASSERT_EQ(available.size(), 16);
    EXPECT_EQ(available.mid(11, 3), QStringList({"sys_view_dashboard", "sys_view_reports", "sys_view_logs"}));
    EXPECT_EQ(available.mid(14), QStringList({"fin_view_financials", "fin_view_analytics"}));

    // The pillar and account type written here are summaries derived from the map. Only the
    // per-pillar map records that finance is view-only.
    EXPECT_EQ(a.toJson().dump(),
              R"({"id":"acc1","username":"Sara","email":"sara@example.com","must_change_password":false,)"
              R"("password_hash":"","password_salt":"","pillar":"all","account_type":"editor",)"
              R"("pillar_access":{"system":"editor","finance":"viewer"},"granted_permissions":["sys_print_cards"],)"
              R"("created_at":"2025-03-01T09:30:00.000","created_by":"owner","is_active":true})");
    const DelegatedAccount back = DelegatedAccount::fromJson(a.toJson());
    EXPECT_FALSE(back.isPasswordVisible());
    EXPECT_FALSE(back.legacyPlainPassword);
    EXPECT_EQ(back.toJson(), a.toJson());

    // Access to all pillars becomes three separate entries and drops to viewer, even when editor
    // was asked for.
    const PillarAccess all = DelegatedAccount::accessFor(Pillar::all, AccountType::editor);
    EXPECT_EQ(all, PillarAccess({{Pillar::system, AccountType::viewer},
                                 {Pillar::clients, AccountType::viewer},
                                 {Pillar::finance, AccountType::viewer}}));
}

TEST(DelegatedAccounts, ReadsOlderRecordsAndRefusesUnusableOnes)
{
    // Only an `all` entry: the single-pillar form decides.
    Json onlyAll = accountRecord();
    // Neither entry names a single pillar, so nothing usable is left in the map and the fields set
    // below take over.
    onlyAll["pillar_access"] = Json::parse(R"({"all":"editor","nonsense":"viewer"})");
    onlyAll["pillar"] = "finance";
    onlyAll["account_type"] = "viewer";
    EXPECT_EQ(DelegatedAccount::fromJson(onlyAll).pillarAccess, PillarAccess({{Pillar::finance, AccountType::viewer}}));

    // With no map at all, the single value all expands to one entry for each of the three pillars.
    Json oldForm = accountRecord();
    oldForm.erase("pillar_access");
    oldForm["pillar"] = "all";
    EXPECT_EQ(DelegatedAccount::fromJson(oldForm).pillarAccess.size(), 3u);

    // Copied from the record whose map is already unusable. Without the fallback field no access
    // can be worked out, and reading fails instead of yielding an account with no pillars.
    Json neither = onlyAll;
    neither.erase("pillar");
    EXPECT_THROW(DelegatedAccount::fromJson(neither), JsonFormatError);
    Json unknownPillar = onlyAll;
    unknownPillar["pillar"] = "marketing";
    EXPECT_THROW(DelegatedAccount::fromJson(unknownPillar), JsonFormatError);
    for (const char* key : {"id", "username", "created_at", "created_by", "granted_permissions"}) {
        Json missing = accountRecord();
        missing.erase(key);
        EXPECT_THROW(DelegatedAccount::fromJson(missing), JsonFormatError) << key;
    }

    // These fields may be absent. A missing active flag reads as active and a missing change flag
    // as not required.
    Json minimal = accountRecord();
    for (const char* key : {"email", "must_change_password", "is_active", "password_hash", "password_salt"})
        minimal.erase(key);
    const DelegatedAccount m = DelegatedAccount::fromJson(minimal);
    EXPECT_TRUE(m.email.isEmpty());
    EXPECT_FALSE(m.mustChangePassword);
    EXPECT_TRUE(m.isActive);

    Json legacy = accountRecord();
    legacy["password"] = "plain";
    EXPECT_EQ(DelegatedAccount::fromJson(legacy).legacyPlainPassword, QStringLiteral("plain"));
    // Any non-empty hash makes the plain password irrelevant, so it is dropped on reading. The
    // next case empties the hash again and shows that a null password counts as none.
    legacy["password_hash"] = QString(64, QLatin1Char('a')).toStdString();
    EXPECT_FALSE(DelegatedAccount::fromJson(legacy).legacyPlainPassword);  // the hash wins
    legacy["password_hash"] = "";
    legacy["password"] = nullptr;
    EXPECT_FALSE(DelegatedAccount::fromJson(legacy).legacyPlainPassword);
}

TEST(DelegatedAccounts, LegacyPasswordsAreMigratedOnceAndNeverWritten)
{
    Json legacy = accountRecord();
    legacy["password"] = "Kalimat-1";
    legacy["must_change_password"] = true;
    // Only the first account has a plain password, so the result must also show what happens to
    // one that needs nothing.
    std::vector<DelegatedAccount> accounts{DelegatedAccount::fromJson(legacy), DelegatedAccount::fromJson(accountRecord())};
    accounts[1].id = QStringLiteral("a2");

    // Yields a value only if some account was changed, and then the complete list, not just the
    // changed ones. Hence the assertion before the result is used.
    const auto migrated = test::sync(DelegatedAccount::migrateIfNeeded(accounts));
    ASSERT_TRUE(migrated);
    ASSERT_EQ(migrated->size(), 2u);
    const DelegatedAccount& m = migrated->front();
    // 64 hex digits are a 32-byte hash and 32 hex digits a 16-byte salt.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(m.passwordHash).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(m.passwordSalt).hasMatch());
    EXPECT_FALSE(m.legacyPlainPassword);
    // Migration does not alter the duty to change the password, nor does it turn the old plain
    // password into one that can be displayed.
    EXPECT_TRUE(m.mustChangePassword);
    EXPECT_FALSE(m.isPasswordVisible());
    EXPECT_FALSE(m.toJson().contains("password"));
    EXPECT_TRUE(test::sync(DelegatedAccount::verifyPassword(QStringLiteral("Kalimat-1"), m.passwordHash, m.passwordSalt)));
    // An account without a plain password keeps its place in the list and comes through unchanged.
    EXPECT_EQ(migrated->at(1).toJson(), accounts[1].toJson());

    // Running it on its own output finds nothing to do, which lets a caller tell from the empty
    // result that no save is needed.
    EXPECT_FALSE(test::sync(DelegatedAccount::migrateIfNeeded(*migrated)));
}

TEST(DelegatedAccounts, SignedInUserFromGrantedKeys)
{
    // Each account also gets the viewing permission of its pillar, whatever its keys. In the
    // second row the key is not one the catalogue offers for finance, so that viewing permission
    // is all that remains. The last row repeats the third in preview, where both editing
    // permissions fall away.
    const struct {
        QStringList keys;
        PillarAccess access;
        bool preview;
        QStringList permissions;
    } cases[] = {
        {{"cli_record_transactions"}, {{Pillar::clients, AccountType::editor}}, false, {"canSellCards", "canViewClients"}},
        {{"fin_lock_months"}, {{Pillar::finance, AccountType::editor}}, false, {"canViewFinancials"}},
        {{"sys_generate_vouchers", "sys_delete_inventory"}, {{Pillar::system, AccountType::editor}}, false,
         {"canGenerateVouchers", "canDeleteInventory", "canViewSystem"}},
        {{"sys_generate_vouchers", "sys_delete_inventory"}, {{Pillar::system, AccountType::editor}}, true,
         {"canViewSystem"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.join(',').toStdString() + (c.preview ? " preview" : ""));
        // Preview is global, so each row starts from a clean setting; otherwise the mode of one
        // row would carry over to the next.
        DevicePreview::resetForTests();
        if (c.preview)
            DevicePreview::configure({QStringLiteral("kiv"), QStringLiteral("--device=phone")});
        const SystemUser user = accountWithKeys(c.keys, c.access).toSystemUser();
        EXPECT_EQ(permissionNames(user.role.permissions), c.permissions);
        EXPECT_EQ(user.id, QStringLiteral("delegate_acc1"));
        EXPECT_EQ(user.displayName, QStringLiteral("Sara"));
        EXPECT_EQ(user.role.id, QStringLiteral("delegate_editor"));
        // Holds in the preview row too: preview takes permissions away but leaves the role an
        // editor.
        EXPECT_FALSE(user.role.isReadOnlyRole());
    }
    DevicePreview::resetForTests();

    // No keys are granted, so the role's kind and label come from the pillar map alone. One editor
    // entry outweighs the viewer entry, and two pillars give the label for all.
    const SystemUser editor =
        accountWithKeys({}, {{Pillar::system, AccountType::editor}, {Pillar::clients, AccountType::viewer}}).toSystemUser();
    EXPECT_EQ(editor.role.label, QStringLiteral("Editor \u00B7 All Pillars"));
    EXPECT_FALSE(editor.role.readOnly);
    const SystemUser viewer = accountWithKeys({}, {{Pillar::finance, AccountType::viewer}}).toSystemUser();
    EXPECT_EQ(viewer.role.id, QStringLiteral("delegate_viewer"));
    EXPECT_EQ(viewer.role.label, QStringLiteral("Viewer \u00B7 Financial Center"));
    EXPECT_EQ(viewer.role.color, 0xFF8B5CF6u);
    EXPECT_TRUE(viewer.role.isReadOnlyRole());
}

TEST(DelegatedAccounts, EmailRules)
{
    // Outer blanks and capitals are accepted. The last part of the domain needs at least two
    // letters and no digit, so c and c0m both fail. An underscore may stand before the at sign but
    // not after it. Text after a line break fails too, so the whole string has to match.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"sara@example.com", true},      {"  Sara.Q+tag@Mail.Example.ORG ", true}, {"a_b%c-d@x-y.co", true},
        {"sara@example.c", false},       {"sara.example.com", false},              {"sara@@example.com", false},
        {"sara@example", false},         {"sara@exa_mple.com", false},             {"sa ra@example.com", false},
        {"sara@example.com\nx", false},  {"", false},                              {"sara@example.c0m", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DelegatedAccount::isValidEmail(QString::fromLatin1(c.text)), c.valid) << c.text;
    // Normalising trims and lower-cases but keeps the dot and the plus tag, so tagged addresses
    // stay distinct from the plain one.
    EXPECT_EQ(DelegatedAccount::normalizeEmail(QStringLiteral("  Sara.Q+tag@Mail.Example.ORG ")),
              QStringLiteral("sara.q+tag@mail.example.org"));
}

TEST(DelegatedAccounts, CopiesWithNewPasswordOrAuthority)
{
    DelegatedAccount a = accountWithKeys({QStringLiteral("sys_print_cards")}, {{Pillar::system, AccountType::editor}});
    a.legacyPlainPassword = QStringLiteral("old");
    // Issuing a password also discards the old plain one. The original account is not modified,
    // which is why the next copy can be made from it again.
    const DelegatedAccount issued = a.withNewPassword(QStringLiteral("h"), true, QStringLiteral("Tmp2345678"), QStringLiteral("s"));
    EXPECT_EQ(issued.displayPassword, QStringLiteral("Tmp2345678"));
    EXPECT_TRUE(issued.mustChangePassword);
    EXPECT_FALSE(issued.legacyPlainPassword);
    // Without a display password the copy has nothing to show, even though its hash is new.
    EXPECT_FALSE(a.withNewPassword(QStringLiteral("h"), false, std::nullopt, QStringLiteral("s")).isPasswordVisible());

    // A repeated key is stored once, and the password fields carry over. The selling key is kept
    // although the new level is viewer, so keys are not filtered against the level here.
    const DelegatedAccount moved = issued.withAuthority({QStringLiteral("cli_sell_cards"), QStringLiteral("cli_sell_cards")},
                                                        {{Pillar::clients, AccountType::viewer}});
    EXPECT_EQ(moved.grantedPermissions, QStringList{"cli_sell_cards"});
    EXPECT_EQ(moved.passwordHash, QStringLiteral("h"));
    EXPECT_EQ(moved.displayPassword, QStringLiteral("Tmp2345678"));
    EXPECT_EQ(moved.accountType(), AccountType::viewer);
}

TEST(ActiveUser, GuestOwnerAndDelegate)
{
    // Relies on nobody having signed in earlier in the same process: the guest is what an
    // untouched session returns.
    EXPECT_EQ(RbacSession::activeUser().id, QStringLiteral("guest"));
    EXPECT_EQ(RbacSession::activeUser().displayName, QStringLiteral("Guest"));
    EXPECT_TRUE(RbacSession::can(P::canViewClients));
    EXPECT_FALSE(RbacSession::canAct(P::canViewClients));  // the guest only looks
    EXPECT_TRUE(RbacSession::isReadOnly());
    EXPECT_FALSE(RbacSession::isOwner());

    // For an owner the two questions differ: can() respects the revocation, while canAct() allows
    // each permission, including the revoked one.
    SystemUser owner = userWithRole(QStringLiteral("owner"));
    owner.revokedPermissions.insert(P::canSellCards);
    RbacSession::setActiveUser(owner);
    EXPECT_FALSE(RbacSession::can(P::canSellCards));
    for (SystemPermission p : allSystemPermissions())
        EXPECT_TRUE(RbacSession::canAct(p));
    EXPECT_EQ(RbacSession::actorName(), QStringLiteral("Someone"));

    SystemUser editor = accountWithKeys({QStringLiteral("cli_sell_cards")}, {{Pillar::clients, AccountType::editor}}).toSystemUser();
    // Made different from the delegate username so the checks can tell which is used. The actor
    // name prefers the delegate username, while for an owner it is the display name.
    editor.displayName = QStringLiteral("Shown Name");
    RbacSession::setActiveUser(editor);
    RbacSession::setDelegateUsername(QStringLiteral("sara"));
    EXPECT_TRUE(RbacSession::canAct(P::canSellCards));
    // This delegate is an editor of the pillar, yet may act only within the granted key: selling
    // is allowed, returning cards is not.
    EXPECT_FALSE(RbacSession::canAct(P::canReturnCards));
    EXPECT_EQ(RbacSession::actorName(), QStringLiteral("sara"));

    // Clears the delegate username along with the user. If it stayed, the guest's actions would
    // still be put down to the delegate.
    RbacSession::logout();
    EXPECT_FALSE(RbacSession::delegateUsername());
    EXPECT_EQ(RbacSession::activeUser().id, QStringLiteral("guest"));
    EXPECT_EQ(RbacSession::actorName(), QStringLiteral("Guest"));
}
