/*
 * Builds, reads, writes and converts delegated accounts, and runs their credential work. A stored
 * record enters through fromJson, passes through migrateIfNeeded if it still holds a plain
 * password, and leaves through toJson. toSystemUser turns the account's permission keys into a
 * role, which then decides what the signed-in delegate may do. The with… methods return altered
 * copies, so the caller has to keep the result. Hashing and checking of passwords run as worker
 * jobs and must be awaited.
 */
#include "delegated_account.h"

#include "core/preview/device_preview.h"
#include "core/security/secure_random.h"
#include "core/utils/json_fields.h"
#include "core/utils/worker_job.h"

#include <QRegularExpression>
#include <QUuid>

namespace kiv {

namespace {
using Json = nlohmann::ordered_json;

// Keeps the first position of a repeated item, so the granted keys stay in the order in which they
// were first given.
void addUnique(QStringList& list, const QString& item)
{
    if (!list.contains(item))
        list << item;
}

std::string delegatedAccountUtf8(const QString& text) { return text.toStdString(); }
}  // namespace

QString DelegatedAccount::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// An empty map gives `all` as well, because its size is 0 and not 1. With system as viewer and
// clients as editor the size is 2, so the answer is again `all`.
Pillar DelegatedAccount::pillar() const
{
    return pillarAccess.size() == 1 ? pillarAccess.begin()->first : Pillar::all;
}

// One editor entry is enough: system as viewer with clients as editor gives editor. An empty map
// falls through to viewer, the lesser level.
AccountType DelegatedAccount::accountType() const
{
    for (const auto& [p, type] : pillarAccess)
        if (type == AccountType::editor)
            return AccountType::editor;
    return AccountType::viewer;
}

OrderedMap<QString, QString> DelegatedAccount::availablePermissions() const
{
    OrderedMap<QString, QString> out;
    // A key that is already present keeps its first place and label. Each pillar is asked with its
    // own type, so an editor of one pillar gains no editor keys in another.
    for (const auto& [p, type] : pillarAccess)
        for (const auto& [key, label] : PillarPermissions::getAvailable(p, type))
            if (!out.contains(key))
                out.set(key, label);
    return out;
}

// The type counts only for a single pillar: `all` with editor still gives three viewer entries.
// Spelling `all` out keeps it from ever being a key of the map.
PillarAccess DelegatedAccount::accessFor(Pillar pillar, AccountType type)
{
    if (pillar == Pillar::all)
        return {{Pillar::system, AccountType::viewer},
                {Pillar::clients, AccountType::viewer},
                {Pillar::finance, AccountType::viewer}};
    return {{pillar, type}};
}

Json DelegatedAccount::toJson() const
{
    Json access = Json::object();
    for (const auto& [p, type] : pillarAccess)
        access[delegatedAccountUtf8(pillarName(p))] = delegatedAccountUtf8(accountTypeName(type));
    Json keys = Json::array();
    for (const QString& key : grantedPermissions)
        keys.push_back(delegatedAccountUtf8(key));

    Json j = Json::object();
    j["id"] = delegatedAccountUtf8(id);
    j["username"] = delegatedAccountUtf8(username);
    j["email"] = delegatedAccountUtf8(email);
    j["must_change_password"] = mustChangePassword;
    j["password_hash"] = delegatedAccountUtf8(passwordHash);
    j["password_salt"] = delegatedAccountUtf8(passwordSalt);
    // These two are derived summaries. For system as editor plus clients as viewer they read "all"
    // and "editor", which loses the detail per pillar; fromJson therefore uses them only when
    // pillar_access yields no entry.
    j["pillar"] = delegatedAccountUtf8(pillarName(pillar()));
    j["account_type"] = delegatedAccountUtf8(accountTypeName(accountType()));
    j["pillar_access"] = std::move(access);
    j["granted_permissions"] = std::move(keys);
    j["created_at"] = delegatedAccountUtf8(createdAt.toIso8601String());
    j["created_by"] = delegatedAccountUtf8(createdBy);
    j["is_active"] = isActive;
    return j;
}

DelegatedAccount DelegatedAccount::fromJson(const Json& json)
{
    JsonFields::requireObject(json, "a delegated account");
    DelegatedAccount a;
    a.passwordHash = JsonFields::string(json, "password_hash").value_or(QString());
    a.passwordSalt = JsonFields::string(json, "password_salt").value_or(QString());
    // A plain password is taken over only while no hash exists, so a hashed record never returns
    // to the older form. An empty text counts as no password and leaves legacyPlainPassword unset.
    if (a.passwordHash.isEmpty() && json.contains("password")) {
        const QString plain = JsonFields::string(json, "password").value_or(QString());
        if (!plain.isEmpty())
            a.legacyPlainPassword = plain;
    }

    // Entries with an unknown pillar, an unknown type or the pillar "all" are skipped without an
    // error, and the valid ones beside them still count.
    if (const auto it = json.find("pillar_access"); it != json.end() && it->is_object()) {
        for (const auto& [name, value] : it->items()) {
            const auto p = pillarFromName(QString::fromStdString(name));
            const auto type = value.is_string() ? accountTypeFromName(QString::fromStdString(value.get<std::string>()))
                                                : std::nullopt;
            if (p && *p != Pillar::all && type)
                a.pillarAccess.set(*p, *type);
        }
    }
    // Reached when the map is absent, is not an object or had no usable entry. Here the two older
    // fields are mandatory, and an unknown name throws instead of being skipped.
    if (a.pillarAccess.empty()) {
        const QString pillarText = JsonFields::requiredString(json, "pillar");
        const QString typeText = JsonFields::requiredString(json, "account_type");
        const auto p = pillarFromName(pillarText);
        const auto type = accountTypeFromName(typeText);
        if (!p)
            throw JsonFormatError("\"pillar\" names no pillar: " + pillarText.toStdString());
        if (!type)
            throw JsonFormatError("\"account_type\" names no account type: " + typeText.toStdString());
        a.pillarAccess = accessFor(*p, *type);
    }

    a.id = JsonFields::requiredString(json, "id");
    a.username = JsonFields::requiredString(json, "username");
    a.createdAt = JsonFields::requiredDate(json, "created_at");
    a.createdBy = JsonFields::requiredString(json, "created_by");
    const auto keys = json.find("granted_permissions");
    if (keys == json.end() || !keys->is_array())
        throw JsonFormatError("\"granted_permissions\" is not a list");
    for (const Json& key : *keys) {
        if (!key.is_string())
            throw JsonFormatError("\"granted_permissions\" holds something other than a text");
        // The text is kept even if the catalogue does not know it; toSystemUser sorts out later
        // what a key grants.
        addUnique(a.grantedPermissions, QString::fromStdString(key.get<std::string>()));
    }
    a.email = JsonFields::string(json, "email").value_or(QString());
    a.mustChangePassword = JsonFields::boolean(json, "must_change_password").value_or(false);
    a.isActive = JsonFields::boolean(json, "is_active").value_or(true);
    return a;
}

QCoro::Task<std::optional<std::vector<DelegatedAccount>>> DelegatedAccount::migrateIfNeeded(
    std::vector<DelegatedAccount> accounts)
{
    // Holds positions in accounts, in step with passwords: entry n of both lists belongs to the
    // same record. If records 1 and 4 need hashing, legacy is {1, 4} and passwords has two
    // entries.
    std::vector<std::size_t> legacy;
    QStringList passwords;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (accounts[i].legacyPlainPassword && accounts[i].passwordHash.isEmpty()) {
            legacy.push_back(i);
            passwords << *accounts[i].legacyPlainPassword;
        }
    }
    // Nothing tells the caller that the list is unchanged, so there is no new list to store and no
    // worker job is started.
    if (legacy.empty())
        co_return std::nullopt;
    // The job captures its own copy of the passwords, because it runs apart from this coroutine.
    // accounts was taken by value, so the positions stay valid across the wait.
    const std::vector<PasswordHashPair> pairs =
        co_await runWorkerJob([passwords] { return PasswordHash::hashAll(passwords); });
    for (std::size_t n = 0; n < legacy.size(); ++n) {
        DelegatedAccount& a = accounts[legacy[n]];
        // pairs[n] must answer passwords[n], so the order of the hashes matters. No display text
        // is passed, which leaves the mask in place, and the copy drops the plain password while
        // keeping its mustChangePassword flag.
        a = a.withNewPassword(pairs[n].hash, a.mustChangePassword, std::nullopt, pairs[n].salt);
    }
    co_return accounts;
}

