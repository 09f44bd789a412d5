/*
 * Reads and writes the outgoing mail settings in the secure store, builds the credential and test
 * messages and sends them over SMTP. sendCredentials and sendTest build their content first and
 * pass it to sendSmtp, which loads the stored configuration, turns it into a server and a MIME
 * message and reports the outcome as a MailDispatchResult. settingsFrom is the shared step that
 * fills gaps in the stored entries, so the form and the send see the same values. Errors from
 * saving and clearing go to the caller, while loading and sending catch standard exceptions.
 */
#include "smtp_delegate_mailer.h"

#include "core/di/service_locator.h"
#include "core/network/smtp_client.h"
#include "core/observability/debug_log.h"
#include "core/security/secure_storage_service.h"

#include <memory>

namespace kiv {

namespace {
const QString kTag = QStringLiteral("DelegateMail");
const QString kNotConfigured = QStringLiteral("Email delivery is not configured. Open Email Settings first.");

// Looked up again for each operation, so a storage service registered later is picked up. Without
// a registration the caller gets a new instance of its own.
std::shared_ptr<SecureStorageService> vault()
{
    if (getIt().isRegistered<SecureStorageService>())
        return getIt().getShared<SecureStorageService>();
    return std::make_shared<SecureStorageService>();
}
}  // namespace

SmtpSettings SmtpDelegateMailer::settingsFrom(const SmtpConfig& stored)
{
    SmtpSettings s;
    // Must come before the port, whose default depends on the security kind.
    s.security = smtpSecurityFromName(stored.security.value_or(QString()));
    s.host = stored.host.value_or(QString());
    s.username = stored.username.value_or(QString());
    s.fromAddress = stored.fromAddress.value_or(QString());
    bool parsed = false;
    const int port = stored.port ? stored.port->toInt(&parsed, 10) : 0;
    // A missing or non-numeric entry falls back to the default port: "2525" gives 2525, while
    // "25x" fails to parse and gives the default for s.security.
    s.port = parsed ? port : smtpSecurityDefaultPort(s.security);
    // Only the presence of a password is passed on; the password itself is not part of the
    // settings, so sendSmtp takes it from the stored configuration.
    s.hasPassword = stored.password && !stored.password->isEmpty();
    s.fromName = stored.fromName && !stored.fromName->isEmpty() ? *stored.fromName : QStringLiteral("Kiv");
    return s;
}

QCoro::Task<SmtpSettings> SmtpDelegateMailer::loadSettings()
{
    try {
        co_return settingsFrom(co_await vault()->loadSmtpConfig());
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("loadSettings failed: ") + QString::fromUtf8(e.what()));
    }
    co_return SmtpSettings{};
}

QCoro::Task<void> SmtpDelegateMailer::saveSettings(SmtpSettings settings, std::optional<QString> password)
{
    // The text fields are trimmed but the password is passed unchanged, since spaces may belong to
    // it. Several neighbouring arguments are strings, so a swapped pair would still compile.
    co_await vault()->saveSmtpConfig(settings.fromAddress.trimmed(), settings.fromName.trimmed(), settings.host.trimmed(),
                                     password, QString::number(settings.port), smtpSecurityName(settings.security),
                                     settings.username.trimmed());
}

QCoro::Task<void> SmtpDelegateMailer::clearSettings() { co_await vault()->clearSmtpConfig(); }

// After a failed store read this judges the default settings, because loadSettings does not pass
// the error on.
QCoro::Task<bool> SmtpDelegateMailer::isConfigured() { co_return (co_await loadSettings()).isUsable(); }

QString SmtpDelegateMailer::esc(const QString& text)
{
    QString out = text;
    // The ampersand has to be replaced first. Done last, it would also hit the entities made
    // below, and "<" would end up as "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return out;
}

