#pragma once
// A delegated account: someone to whom the owner hands part of the console, as an editor or a
// viewer per pillar, with a chosen set of permission keys. It signs in with its e-mail address
// and a password of which only the hash and salt are kept. Also the credential routines shared
// by the owner password and the accounts: hashing on a worker, temporary passwords, e-mail rules.

#include "pillar_permissions.h"
#include "system_user.h"

#include "core/security/password_hash.h"
#include "core/utils/dart_date_time.h"
#include "core/utils/ordered_map.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace kiv {

using PillarAccess = OrderedMap<Pillar, AccountType>;

struct DelegatedAccount {
    // Shown in place of a password that was not issued in this process: ten U+2022 bullets.
    static inline const QString kPasswordMask = QString(10, QChar(0x2022));

    QString id = newId();
    QString username;  // shown on screens, invoices and in the audit trail
    QString email;     // sign-in address, normalised; empty for legacy accounts
    QString displayPassword = kPasswordMask;  // memory only
    QString passwordHash;  // lower-case hex, empty when none
    QString passwordSalt;
    bool mustChangePassword = false;
    std::optional<QString> legacyPlainPassword;  // memory only, until migrated
    PillarAccess pillarAccess;  // never holds Pillar::all
    QStringList grantedPermissions;  // catalogue keys, no repeats
    DartDateTime createdAt = DartDateTime::now();
    QString createdBy;
    bool isActive = true;

    static QString newId();  // a version 4 UUID

    // The only pillar of the access map, or `all` when it has none or several.
    Pillar pillar() const;
    // Editor when any pillar is edited.
    AccountType accountType() const;
    QString pillarLabel() const { return kiv::pillarLabel(pillar()); }
    QString typeLabel() const { return accountTypeLabel(accountType()); }
    bool isPasswordVisible() const { return displayPassword != kPasswordMask; }
    // The keys this account may hold: the union over its pillars, in their order.
    OrderedMap<QString, QString> availablePermissions() const;

    // The access map of a single choice: `all` is every pillar as a viewer.
    static PillarAccess accessFor(Pillar pillar, AccountType type);

    // Keys in this order: id, username, email, must_change_password, password_hash,
    // password_salt, pillar, account_type, pillar_access, granted_permissions, created_at,
    // created_by, is_active. Neither password in memory is ever written.
    nlohmann::ordered_json toJson() const;
    // Reads the current form and the older single-pillar one; a record written before passwords
    // were hashed gains its plain password as legacyPlainPassword. Throws JsonFormatError.
    static DelegatedAccount fromJson(const nlohmann::ordered_json& json);

    // Hashes the plain passwords of legacy records (one worker job for all of them). Nothing when
    // no record needs it; otherwise the whole list with those records replaced.
    static QCoro::Task<std::optional<std::vector<DelegatedAccount>>> migrateIfNeeded(
        std::vector<DelegatedAccount> accounts);

    // The user under which the signed-in delegate acts.
    SystemUser toSystemUser() const;

    DelegatedAccount withNewPassword(const QString& hash, bool mustChange, const std::optional<QString>& display,
                                     const QString& salt) const;
    DelegatedAccount withAuthority(const QStringList& permissionKeys, const PillarAccess& access) const;

    // On a worker: the hash and salt of a password, and the check of one.
    static QCoro::Task<PasswordHashPair> hashPassword(QString password);
    static QCoro::Task<bool> verifyPassword(QString password, QString hash, QString salt);

    // Ten characters, each uniform over the 55 letters and digits that cannot be mistaken for
    // one another (no I, O, i, l, o, 0, 1).
    static QString generatePassword();
    static inline const QString kPasswordAlphabet =
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789");

    static bool isValidEmail(const QString& text);
    static QString normalizeEmail(const QString& text);  // trimmed, lower case
};

}  // namespace kiv
