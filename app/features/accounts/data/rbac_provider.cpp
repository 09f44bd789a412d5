/*
 * Keeps system users, delegated accounts, legacy settings and the audit trail in memory and
 * mirrors them to storage. Loading reads three texts from the preferences, then recent audit rows
 * from the database, then migrates old account passwords; saveToPrefs() writes the texts back,
 * except those that could not be read and whose data has not changed since. Audit entries go into
 * a bounded list at once and to the database in a detached task. The object may be destroyed while
 * a coroutine waits, so each one holds a QPointer and checks it before it touches members again.
 * changed() tells listeners about new state.
 */
#include "rbac_provider.h"

#include "core/config/preferences.h"
#include "core/contracts/resettable_inventory.h"
#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/data/local/system_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/observability/debug_log.h"
#include "core/security/rbac_session.h"
#include "core/utils/detach.h"
#include "core/utils/json_fields.h"
#include "core/utils/state_error.h"
#include "features/mail/services/smtp_delegate_mailer.h"

#include <QPointer>

#include <algorithm>

namespace kiv {

namespace {
const QString kRbacProviderTag = QStringLiteral("RbacProvider");
using Json = nlohmann::ordered_json;

// The preferences that the clean slate removes besides the database records.
const QStringList kResetPreferences{
    QStringLiteral("kiv_card_templates"),           QStringLiteral("kiv_subscriber_cards"),
    QStringLiteral("financial_opening_balance_v1"), QStringLiteral("financial_opening_balance_date_v1"),
    QStringLiteral("kiv_custom_locations"),         QStringLiteral("kiv_pending_shop_adj"),
};

// The stored text of a key: nothing when absent or empty; a value of another type cannot be read.
std::optional<QString> storedText(const QString& key)
{
    const std::optional<PrefValue> value = Preferences::instance().get(key);
    if (!value)
        return std::nullopt;
    // A value of another type throws instead of reading as absent, so loadFromPrefs() notes the
    // key as unreadable and saveToPrefs() does not simply write over it.
    const QString* text = std::get_if<QString>(&*value);
    if (!text)
        throw JsonFormatError(key.toStdString() + " is not a text");
    if (text->isEmpty())
        return std::nullopt;
    return *text;
}

QString rbacProviderErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }
}  // namespace

RbacProvider::RbacProvider(QObject* parent) : QObject(parent), m_mailer(std::make_shared<SmtpDelegateMailer>())
{
    // The first provider wins: an entry that is already registered stays in place.
    if (!getIt().isRegistered<RbacProvider>())
        // The locator shares the holder without owning it: the root view owns it.
        getIt().registerSingleton<RbacProvider>(std::shared_ptr<RbacProvider>(this, [](RbacProvider*) {}));
    // The same object under a second type. This pointer needs the empty deleter too, or releasing
    // it would delete an object that the locator does not own.
    if (!getIt().isRegistered<AccountsHolder>())
        getIt().registerSingleton<AccountsHolder>(std::shared_ptr<AccountsHolder>(this, [](AccountsHolder*) {}));
    // A constructor cannot wait, so loading runs on detached; loadInitial() clears m_isLoading and
    // emits changed() when it is through.
    detach(loadInitial());
}

RbacProvider::~RbacProvider()
{
    // Only an entry that points to this object is removed, since another provider may have
    // registered first. An entry left behind would dangle, because its deleter does nothing and it
    // does not keep the object alive.
    if (getIt().isRegistered<RbacProvider>() && getIt().getShared<RbacProvider>().get() == this)
        getIt().unregister<RbacProvider>();
    if (getIt().isRegistered<AccountsHolder>() && getIt().getShared<AccountsHolder>().get() == this)
        getIt().unregister<AccountsHolder>();
}

// clearForReset() returns to these values. Loading only overwrites keys that m_legacySettings
// already has, so after a reset a stored key that is not listed here is ignored.
Json RbacProvider::defaultLegacySettings()
{
    Json settings = Json::object();
    settings["allowManualOverrides"] = true;
    settings["backupFrequency"] = "Daily";
    settings["maintenanceMode"] = false;
    settings["themeMode"] = "System";
    settings["maxLoginAttempts"] = 3;
    return settings;
}

int RbacProvider::editorCount() const
{
    return int(std::count_if(m_delegatedAccounts.begin(), m_delegatedAccounts.end(),
                             [](const DelegatedAccount& a) { return a.accountType() == AccountType::editor; }));
}

// Whatever is not an editor counts as a viewer, so the two counts always add up to the size of the
// list.
int RbacProvider::viewerCount() const { return int(m_delegatedAccounts.size()) - editorCount(); }