SystemUser DelegatedAccount::toSystemUser() const
{
    PermissionSet granted;
    // A key outside the catalogue adds nothing in this pass.
    for (const QString& key : grantedPermissions)
        if (const auto p = PillarPermissions::grantOf(key))
            granted.insert(*p);
    // Any key of a pillar also opens that pillar's view, going by prefix alone. "sys_view_logs"
    // gives canViewAuditTrail above and canViewSystem here; without this pass its holder could not
    // view the system pillar.
    for (const QString& key : grantedPermissions) {
        if (key.startsWith(QLatin1String("sys_")))
            granted.insert(SystemPermission::canViewSystem);
        else if (key.startsWith(QLatin1String("cli_")))
            granted.insert(SystemPermission::canViewClients);
        else if (key.startsWith(QLatin1String("fin_")))
            granted.insert(SystemPermission::canViewFinancials);
    }
    // The phone and tablet previews never generate or delete cards.
    if (DevicePreview::isPreviewMode()) {
        // Must come after both passes above, since either permission could otherwise be granted
        // again.
        granted.remove(SystemPermission::canGenerateVouchers);
        granted.remove(SystemPermission::canDeleteInventory);
    }

    const AccountType type = accountType();
    SystemRole role;
    role.id = QStringLiteral("delegate_") + accountTypeName(type);
    role.label = typeLabel() + QStringLiteral(" \u00B7 ") + pillarLabel();
    role.color = accountTypeColor(type);
    role.permissions = granted;
    // Follows the account's overall type, so an account that edits just one of several pillars is
    // not read-only.
    role.readOnly = type == AccountType::viewer;

    SystemUser user;
    user.id = QStringLiteral("delegate_") + id;
    user.displayName = username;
    user.email = email;
    user.role = role;
    // The user describes this sign-in, so both times are now and not the account's own creation
    // time.
    user.createdAt = DartDateTime::now();
    user.lastActiveAt = user.createdAt;
    return user;
}

