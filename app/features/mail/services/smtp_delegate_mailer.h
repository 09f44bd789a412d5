#pragma once
// Mails delegated accounts their sign-in e-mail and a temporary password (a new account,
// re-issued credentials, a self-service reset) and sends the mail settings' test message. The
// server's settings live in the secure store and are read again for every send. Nothing here
// throws from a send: every one ends in a MailDispatchResult.

#include "core/domain/mail/smtp_settings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <optional>

namespace kiv {

struct SmtpConfig;

class SmtpDelegateMailer {
public:
    struct Content {
        QString subject;
        QString plainText;
        QString html;
    };

    // The stored settings; the defaults when nothing is stored or the store cannot be read.
    QCoro::Task<SmtpSettings> loadSettings();
    // Writes every entry; a missing password leaves the stored one as it is. Store errors reach
    // the caller.
    QCoro::Task<void> saveSettings(SmtpSettings settings, std::optional<QString> password);
    QCoro::Task<void> clearSettings();
    QCoro::Task<bool> isConfigured();

    QCoro::Task<MailDispatchResult> sendCredentials(QString displayName, bool isReset, QString temporaryPassword,
                                                    QString email);
    QCoro::Task<MailDispatchResult> sendTest(QString recipient);

    static Content credentialMessage(const QString& displayName, bool isReset, const QString& temporaryPassword,
                                     const QString& email);
    static Content testMessage();
    // HTML escaping of a value put into the HTML body: & < > and the double quotation mark.
    static QString esc(const QString& text);
    static SmtpSettings settingsFrom(const SmtpConfig& stored);

    // The limit of each step of a send (tests shorten it), and authorities trusted besides the
    // system's.
    void setStepTimeout(std::chrono::milliseconds timeout) { m_stepTimeout = timeout; }
    void addCaCertificates(const QList<QSslCertificate>& certificates) { m_authorities += certificates; }

private:
    QCoro::Task<MailDispatchResult> sendSmtp(Content content, QString recipient);

    std::chrono::milliseconds m_stepTimeout{25000};
    QList<QSslCertificate> m_authorities;
};

}  // namespace kiv
