/*
 * Backs a form for router credentials and turns it into vault writes, router sessions and approval
 * requests. Stored values fill the form first; an owner's connect then validates it, drops the
 * current session, connects with a copy of the typed values and stores them on success. A save
 * splits by role: the owner writes straight to the vault, while anyone else writes directly only
 * when no host is stored and otherwise parks the set and files a request. The operations are
 * coroutines, so each holds a QPointer to this object and local copies of what it still needs
 * after a wait. The busy flag keeps the connects and the certificate reset from overlapping, and
 * `changed` tells the widgets to read the state again.
 */
#include "router_connection_screen_state.h"

#include "core/di/service_locator.h"
#include "core/domain/accounts/audit_log_entry.h"
#include "core/domain/accounts/system_permission.h"
#include "core/domain/router_session/router_auto_connect_result.h"
#include "core/locale/locale_provider.h"
#include "core/network/tofu_certificate_store.h"
#include "core/observability/debug_log.h"
#include "core/security/credential_vault.h"
#include "core/security/rbac_session.h"
#include "core/services/mikrotik_config.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "providers/router_config_provider.h"

namespace kiv {

namespace {
// Display time in ms for the owner's save confirmation; the other messages use the 4000 ms default
// of say().
constexpr int kSavedMs = 3000;

// Names a connection in approval requests and audit entries, for example "gw:443 (admin)". The
// password is not a parameter, so it cannot end up in either text.
QString endpointText(const QString& host, int port, const QString& username)
{
    return host + QLatin1Char(':') + QString::number(port) + QStringLiteral(" (") + username + QLatin1Char(')');
}
}  // namespace

RouterConnectionScreenState::RouterConnectionScreenState(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_router(dependencies.router),
      m_vault(std::move(dependencies.vault)),
      m_pins(std::move(dependencies.pins)),
      m_locale(dependencies.locale),
      m_approvalMessages(std::move(dependencies.approvalMessages))
{
    // Later code dereferences m_vault without a check, so it must not stay null. The router, the
    // locale and the pin store get no such fallback and are tested where they are used.
    if (!m_vault)
        m_vault = std::make_shared<CredentialVault>();
}

RouterConnectionScreenState::~RouterConnectionScreenState() = default;

AppStrings RouterConnectionScreenState::strings() const
{
    // English stands in when no locale provider was given or when it has since been destroyed,
    // which the QPointer shows as null.
    return m_locale ? AppStrings::of(*m_locale) : AppStrings(QStringLiteral("en"));
}

void RouterConnectionScreenState::say(const QString& text, Tone tone, bool bookmark, int durationMs)
{
    emit message(text, tone, bookmark, durationMs);
}

// ---------------------------------------------------------------- the form

void RouterConnectionScreenState::setSsl(bool on)
{
    // The rule decides the port text and the SSL flag as a pair. Both are assigned before the
    // single changed(), so listeners do not see a new flag beside an old port.
    const RouterPortChoice choice = RouterConnectionRules::sslToggled(m_port, on);
    m_port = choice.port;
    m_useSsl = choice.useSsl;
    emit changed();
}

void RouterConnectionScreenState::setCloudMode(bool on)
{
    // The rule must see the port and SSL flag from before the switch, so it runs ahead of the
    // assignments below.
    const RouterPortChoice choice = RouterConnectionRules::cloudSwitched(on, m_port, m_useSsl);
    m_cloudMode = on;
    m_port = choice.port;
    m_useSsl = choice.useSsl;
    emit changed();
}

void RouterConnectionScreenState::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

// Checks the host and the user name but not the port or the password. Both fields are tested even
// when the first fails, so both marks can show at once, and changed() also goes out on success so
// that old marks disappear.
bool RouterConnectionScreenState::validate()
{
    const AppStrings s = strings();
    m_hostError.reset();
    m_usernameError.reset();
    if (m_host.trimmed().isEmpty())
        m_hostError = s.rnetRcRequired();
    if (m_username.isEmpty())
        m_usernameError = s.rnetRcRequired();
    emit changed();
    return !m_hostError && !m_usernameError;
}

// ---------------------------------------------------------------- what is shown

bool RouterConnectionScreenState::isOwner() { return RbacSession::isOwner(); }

// Also true on fresh relayed telemetry, when this copy has no session of its own. Callers must
// therefore not assume that config() holds a value.
bool RouterConnectionScreenState::isConnected() const { return m_router && m_router->isRouterConnected(); }

QString RouterConnectionScreenState::cardTitle(const AppStrings& s) const
{
    // The role decides first here, so a delegate gets the same card title connected or not.
    // title() tests the connection first and the role second.
    if (!isOwner())
        return s.rnetRcCardSettings();
    return isConnected() ? s.rnetRcCardActive() : s.rnetRcCardAuth();
}

QString RouterConnectionScreenState::title(const AppStrings& s) const
{
    if (isConnected())
        return s.routerConnected();
    return isOwner() ? s.rnetRcTitleConnect() : s.rnetRcTitleSettings();
}

QString RouterConnectionScreenState::saveLabel(const AppStrings& s) const
{
    // Affects the label only. saveAsDelegate() reads the vault again to decide between a first
    // set-up and a change request, so a flag that is out of date cannot pick the wrong path.
    if (!isOwner() && m_loadedFromSaved)
        return s.aprRouterRequestChange();
    return s.rnetRcSaveCreds();
}

QString RouterConnectionScreenState::connectedToLine(const AppStrings& s) const
{
    // Known only from relayed telemetry (the preview copy), the link has no configuration here.
    const bool known = m_router && m_router->config();
    return s.rnetRcConnectedTo(known ? m_router->config()->host : s.nopsStatusUnknown());
}

QString RouterConnectionScreenState::versionLine(const AppStrings& s) const
{
    if (m_router && m_router->config())
        return s.rnetRcRouterOsVersion(QString::number(m_router->config()->version));
    return s.nopsStatusUnknown();
}

std::optional<QString> RouterConnectionScreenState::passwordNote(const AppStrings& s) const
{
    if (!isOwner() && m_loadedFromSaved)
        return s.aprRouterPwdHidden();
    return std::nullopt;
}

// ---------------------------------------------------------------- loading

QCoro::Task<void> RouterConnectionScreenState::loadSavedCredentials()
{
    // The state can be destroyed during the read: the QPointer detects that, and the local
    // shared_ptr keeps the vault alive until the read ends.
    QPointer<RouterConnectionScreenState> self = this;
    const std::shared_ptr<CredentialVault> vault = m_vault;
    try {
        const QMap<QString, std::optional<QString>> stored = co_await vault->readRouterCredentials();
        if (!self)
            co_return;
        const std::optional<StoredRouterForm> form = RouterConnectionRules::formFromStored(stored, isOwner());
        if (!form)
            co_return;
        m_host = form->host;
        // Values missing from the stored set leave the form as it was. A set with just a host, on
        // an untouched form, keeps port 443, SSL on and user name "admin".
        if (form->port)
            m_port = *form->port;
        if (form->useSsl)
            m_useSsl = *form->useSsl;
        if (form->username)
            m_username = *form->username;
        if (form->password)
            m_password = *form->password;
        m_loadedFromSaved = true;
        emit changed();
    } catch (...) {
        // A failed read goes to the log, not to the user; the form stays usable and the
        // loaded-from-saved flag is not set. This also runs safely after the state is gone,
        // because kTag is static.
        logLine(kTag, QStringLiteral("Failed to load saved credentials: ") + exceptionText(std::current_exception()));
    }
}

// ---------------------------------------------------------------- the owner

QCoro::Task<void> RouterConnectionScreenState::connect()
{
    // validate() comes last because it rewrites the error marks and notifies; a call refused for
    // role or busy state leaves the form untouched.
    if (!isOwner() || m_busy || !validate())
        co_return;
    QPointer<RouterConnectionScreenState> self = this;
    m_busy = true;
    m_errorMessage.reset();
    // Forgets the pin of an earlier refusal. Otherwise a later resetCertificate() could act on
    // that router instead of the one in the form.
    m_pinHost.clear();
    m_pinPort = 0;
    emit changed();
    // connectSteps() leaves the busy flag to its callers, since resetCertificate() runs it too. It
    // catches the errors of the connect and of the vault write, so those do not skip the release
    // below.
    co_await connectSteps();
    if (!self)
        co_return;
    m_busy = false;
    emit changed();
}

QCoro::Task<void> RouterConnectionScreenState::connectSteps()
{
    QPointer<RouterConnectionScreenState> self = this;
    const QPointer<RouterConfigProvider> router = m_router;
    if (!router)
        co_return;
    // `false` marks this as a technical teardown. Passing true would count as the user's own
    // disconnect and block automatic connects.
    router->disconnectRouter(false);

    // What was typed, kept apart from the form: a connect that ends after the screen closed
    // still stores the settings it connected with.
    const std::shared_ptr<CredentialVault> vault = m_vault;
    const QString host = m_host.trimmed();
    const QString username = m_username.trimmed();
    const QString password = m_password;
    const bool ssl = m_useSsl;
    const int port = effectivePort();
    MikroTikConfig config;
    config.host = host;
    config.port = port;
    config.username = username;
    config.password = password;
    // Fixed here because the form has no version field.
    config.version = 7;
    config.useSSL = ssl;

    // Three endings are told apart below: true stores the settings, false without an exception
    // gives the general text with the port, and an exception is classified by failureOf().
    std::exception_ptr failure;
    bool ok = false;
    try {
        ok = co_await router->connectToRouter(config);
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure && ok) {
        // Runs before the check on `self`, and so uses nothing but locals. A vault error is logged
        // and does not turn a working connect into a failed one.
        try {
            co_await vault->storeRouterCredentials(host, password, port, ssl, username);
        } catch (...) {
            logLine(kTag, QStringLiteral("Vault save failed: ") + exceptionText(std::current_exception()));
        }
        if (!self)
            co_return;
        m_loadedFromSaved = true;
        co_return;
    }
    if (!self)
        co_return;
    if (!failure) {
        m_errorMessage = RouterConnectionRules::connectFailedText(port);
        co_return;
    }
    const RouterConnectFailure why = RouterConnectionRules::failureOf(failure);
    // connectToRouter() passes its errors on without the teardown that connectFromVault() does for
    // these two kinds, so it is done here. The router is tested again because it may have been
    // destroyed during the wait.
    if ((why.kind == RouterConnectFailure::Kind::certificate || why.kind == RouterConnectFailure::Kind::timeout) &&
        router)
        router->disconnectRouter(false);
    // Kept for resetCertificate(), which uses this host and port when the host is not empty. The
    // text also selects the error box through boxKind().
    m_pinHost = why.pinHost;
    m_pinPort = why.pinPort;
    m_errorMessage = why.text;
}

QCoro::Task<void> RouterConnectionScreenState::resetCertificate()
{
    if (!isOwner() || m_busy)
        co_return;
    QPointer<RouterConnectionScreenState> self = this;
    m_busy = true;
    emit changed();
    // The pin that refused the certificate; the form's router when no refusal named one.
    const QString host = m_pinHost.isEmpty() ? m_host.trimmed() : m_pinHost;
    // Host and port must come from the same source. If "gw" on port 8443 refused and the user has
    // since typed another host, the pair reset is still "gw" and 8443.
    const int port = m_pinHost.isEmpty() ? effectivePort() : m_pinPort;
    // A missing pin store or a failed reset does not end the operation; the reconnect below is
    // tried either way.
    try {
        if (m_pins)
            co_await m_pins->resetAndBypass(host, port);
    } catch (...) {
        logLine(kTag, QStringLiteral("Certificate reset failed: ") + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    // connectSteps() disconnects as well, but it is skipped when the form does not validate. Doing
    // it here ends the old session in that case too.
    if (m_router)
        m_router->disconnectRouter(false);
    m_errorMessage.reset();
    m_pinHost.clear();
    m_pinPort = 0;
    // The reconnect uses the form's current values, not the pin's host and port. If validation
    // fails, the field marks are shown and the busy flag is still released below.
    if (validate())
        co_await connectSteps();
    if (!self)
        co_return;
    m_busy = false;
    emit changed();
}

QCoro::Task<void> RouterConnectionScreenState::saveCredentials()
{
    if (m_host.trimmed().isEmpty()) {
        say(strings().rnetRcEnterIpFirst(), Tone::warning);
        co_return;
    }
    if (!isOwner()) {
        co_await saveAsDelegate();
        co_return;
    }
    QPointer<RouterConnectionScreenState> self = this;
    try {
        // The arguments are copied before the wait, so typing during the write cannot mix old and
        // new values in the stored set.
        co_await storeCurrent(m_host.trimmed(), m_password, effectivePort(), m_useSsl, m_username.trimmed());
        if (!self)
            co_return;
        m_loadedFromSaved = true;
        emit changed();
        say(strings().rnetRcCredsSaved(), Tone::success, true, kSavedMs);
    } catch (...) {
        if (self)
            say(strings().rnetRcSaveFailed(exceptionText(std::current_exception())), Tone::error);
    }
}

// The parameters are taken by value so the coroutine frame owns them. References to the form's
// strings would dangle if the screen closed during the write. The local vault pointer serves the
// same purpose.
QCoro::Task<void> RouterConnectionScreenState::storeCurrent(QString host, QString password, int port, bool ssl,
                                                            QString username)
{
    const std::shared_ptr<CredentialVault> vault = m_vault;
    co_await vault->storeRouterCredentials(host, password, port, ssl, username);
}

void RouterConnectionScreenState::disconnect()
{
    if (!m_router)
        return;
    if (isOwner()) {
        // `true` records a disconnect by hand, which holds off automatic connects and relayed
        // telemetry until a user-initiated connect.
        m_router->disconnectRouter(true);
        say(strings().rnetRcRouterDisconnected(), Tone::plain);
        return;
    }
    // A user without the router permission is turned away silently; the owner has already returned
    // above and is not subject to this check.
    if (!RbacSession::canAct(SystemPermission::canAccessRouterAPI))
        return;
    m_router->disconnectRouter(true);
    say(strings().rnetRcRouterDisconnected(), Tone::neutral);
}

// ---------------------------------------------------------------- a delegate

QCoro::Task<void> RouterConnectionScreenState::saveAsDelegate()
{
    if (isOwner() || !RbacSession::canAct(SystemPermission::canAccessRouterAPI))
        co_return;
    // Refused before any vault access, so a set without a password is neither stored nor sent for
    // approval.
    if (m_password.isEmpty()) {
        say(strings().aprRouterEnterPassword(), Tone::warning);
        co_return;
    }
    QPointer<RouterConnectionScreenState> self = this;
    const std::shared_ptr<CredentialVault> vault = m_vault;
    // Exactly what is written is what the request names, so the owner's approval promotes it.
    const QString host = m_host.trimmed();
    const QString username = m_username.trimmed();
    const QString password = m_password;
    const int port = effectivePort();
    const bool ssl = m_useSsl;
    try {
        // A set that cannot be read is not "nothing stored": the error ends the save.
        const QMap<QString, std::optional<QString>> current = co_await vault->readRouterCredentials();
        if (!self)
            co_return;
        // A missing key, a key without a value and an empty host all count as nothing stored,
        // which leads to the direct first set-up below.
        const std::optional<QString> storedHost = current.value(QStringLiteral("host"));
        if (storedHost && !storedHost->isEmpty()) {
            ApprovalService& approvals = ApprovalService::instance();
            // The requests must be loaded before pending() is searched, or a waiting change could
            // be overlooked.
            co_await approvals.ensureLoaded();
            if (!self)
                co_return;
            for (const ApprovalRequest& request : approvals.pending()) {
                // One waiting connection change blocks another, whoever filed it. The vault calls
                // for the pending set take no request id, so a second set could not be told apart
                // from the first.
                if (request.actionKey == ApprovalActions::changeConnection) {
                    say(strings().aprRouterChangePending(), Tone::warning);
                    co_return;
                }
            }
            // Written before the request is filed, so a submitted request has its set in the vault
            // from the start. Each ending below other than a submitted request removes it again.
            co_await vault->storePendingRouterCredentials(host, password, port, ssl, username);
            if (!self) {
                // Nothing filed it: the set must not wait in the vault with its password.
                co_await vault->clearPendingRouterCredentials();
                co_return;
            }
            ApprovalContext context;
            context.strings = strings();
            context.messages = m_approvalMessages;
            // The payload carries host, port and user name. The password is left out on purpose
            // and stays with the pending set in the vault.
            nlohmann::ordered_json payload = nlohmann::ordered_json::object();
            payload["host"] = host.toStdString();
            payload["port"] = port;
            payload["username"] = username.toStdString();
            // The action passed in does nothing, because an approved change takes effect by
            // promoting the pending set and not by running code from this screen.
            const ApprovalOutcome outcome = co_await approvals.guard(
                context, ApprovalActions::changeConnection, endpointText(host, port, username), payload,
                SystemPermission::canAccessRouterAPI, []() -> QCoro::Task<void> { co_return; },
                strings().aprActChangeRouter());
            // Comes before the check on `self`: the pending set has to be cleared even if the
            // screen closed while guard() was waiting, and the local vault pointer makes that
            // possible.
            if (outcome != ApprovalOutcome::submitted) {
                co_await vault->clearPendingRouterCredentials();
                co_return;
            }
            if (!self)
                co_return;
            // The password now waits in the vault, so the form drops its copy. The stored set is
            // still the old one until approval.
            m_password.clear();
            emit changed();
            co_return;
        }

        // The first set-up: stored directly.
        co_await vault->storeRouterCredentials(host, password, port, ssl, username);
        // The credentials are already stored here, so an audit error has its own handler and is
        // not reported as a failed save. The entry is written before the check on `self`, so a
        // closed screen does not suppress it.
        try {
            if (getIt().isRegistered<RbacProvider>()) {
                getIt().get<RbacProvider>().logDelegatedAction(
                    QStringLiteral("ROUTER_CREDENTIALS_SAVED"), SystemModule::system, LogSeverity::warning,
                    endpointText(host, port, username) + QStringLiteral(" - first-time setup"),
                    RbacSession::activeUser().id, RbacSession::actorName());
            }
        } catch (...) {
            logLine(kTag, QStringLiteral("audit failed: ") + exceptionText(std::current_exception()));
        }
        if (!self)
            co_return;
        m_loadedFromSaved = true;
        m_password.clear();
        emit changed();
        say(strings().aprRouterSaved(), Tone::success);
        if (!m_router)
            co_return;
        // Connects with the set just written to the vault, not with the form, whose password was
        // cleared above.
        const RouterAutoConnectResult result = co_await m_router->connectFromVault();
        if (!self)
            co_return;
        // Results for which the strings give no text pass silently.
        if (const std::optional<QString> text = strings().aprRouterConnectMsg(result))
            say(*text, Tone::warning);
    } catch (...) {
        if (self)
            say(strings().rnetRcSaveFailed(exceptionText(std::current_exception())), Tone::error);
    }
}

QCoro::Task<void> RouterConnectionScreenState::delegateConnect()
{
    if (isOwner() || !RbacSession::canAct(SystemPermission::canAccessRouterAPI) || m_busy || !m_router)
        co_return;
    QPointer<RouterConnectionScreenState> self = this;
    const QPointer<RouterConfigProvider> router = m_router;
    m_busy = true;
    emit changed();
    // The exception is held back so that the busy flag can be released first; rethrowing inside
    // the handler would leave the screen busy.
    std::exception_ptr failure;
    RouterAutoConnectResult result = RouterAutoConnectResult::failed;
    try {
        result = co_await router->connectFromVault();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_busy = false;
    emit changed();
    // Passed on to whoever awaits this coroutine, with no message shown here. If the screen closed
    // during the wait, the return above has already dropped the error.
    if (failure)
        std::rethrow_exception(failure);
    if (const std::optional<QString> text = strings().aprRouterConnectMsg(result))
        say(*text, Tone::warning);
}

}  // namespace kiv
