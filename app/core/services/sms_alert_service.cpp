/*
 * Sends one form request to the SMS provider from stored settings and waits for the outcome. The
 * account settings are checked before the secure store is read, and a missing value ends the send
 * without a request. Failures on the way are printed and swallowed, so they do not reach the
 * caller.
 */
#include "sms_alert_service.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"
#include "core/security/secure_storage_service.h"
#include "core/utils/process_singleton.h"
#include "core/utils/state_error.h"

#include <QUrl>

#include <chrono>

namespace kiv {

SmsAlertService& SmsAlertService::instance() { return ProcessSingleton<SmsAlertService>::instance(); }

void SmsAlertService::resetForTests() { ProcessSingleton<SmsAlertService>::reset(); }

// Taken by value, both texts live in the coroutine's frame and stay valid across its waits.
QCoro::Task<void> SmsAlertService::sendSms(QString body, QString title)
{
    // Nothing of this object is touched after the first wait.
    const std::shared_ptr<HttpsFormEndpoint> endpoint = m_endpoint;
    // Declared outside the try block so that the handler can have it redacted.
    QString token;
    try {
        const Preferences& prefs = Preferences::instance();
        const QString sid = prefs.getString(kAccountSidKey).value_or(QString());
        const QString from = prefs.getString(kFromNumberKey).value_or(QString());
        const QString to = prefs.getString(kToNumberKey).value_or(QString());
        if (sid.isEmpty() || from.isEmpty() || to.isEmpty())
            co_return;
        token = (co_await SecureStorageService().loadSmsAuthToken()).value_or(QString());
        if (token.isEmpty())
            co_return;
        const QByteArray credentials = (sid + QLatin1Char(':') + token).toUtf8().toBase64();
        // The SID is percent-encoded so that a character such as a slash cannot change the path.
        const QString path = QStringLiteral("/2010-04-01/Accounts/") + QString::fromLatin1(QUrl::toPercentEncoding(sid)) +
                             QStringLiteral("/Messages.json");
        const HttpReply reply = co_await endpoint->post(
            path, {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credentials}},
            {{QStringLiteral("From"), from},
             {QStringLiteral("To"), to},
             {QStringLiteral("Body"), QStringLiteral("[Kiv] ") + title + QLatin1Char('\n') + body}},
            std::chrono::milliseconds(5000));
        // 201 Created is the one status taken as success; a 200 would be printed as a failure.
        if (reply.status != 201)
            debugPrint(redactSecrets(QStringLiteral("[Kiv_SMS] Twilio failed: ") + QString::number(reply.status) +
                                         QLatin1Char(' ') + QString::fromUtf8(reply.body),
                                     {token}));
    } catch (...) {
        debugPrint(redactSecrets(
            QStringLiteral("[Kiv_SMS] Exception (non-fatal): ") + exceptionText(std::current_exception()), {token}));
    }
}

}  // namespace kiv