// Builds the same message twice, as plain text and as HTML; a change of wording has to be made in
// both. isReset selects the subject, the heading and the intro, while the sign-in details are laid
// out the same way.
SmtpDelegateMailer::Content SmtpDelegateMailer::credentialMessage(const QString& displayName, bool isReset,
                                                                  const QString& temporaryPassword,
                                                                  const QString& email)
{
    const QString intro =
        isReset ? QStringLiteral("A password reset was requested for your Kiv account. Use the temporary password "
                                 "below to sign in.")
                : QStringLiteral("The business owner has granted you access to Kiv.");
    const QString heading =
        isReset ? QStringLiteral("Your password has been reset") : QStringLiteral("Your Kiv access has been created");
    const QString ignore =
        QStringLiteral("If you did not expect this email, you can ignore it or contact the business owner.");
    Content c;
    c.subject = isReset ? QStringLiteral("Kiv - Your password has been reset")
                        : QStringLiteral("Kiv - Your access credentials");
    // Each empty string becomes a blank line once joined. The join puts nothing after the last
    // entry, so the final newline is added separately.
    c.plainText = QStringList{
        QStringLiteral("Hello ") + displayName + QLatin1Char(','),
        QString(),
        intro,
        QString(),
        QStringLiteral("Sign-in email : ") + email,
        QStringLiteral("Temporary password : ") + temporaryPassword,
        QString(),
        QStringLiteral("How to sign in: open Kiv, go to the Home screen and choose \"Delegate Sign In\". You will be "
                       "asked to set your own password the first time you sign in."),
        QString(),
        ignore,
    }.join(QLatin1Char('\n')) + QLatin1Char('\n');

    // These are opening cell tags only; the strings that follow them below supply the closing tag.
    const QString label = QStringLiteral("<td style=\"padding:6px 14px 6px 0;color:#64748B\">");
    const QString value = QStringLiteral("<td style=\"padding:6px 0\">");
    // The name, address and password come from outside and go through esc. The ignore sentence is
    // inserted as it is, which works because its fixed text has no HTML special characters.
    c.html = QStringLiteral("<div style=\"font-family:Segoe UI,Arial,sans-serif;max-width:520px;color:#0F172A\">") +
             QStringLiteral("<h2 style=\"margin:0 0 12px\">") + esc(heading) + QStringLiteral("</h2>") +
             QStringLiteral("<p>Hello ") + esc(displayName) + QStringLiteral(",</p>") + QStringLiteral("<p>") +
             esc(intro) + QStringLiteral("</p>") +
             QStringLiteral("<table style=\"border-collapse:collapse;margin:16px 0\">") + QStringLiteral("<tr>") +
             label + QStringLiteral("Sign-in email</td>") + value + QStringLiteral("<b>") + esc(email) +
             QStringLiteral("</b></td></tr>") + QStringLiteral("<tr>") + label +
             QStringLiteral("Temporary password</td>") + value +
             QStringLiteral("<b style=\"font-family:Consolas,monospace;font-size:16px\">") + esc(temporaryPassword) +
             QStringLiteral("</b></td></tr>") + QStringLiteral("</table>") +
             QStringLiteral("<p>Open Kiv, go to the Home screen and choose <b>Delegate Sign In</b>. You will be asked "
                            "to set your own password the first time you sign in.</p>") +
             QStringLiteral("<p style=\"color:#64748B;font-size:12px\">") + ignore + QStringLiteral("</p>") +
             QStringLiteral("</div>");
    return c;
}

SmtpDelegateMailer::Content SmtpDelegateMailer::testMessage()
{
    const QString sentence = QStringLiteral("This is a test message from Kiv. Your email settings work.");
    return {QStringLiteral("Kiv - SMTP test message"), sentence + QLatin1Char('\n'),
            QStringLiteral("<p>") + sentence + QStringLiteral("</p>")};
}

QCoro::Task<MailDispatchResult> SmtpDelegateMailer::sendCredentials(QString displayName, bool isReset,
                                                                    QString temporaryPassword, QString email)
{
    // The address serves both as the sign-in e-mail in the text and as the recipient. sendSmtp
    // takes its arguments by value, so they outlive this plain function, which returns before the
    // send is finished.
    return sendSmtp(credentialMessage(displayName, isReset, temporaryPassword, email), email);
}

QCoro::Task<MailDispatchResult> SmtpDelegateMailer::sendTest(QString recipient)
{
    return sendSmtp(testMessage(), recipient);
}

QCoro::Task<MailDispatchResult> SmtpDelegateMailer::sendSmtp(Content content, QString recipient)
{
    try {
        // Reads the raw configuration instead of calling loadSettings, because the password is
        // needed and a store error should be reported as a failed send, not hidden behind
        // defaults.
        const SmtpConfig stored = co_await vault()->loadSmtpConfig();
        const SmtpSettings settings = settingsFrom(stored);
        if (!settings.isUsable())
            co_return MailDispatchResult::failure(kNotConfigured);

        SmtpServer server;
        server.host = settings.host.trimmed();
        server.port = settings.port;
        // Ssl sets the first flag and none the second; startTls leaves both false.
        server.tlsAtOnce = settings.security == SmtpSecurity::ssl;
        server.allowInsecure = settings.security == SmtpSecurity::none;
        // Without a user name no credentials are set, even if a password is stored.
        if (!settings.username.isEmpty()) {
            server.username = settings.username;
            server.password = stored.password.value_or(QString());
        }
        MimeMessage message;
        message.fromName = settings.fromName;
        message.fromAddress = settings.fromAddress.trimmed();
        message.toAddress = recipient;
        message.subject = content.subject;
        message.plainText = content.plainText;
        message.html = content.html;

        SmtpClient client(server);
        client.setStepTimeout(m_stepTimeout);
        client.addCaCertificates(m_authorities);
        // The inner handler comes first so that the collected problems are reported: "a" and "b"
        // become "a; b". With an empty list the exception's own text is used. Other standard
        // exceptions go to the outer handler.
        try {
            co_await client.send(std::move(message));
        } catch (const SmtpFailure& failure) {
            const QString text =
                failure.problems().isEmpty() ? QString::fromUtf8(failure.what()) : failure.problems().join(QStringLiteral("; "));
            logLine(kTag, QStringLiteral("Mailer error: ") + text);
            co_return MailDispatchResult::failure(text);
        }
        logLine(kTag, QStringLiteral("Email dispatched to ") + recipient);
        co_return MailDispatchResult::success();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        logLine(kTag, QStringLiteral("Send failed: ") + text);
        co_return MailDispatchResult::failure(text);
    }
}

}  // namespace kiv