QCoro::Task<void> RbacProvider::loadInitial()
{
    QPointer<RbacProvider> self(this);
    co_await loadFromPrefs();
    if (!self)
        co_return;
    // Reached after a failed load as well, because loadFromPrefs() logs standard exceptions and
    // does not pass them on.
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> RbacProvider::loadFromPrefs()
{
    QPointer<RbacProvider> self(this);
    try {
        // Each text on its own: one that cannot be read keeps its list, and the others still load.
        m_unreadable.clear();
        auto readEntry = [this](const QString& key, auto&& apply, auto&& keptList) {
            try {
                if (const std::optional<QString> text = storedText(key))
                    apply(*text);
            } catch (const std::exception& e) {
                logLine(kRbacProviderTag, QStringLiteral("_loadFromPrefs: ") + key + QStringLiteral(" could not be read (kept as it was): ") +
                                  rbacProviderErrorText(e));
                // Keeps a snapshot of what memory holds while the stored text is unreadable.
                // saveToPrefs() compares against it to tell whether the data has changed since.
                m_unreadable.push_back({key, keptList()});
            }
        };
        readEntry(
            kUsersKey,
            [this](const QString& text) {
                std::vector<SystemUser> users = JsonFields::readList<SystemUser>(text, "the system users");
                // An empty stored list does not replace the users in memory, whereas an empty
                // account list below does replace the accounts.
                if (!users.empty())
                    m_users = std::move(users);
            },
            [this] { return JsonFields::writeList(m_users); });
        readEntry(
            kAccountsKey,
            [this](const QString& text) {
                m_delegatedAccounts = JsonFields::readList<DelegatedAccount>(text, "the delegated accounts");
                // The same id may now stand for different contents, so each account gets a new
                // revision.
                touchAll();
            },
            [this] { return JsonFields::writeList(m_delegatedAccounts); });
        readEntry(
            kLegacySettingsKey,
            [this](const QString& text) {
                // With exceptions turned off, a malformed text gives a discarded value, which is
                // not an object; the next check therefore has to catch both that and valid JSON of
                // another kind.
                const Json stored = Json::parse(text.toStdString(), nullptr, false);
                JsonFields::requireObject(stored, "the legacy settings");
                for (const auto& [key, value] : stored.items())
                    if (m_legacySettings.contains(key))
                        m_legacySettings[key] = value;
            },
            [this] { return QString::fromStdString(m_legacySettings.dump()); });
        // Sent before the waits below, so listeners can show the preference data without waiting
        // for the database or the password migration.
        Q_EMIT changed();

        co_await loadAuditLogsFromDb();
        if (!self)
            co_return;

        std::optional<std::vector<DelegatedAccount>> migrated =
            co_await DelegatedAccount::migrateIfNeeded(m_delegatedAccounts);
        if (!self)
            co_return;
        // A value means that the accounts changed, so they get new revisions and are saved at
        // once; without one, nothing is written.
        if (migrated) {
            m_delegatedAccounts = std::move(*migrated);
            touchAll();
            saveToPrefs();
            logLine(kRbacProviderTag, QStringLiteral("Legacy account passwords migrated to PBKDF2."));
        }
    } catch (const std::exception& e) {
        logLine(kRbacProviderTag, QStringLiteral("_loadFromPrefs failed: ") + rbacProviderErrorText(e));
    }
}

QCoro::Task<void> RbacProvider::reloadFromPrefs()
{
    QPointer<RbacProvider> self(this);
    co_await loadFromPrefs();
    // Runs after the lists are in, so that a signed-in delegate's session is refreshed from the
    // reloaded data. The second changed() lets listeners see that session.
    if (self && RbacSession::delegateUsername()) {
        refreshActiveDelegateSession();
        Q_EMIT changed();
    }
}

QCoro::Task<void> RbacProvider::loadAuditLogsFromDb()
{
    QPointer<RbacProvider> self(this);
    try {
        // Rows are read only into an empty trail. logAudit() also stores its entries in the
        // database, so on a reload they would otherwise appear twice.
        if (!m_auditLog.empty())
            co_return;
        const std::shared_ptr<AppDatabase> db = getIt().getShared<AppDatabase>();
        const std::vector<AuditLogRecord> rows = co_await VouchersDatabase(*db).getRecentAuditLogs();
        if (!self || rows.empty())
            co_return;
        // Newest first from the database; the trail keeps the oldest first, ahead of anything
        // recorded while the rows were read.
        for (const AuditLogRecord& row : rows) {
            AuditLogEntry entry;
            entry.user = row.performedBy;
            entry.action = row.action;
            entry.details = row.details.value_or(QString());
            // Milliseconds times 1000 gives microseconds: 1500 ms becomes 1500000.
            entry.timestamp = DartDateTime(row.timestamp.toMSecsSinceEpoch() * 1000, false);
            // Counts down while logAudit() counts up, so older rows get lower numbers. If
            // m_firstSequence is 0 and the rows arrive as C, B, A, newest first, they get -1, -2
            // and -3, and the front insertion leaves A, B, C.
            entry.sequence = --m_firstSequence;
            m_auditLog.push_front(std::move(entry));
        }
        // Trimming starts with the oldest rows, so entries recorded during the wait are the last
        // to go.
        while (m_auditLog.size() > kAuditTrailLimit)
            m_auditLog.pop_front();
        logLine(kRbacProviderTag, QStringLiteral("_loadAuditLogsFromDb: %1 historical audit entries loaded.").arg(rows.size()));
        Q_EMIT changed();
    } catch (const std::exception& e) {
        logLine(kRbacProviderTag, QStringLiteral("_loadAuditLogsFromDb failed (non-fatal): ") + rbacProviderErrorText(e));
    }
}

void RbacProvider::saveToPrefs()
{
    try {
        std::vector<std::pair<QString, PrefValue>> entries{
            {kUsersKey, JsonFields::writeList(m_users)},
            {kAccountsKey, JsonFields::writeList(m_delegatedAccounts)},
            {kLegacySettingsKey, QString::fromStdString(m_legacySettings.dump())},
        };
        for (auto it = m_unreadable.begin(); it != m_unreadable.end();) {
            // The result is used without a check: m_unreadable is filled only by loadFromPrefs(),
            // whose three keys are the ones listed above. A key added there must be added here
            // too.
            auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == it->key; });
            // Suppose the account text is damaged while the list in memory is empty. Saving with
            // the list still empty leaves the damaged text alone; once an account is added the two
            // texts differ, so the new list is written and the key is treated as normal from then
            // on.
            if (std::get<QString>(entry->second) == it->keptList) {
                entries.erase(entry);  // unchanged since the text could not be read: leave it
                ++it;
            } else {
                it = m_unreadable.erase(it);
            }
        }
        Preferences::instance().setAll(entries);
    } catch (const std::exception& e) {
        logLine(kRbacProviderTag, QStringLiteral("_saveToPrefs failed: ") + rbacProviderErrorText(e));
    }
}

