/*
 * Drives one SSH session for a console screen and keeps its connection fields and printed lines.
 * Text reaches the screen through addOutput(), which stores the lines and announces them, while
 * changed() tells of new fields and flags. connectToRouter() turns a refusal or an exception into
 * an error text, and the start of that text decides whether trustNewHostKey() is open to the
 * owner. A macro passes its checks in executeQuickCommand() and then takes the same path as a
 * typed command, audit included.
 */
#include "ssh_console_state.h"

#include "core/network/ssh_host_key_store.h"
#include "core/preview/device_preview.h"
#include "core/security/credential_vault.h"
#include "core/security/secure_storage_service.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/utils/ssh_console_rules.h"
#include "services/ssh_service.h"

#include <QPointer>

namespace kiv {

namespace {

// connectToRouter() recognises a changed host key by an error that begins with this text, so the
// two wordings must stay in step.
const QString kSecurityAlert = QStringLiteral("SECURITY ALERT");

// Removes the words wherever they occur, not just at the start.
QString withoutException(QString text) { return text.remove(QStringLiteral("Exception: ")); }

}  // namespace

namespace {
// Without the console's store, pins live in this screen's own store for its lifetime.
std::shared_ptr<SshHostKeyStore> orOwnStore(std::shared_ptr<SshHostKeyStore> hostKeys)
{
    return hostKeys ? hostKeys : std::make_shared<SshHostKeyStore>(std::make_shared<SecureStorageService>());
}
}  // namespace

SshConsoleState::SshConsoleState(std::shared_ptr<SshHostKeyStore> hostKeys, RbacProvider* audit, QObject* parent)
    : QObject(parent), m_hostKeys(orOwnStore(std::move(hostKeys))), m_audit(audit)
{
    // The service shares this pin store, so a pin reset in trustNewHostKey() applies to its next
    // connect. As a child object it is deleted by the QObject base, after this class's destructor
    // body has run.
    m_service = new SSHService(m_hostKeys, this);
}

// Closing does not wait for the router: the disconnect cancels a running command at once and its
// goodbye is sent on the service's worker, which the service's end awaits (a cancelled step
// ends within a fraction of a second).
SshConsoleState::~SshConsoleState()
{
    detach(m_service->disconnect());
}

void SshConsoleState::setHost(const QString& text)
{
    m_host = text.trimmed();
    emit changed();
}

void SshConsoleState::setPortText(const QString& text)
{
    m_port = SshConsoleRules::port(text);
    emit changed();
}

void SshConsoleState::setUsername(const QString& text)
{
    m_username = text;
    emit changed();
}

// Unlike the host and user name setters, this one and setPrivateKey() do not emit changed().
void SshConsoleState::setPassword(const QString& text) { m_password = text; }

void SshConsoleState::setPasswordAuth(bool on)
{
    m_passwordAuth = on;
    emit changed();
}

void SshConsoleState::setPrivateKey(const QString& text) { m_privateKey = text; }

void SshConsoleState::setFormShown(bool shown)
{
    m_formShown = shown;
    emit changed();
}

void SshConsoleState::addOutput(const QString& text)
{
    // Empty pieces are kept: "a\n" adds the line "a" and a blank one, and an empty text adds one
    // blank line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    m_output += lines;
    emit linesAdded(lines);
}

void SshConsoleState::writeBanner()
{
    addOutput(QStringLiteral("\u2554\u2550\u2550 Kiv Engineering Terminal \u2550\u2550\u2557"));
    addOutput(QStringLiteral("  RouterOS SSH Console v2.0"));
    addOutput(QStringLiteral("  Press \"Connect\" to start session."));
    addOutput(QStringLiteral("\u255A") + QString(36, QChar(0x2550)) + QStringLiteral("\u255D\n"));
}

QCoro::Task<void> SshConsoleState::loadStoredConnection(std::shared_ptr<CredentialVault> vault)
{
    if (!vault)
        co_return;
    QPointer<SshConsoleState> self = this;
    QMap<QString, std::optional<QString>> stored;
    try {
        stored = co_await vault->readRouterCredentials();
    } catch (...) {
        co_return;  // the fields keep their first values
    }
    if (!self)
        co_return;
    // A value missing from the store counts as empty; an empty user name becomes "admin", and the
    // port goes back to the default.
    m_host = stored.value(QStringLiteral("host")).value_or(QString()).trimmed();
    m_port = SshConsoleRules::kDefaultPort;
    const QString user = stored.value(QStringLiteral("username")).value_or(QString());
    m_username = user.isEmpty() ? QStringLiteral("admin") : user;
    m_password = stored.value(QStringLiteral("password")).value_or(QString());
    m_formShown = false;
    emit changed();
}

QCoro::Task<void> SshConsoleState::connectToRouter()
{
    // An attempt already running blocks a second one, so two connects never overlap on the one
    // service.
    if (DevicePreview::isPreviewMode() || m_host.isEmpty() || m_connecting)
        co_return;
    QPointer<SshConsoleState> self = this;
    // Clears the last attempt's outcome first, so an old error or host key warning does not stand
    // beside the new attempt.
    m_error.reset();
    m_hostKeyChanged = false;
    if (m_username.trimmed().isEmpty()) {
        m_error = kUsernameRequired;
        addOutput(QStringLiteral("\u2716 Connection failed: ") + *m_error);
        emit changed();
        co_return;
    }
    m_connecting = true;
    emit changed();
    // The fields can be edited while the connect is pending; these copies keep the messages naming
    // the host and port that were really tried.
    const QString host = m_host;
    const int port = m_port;
    addOutput(QStringLiteral("\u25B6 Connecting to ") + host + QLatin1Char(':') + QString::number(port) +
              QStringLiteral(" as ") + m_username + QStringLiteral("..."));
    bool connected = false;
    std::optional<QString> error;
    try {
        connected = m_passwordAuth ? co_await m_service->connectWithPassword(host, m_password, port, m_username)
                                   : co_await m_service->connectWithKey(host, port, m_privateKey, m_username);
        if (!self)
            co_return;
        // A refusal without an exception takes the service's own error text, or the general one if
        // it has none.
        if (!connected)
            error = m_service->lastError().value_or(kRefused);
    } catch (...) {
        // The exception may arrive after the state was destroyed, so the check is needed on this
        // path too.
        if (!self)
            co_return;
        error = withoutException(exceptionText(std::current_exception()));
    }
    m_connecting = false;
    m_connected = connected;
    m_error = error;
    // The prefix was stripped above for this test: "Exception: SECURITY ALERT" would not start
    // with the alert text, but "SECURITY ALERT" does. On success there is no error, and the flag
    // ends up false.
    m_hostKeyChanged = error && error->startsWith(kSecurityAlert);
    if (connected) {
        addOutput(QStringLiteral("\u2714 Connected to ") + host + QStringLiteral(" successfully."));
        addOutput(QStringLiteral("Type commands below or tap a Macro on the right.\n"));
    } else {
        addOutput(QStringLiteral("\u2716 Connection failed: ") +
                  (error && !error->isEmpty() ? *error : QStringLiteral("Unknown error")));
    }
    emit changed();
}

QCoro::Task<void> SshConsoleState::executeCommand(QString command)
{
    // A blank command is dropped before it is echoed, sent or audited.
    if (command.trimmed().isEmpty())
        co_return;
    QPointer<SshConsoleState> self = this;
    addOutput(QStringLiteral("$ ") + command);
    // Sent before the wait, so the command line empties at once and not when the answer arrives.
    emit commandTaken(command);
    // Kept for the audit entry, as the host field may be edited before the answer comes.
    const QString host = m_host;
    const QString answer = co_await m_service->executeCommand(command);
    if (!self)
        co_return;
    addOutput(answer);
    // Adds a blank line to set this answer apart from the next command.
    addOutput(QString());
    if (m_audit)
        m_audit->logAuditExternal(host, SshConsoleRules::severity(command), SshConsoleRules::auditDetails(command));
    emit commandFinished();
}

QCoro::Task<void> SshConsoleState::executeQuickCommand(QString command, Confirm confirm)
{
    if (!m_connected)
        co_return;
    if (SshConsoleRules::needsConfirmation(command)) {
        QPointer<SshConsoleState> self = this;
        const QString title = QStringLiteral("\u26A0 Confirm: ") + SshConsoleRules::labelFor(command);
        const QString body = QStringLiteral("You are about to run:\n\n  ") + command +
                             QStringLiteral("\n\nThis action may be irreversible. Are you sure?");
        // Without a confirm callback the answer counts as no, so a command that needs asking is
        // not run.
        const bool yes = confirm ? co_await confirm(title, body) : false;
        // The session may have ended while the question was open, so the connection is checked
        // again.
        if (!self || !yes || !m_connected)
            co_return;
    }
    co_await executeCommand(command);
}

std::optional<QString> SshConsoleState::historyCommand(bool older) { return m_service->getHistoryCommand(older); }

QCoro::Task<void> SshConsoleState::disconnect()
{
    QPointer<SshConsoleState> self = this;
    co_await m_service->disconnect();
    if (!self)
        co_return;
    // From here on the session has ended. The output is cleared and announced before the closing
    // message is added, so that message is the one line left both here and in a view that follows
    // the signals.
    m_service->resetHistoryIndex();
    m_connected = false;
    m_output.clear();
    emit outputCleared();
    addOutput(QStringLiteral("Disconnected from server."));
    emit changed();
}

bool SshConsoleState::canTrustNewHostKey() const
{
    // Needs all three: the last connect failed on a changed key, a role provider is present, and
    // it reports the owner. Without a provider nobody can trust a new key.
    return m_hostKeyChanged && m_audit && m_audit->isOwner();
}

QCoro::Task<bool> SshConsoleState::trustNewHostKey()
{
    // The right is checked here again, so a caller that shows the button wrongly still cannot
    // reset a pin.
    if (!canTrustNewHostKey() || m_connecting)
        co_return false;
    QPointer<SshConsoleState> self = this;
    try {
        // The old pin must be gone before the reconnect, or the new key would be refused again.
        co_await m_hostKeys->resetPin(m_host, m_port);
    } catch (...) {
        if (self) {
            m_error = withoutException(exceptionText(std::current_exception()));
            emit changed();
        }
        // A failed reset ends here without connecting, and the host key flag stays set, so the
        // owner can try again.
        co_return false;
    }
    if (!self)
        co_return false;
    co_await connectToRouter();
    // `self` is tested first because the state may have been destroyed during the connect; a
    // connect that was refused gives false as well.
    co_return self && m_connected;
}

}  // namespace kiv