DelegatedAccount DelegatedAccount::withNewPassword(const QString& hash, bool mustChange,
                                                   const std::optional<QString>& display, const QString& salt) const
{
    DelegatedAccount copy = *this;
    copy.passwordHash = hash;
    copy.passwordSalt = salt;
    copy.mustChangePassword = mustChange;
    // Without a display text the mask is set, which makes isPasswordVisible false and hides any
    // password issued earlier.
    copy.displayPassword = display.value_or(kPasswordMask);
    copy.legacyPlainPassword.reset();
    return copy;
}

DelegatedAccount DelegatedAccount::withAuthority(const QStringList& permissionKeys, const PillarAccess& access) const
{
    DelegatedAccount copy = *this;
    // The new keys replace the old ones entirely; they are not merged with them, and repeats are
    // dropped.
    copy.grantedPermissions.clear();
    for (const QString& key : permissionKeys)
        addUnique(copy.grantedPermissions, key);
    copy.pillarAccess = access;
    copy.legacyPlainPassword.reset();
    return copy;
}

QCoro::Task<PasswordHashPair> DelegatedAccount::hashPassword(QString password)
{
    co_return co_await runWorkerJob([password] { return PasswordHash::hash(password); });
}

// The parameters are taken by value, so they live in the coroutine while the worker runs. An
// exception from the job becomes false, which a caller cannot tell apart from a wrong password.
QCoro::Task<bool> DelegatedAccount::verifyPassword(QString password, QString hash, QString salt)
{
    try {
        co_return co_await runWorkerJob([password, hash, salt] { return PasswordHash::verify(password, hash, salt); });
    } catch (...) {
        co_return false;
    }
}

QString DelegatedAccount::generatePassword()
{
    SecureRandom random;
    QString out;
    // below gets the alphabet's length, 55, so the index runs from 0 to 54. Changing the alphabet
    // needs no change here.
    for (int i = 0; i < 10; ++i)
        out += kPasswordAlphabet[int(random.below(std::uint32_t(kPasswordAlphabet.size())))];
    return out;
}

bool DelegatedAccount::isValidEmail(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,}\\z"));
    // Blanks around the address are ignored for the check only; normalizeEmail has to be applied
    // separately to the text that is stored or compared.
    return pattern.match(text.trimmed()).hasMatch();
}

QString DelegatedAccount::normalizeEmail(const QString& text) { return text.trimmed().toLower(); }

}  // namespace kiv