// The entry joins the trail in memory at once and the database insert follows on its own, so a
// failed insert costs only the stored row. changed() is emitted without waiting for it.
void RbacProvider::logAudit(const QString& actorId, const QString& actorName, const QString& action,
                            const QString& details, const std::optional<QString>& address, SystemModule module,
                            LogSeverity severity)
{
    AuditLogEntry entry;
    entry.user = actorName;
    entry.action = action;
    entry.details = details;
    entry.timestamp = DartDateTime::now();
    entry.ipAddress = address;
    entry.severity = severity;
    entry.module = module;
    entry.sequence = ++m_lastSequence;
    m_auditLog.push_back(std::move(entry));
    while (m_auditLog.size() > kAuditTrailLimit)
        m_auditLog.pop_front();

    const QString storedAction = action + QStringLiteral(" \u2014 ") + actorName + QStringLiteral(" (") + actorId +
                                 QLatin1Char(')');
    const std::optional<QString> storedDetails = details.isEmpty() ? std::nullopt : std::optional<QString>(details);
    // The data goes in as parameters, which the coroutine frame copies, and not as captures: those
    // live in the lambda object, a temporary that is gone after this statement while the insert
    // may still be waiting.
    detach([](QString action, std::optional<QString> details, QString performedBy) -> QCoro::Task<void> {
        try {
            const std::shared_ptr<AppDatabase> db = getIt().getShared<AppDatabase>();
            co_await VouchersDatabase(*db).insertAuditLog(action, details, performedBy);
        } catch (const std::exception& e) {
            logLine(kRbacProviderTag, QStringLiteral("Audit log persist failed (non-fatal): ") + rbacProviderErrorText(e));
        }
    }(storedAction, storedDetails, actorName));
    Q_EMIT changed();
}

void RbacProvider::logDelegatedAction(const QString& action, SystemModule module, LogSeverity severity,
                                      const QString& details, const QString& actorId, const QString& actorName)
{
    logAudit(actorId, actorName, action, details, std::nullopt, module, severity);
}

void RbacProvider::logAuditExternal(const QString& host, LogSeverity severity, const QString& details)
{
    // The command is the active user's, whoever that is.
    logAudit(RbacSession::activeUser().id, RbacSession::actorName(), QStringLiteral("SSH_COMMAND"), details, host,
             SystemModule::network, severity);
}

