/*
 * Formats an alert as a Markdown message and posts it to the Telegram Bot API. An alert first has
 * to take its category's token, unless it bypasses the cooldown; then the credentials are loaded,
 * the text is built and the request is sent. The buckets belong to the service, while the request
 * works on its own reference to the endpoint, so it can finish after the service is reset.
 */
#include "telegram_alert_service.h"

#include "core/observability/debug_log.h"
#include "core/security/secure_storage_service.h"
#include "core/utils/clock.h"
#include "core/utils/dart_date_time.h"
#include "core/utils/process_singleton.h"
#include "core/utils/state_error.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>

namespace kiv {

namespace {

bool isMarkdownSpecial(QChar c)
{
    return c == QLatin1Char('_') || c == QLatin1Char('*') || c == QLatin1Char('`') || c == QLatin1Char('[');
}
}  // namespace

TelegramAlertService& TelegramAlertService::instance() { return ProcessSingleton<TelegramAlertService>::instance(); }

void TelegramAlertService::resetForTests() { ProcessSingleton<TelegramAlertService>::reset(); }

bool TelegramAlertService::TokenBucket::consume(std::int64_t nowMs)
{
    // Whole periods only: the rest of a period is dropped with the refill.
    const std::int64_t periods = (nowMs - lastRefillMs) / kBucketRefillMs;
    if (periods > 0) {
        // After 299,999 ms no token comes back; after 650,000 ms two periods have passed, but the
        // bucket holds at most one token and the extra 50,000 ms do not count towards the next.
        tokens = int(std::min<std::int64_t>(1, std::max<std::int64_t>(0, tokens + periods)));
        lastRefillMs = nowMs;
    }
    if (tokens < 1)
        return false;
    --tokens;
    return true;
}

QString TelegramAlertService::escapeMarkdown(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (isMarkdownSpecial(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString TelegramAlertService::boldMarkdown(const QString& text)
{
    // Escapes are not allowed inside an entity: close it before a special character and open it
    // again after, never leaving an entity empty or holding only blanks.
    QString out, run;
    auto flush = [&] {
        // A run that is empty or blank is written without asterisks. The title "cpu_high" becomes
        // *cpu*\_*high*, with the escaped underscore between two bold parts.
        out += run.trimmed().isEmpty() ? run : QLatin1Char('*') + run + QLatin1Char('*');
        run.clear();
    };
    for (QChar c : text) {
        if (isMarkdownSpecial(c)) {
            flush();
            out += QLatin1Char('\\');
            out += c;
        } else {
            run += c;
        }
    }
    flush();
    return out;
}

QString TelegramAlertService::messageText(const QString& title, const QString& body, std::int64_t nowUs)
{
    return QStringLiteral("\U0001F6A8 ") + boldMarkdown(title) + QStringLiteral("\n\n") + escapeMarkdown(body) +
           QStringLiteral("\n\n\U0001F552 ") + DartDateTime(nowUs, true).toIso8601String();
}

QCoro::Task<void> TelegramAlertService::sendCriticalAlert(QString category, QString body, QString title,
                                                          bool bypassCooldown)
{
    if (!bypassCooldown) {
        // The bucket lives in memory only, so it runs on the monotonic clock: a wall clock set
        // back cannot empty it for the time it was wrong.
        const std::int64_t now = clock().monotonicMs();
        // An existing bucket is left as it is, so only a new category starts full.
        auto it = m_buckets.try_emplace(category, TokenBucket{1, now}).first;
        if (!it->second.consume(now))
            co_return;
    }
    // The token is spent before the send, so a failed request still blocks the category until the
    // refill.
    co_await executeHttpRequest(title, body);
}

QCoro::Task<void> TelegramAlertService::executeHttpRequest(QString title, QString body)
{
    // Nothing of this object is touched after the first wait.
    const std::shared_ptr<HttpsFormEndpoint> endpoint = m_endpoint;
    // Kept outside the try block because the handler needs it for redaction; the token is also
    // part of the request path.
    QString token;
    try {
        const TelegramCredentials credentials = co_await SecureStorageService().loadTelegramCredentials();
        token = credentials.botToken.value_or(QString());
        const QString chatId = credentials.chatId.value_or(QString());
        if (token.isEmpty() || chatId.isEmpty())
            co_return;
        // Built after the credentials wait, which is possible because messageText() is static; the
        // time shown is that of the send, not of the alert.
        const QString text = messageText(title, body, clock().nowUs());
        // The colon is left unencoded because bot tokens contain one; other reserved characters
        // are escaped.
        const QString path = QStringLiteral("/bot") + QString::fromLatin1(QUrl::toPercentEncoding(token, ":")) +
                             QStringLiteral("/sendMessage");
        const HttpReply reply = co_await endpoint->post(
            path, {},
            {{QStringLiteral("chat_id"), chatId}, {QStringLiteral("text"), text},
             {QStringLiteral("parse_mode"), QStringLiteral("Markdown")}},
            std::chrono::milliseconds(3000));
        if (reply.status != 200)
            debugPrint(redactSecrets(QStringLiteral("[Kiv_Alert] Failed: HTTP ") + QString::number(reply.status) +
                                         QStringLiteral(" \u2014 ") + QString::fromUtf8(reply.body),
                                     {token}));
    } catch (...) {
        debugPrint(redactSecrets(
            QStringLiteral("[Kiv_Alert] Exception (non-fatal): ") + exceptionText(std::current_exception()), {token}));
    }
}

}  // namespace kiv
