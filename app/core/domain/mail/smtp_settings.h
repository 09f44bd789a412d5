#pragma once
// The outgoing mail server that delivers delegate credentials, as the console keeps it. The
// password itself never travels in these settings: only whether one is stored.

#include <QString>

namespace kiv {

enum class SmtpSecurity { ssl, startTls, none };

QString smtpSecurityName(SmtpSecurity security);   // "ssl", "startTls", "none"
QString smtpSecurityLabel(SmtpSecurity security);  // "SSL / TLS (port 465)", …
int smtpSecurityDefaultPort(SmtpSecurity security);
// Exact, case-sensitive; any other text, or none, is startTls.
SmtpSecurity smtpSecurityFromName(const QString& name);

struct SmtpSettings {
    QString host;
    int port = 587;
    SmtpSecurity security = SmtpSecurity::startTls;
    QString username;  // empty: send without authentication
    bool hasPassword = false;
    QString fromName = QStringLiteral("Kiv");
    QString fromAddress;

    // A host, a sender address with "@", and a port above 0.
    bool isUsable() const;
};

// The outcome of one send; `message` is the reason of a failure, shown and audited as it stands.
struct MailDispatchResult {
    bool ok = false;
    QString message;

    static MailDispatchResult success() { return {true, {}}; }
    static MailDispatchResult failure(QString message) { return {false, std::move(message)}; }
};

}  // namespace kiv