void RbacProvider::registerOwner(SystemUser user)
{
    // Works only while there are no users, so a second owner cannot be added this way.
    // clearForReset() empties the list and makes it possible again.
    if (!m_users.empty())
        throw StateError(kFirstRunOnly);
    m_users.push_back(user);
    logAudit(user.id, user.displayName, QStringLiteral("SYSTEM_INIT"),
             QStringLiteral("Owner account created \u2014 system unlocked"), std::nullopt, SystemModule::auth,
             LogSeverity::success);
    saveToPrefs();
    Q_EMIT changed();
}

// Throws instead of returning a result, so it has to stand before the first change an operation
// makes.
void RbacProvider::requireOwner(const QString& operation) const
{
    if (!RbacSession::isOwner())
        throw StateError(operation + QStringLiteral(" requires Owner role. Current role: ") +
                         RbacSession::activeUser().role.label);
}

// Compares exactly, upper and lower case included. An empty address is turned away first, since it
// would match the first account without one. The result is a copy, so editing it does not change
// the list.
std::optional<DelegatedAccount> RbacProvider::findByEmail(const QString& email) const
{
    if (email.isEmpty())
        return std::nullopt;
    for (const DelegatedAccount& a : m_delegatedAccounts)
        if (a.email == email)
            return a;
    return std::nullopt;
}

// The steps run in order with no rollback. If the purge throws, preferences and memory are still
// untouched; a later failure leaves the earlier steps done. Either way the error is logged and
// passed on to the caller.
QCoro::Task<void> RbacProvider::resetForTesting(ResettableInventory& inventory)
{
    requireOwner(QStringLiteral("resetForTesting"));
    QPointer<RbacProvider> self(this);
    try {
        const std::shared_ptr<AppDatabase> db = getIt().getShared<AppDatabase>();
        co_await SystemDatabase(*db).purgeAllTransactionalData();
        Preferences::instance().removeAll(kResetPreferences);
        inventory.clearForReset();
        // The wipe goes on even if this object was destroyed during the purge; only the steps that
        // touch its members depend on the check.
        if (self)
            clearForReset();
        co_await AnalyticsDatabase(*db).deleteApAliases();
        ModemFleetService::instance().clearAliases();
        if (self)
            Q_EMIT changed();
        logLine(kRbacProviderTag, QStringLiteral("resetForTesting: FULL WIPE completed."));
    } catch (const std::exception& e) {
        logLine(kRbacProviderTag, QStringLiteral("resetForTesting failed: ") + rbacProviderErrorText(e));
        throw;
    }
}

void RbacProvider::clearForReset()
{
    m_users.clear();
    m_delegatedAccounts.clear();
    // The revisions go, but m_revisionCounter does not restart, so an account that later reuses an
    // id still gets a new number.
    m_revisions.clear();
    m_legacySettings = defaultLegacySettings();
    Q_EMIT changed();
}

// Gives -1 for an unknown id. An index holds only until the list changes, so look it up again
// after a wait.
int RbacProvider::indexOfId(const QString& id) const
{
    for (std::size_t i = 0; i < m_delegatedAccounts.size(); ++i)
        if (m_delegatedAccounts[i].id == id)
            return int(i);
    return -1;
}

// All accounts share one counter, so a revision that a caller remembers does not come back for
// changed data. With the counter at 7 and two accounts, touchAll() gives them 8 and 9, even though
// it has just cleared the map.
void RbacProvider::touch(const QString& id) { m_revisions[id] = ++m_revisionCounter; }

void RbacProvider::touchAll()
{
    m_revisions.clear();
    for (const DelegatedAccount& a : m_delegatedAccounts)
        touch(a.id);
}

// An id without a recorded revision gives 0.
std::uint64_t RbacProvider::revisionOf(const QString& id) const { return m_revisions.value(id, 0); }

// Logged under a fixed system actor, unlike logAuditExternal(), which takes the active user, so
// these entries do not show who caused the mail. Only a failure carries the mailer's message.
void RbacProvider::auditMailOutcome(const DelegatedAccount& account, const MailDispatchResult& result,
                                    const QString& kind)
{
    if (result.ok)
        logAudit(QStringLiteral("system"), QStringLiteral("System"), QStringLiteral("DELEGATE_EMAIL_SENT"),
                 QStringLiteral("Email (") + kind + QStringLiteral(") delivered to ") + account.email, std::nullopt,
                 SystemModule::auth, LogSeverity::info);
    else
        logAudit(QStringLiteral("system"), QStringLiteral("System"), QStringLiteral("DELEGATE_EMAIL_FAILED"),
                 QStringLiteral("Email (") + kind + QStringLiteral(") NOT delivered to ") + account.email +
                     QStringLiteral(": ") + result.message,
                 std::nullopt, SystemModule::auth, LogSeverity::warning);
}

}  // namespace kiv
