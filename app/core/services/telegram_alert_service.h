#pragma once
// The Telegram channel of the alerts: one bot message per alert through the Bot API, with one
// token bucket per alert category (one message per category every 300 s, unless the alert
// bypasses it). Silent when the bot token or the chat id is not set; never fails its caller.

#include "core/services/https_form_endpoint.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

namespace kiv {

class TelegramAlertService {
public:
    static inline const QString kDefaultBaseUrl = QStringLiteral("https://api.telegram.org");
    static constexpr std::int64_t kBucketRefillMs = 300'000;

    static TelegramAlertService& instance();
    static void resetForTests();

    // Tests point the channel at a loopback peer; https only.
    void setBaseUrl(const QString& baseUrl) { m_endpoint->setBaseUrl(baseUrl); }

    // Unless bypassCooldown, takes the category's token (a new category starts with one) and
    // returns without sending when there is none; then sends. Completes when the send is over.
    QCoro::Task<void> sendCriticalAlert(QString category, QString body, QString title, bool bypassCooldown = false);

    // The message as sent: "🚨 *<title>*\n\n<body>\n\n🕒 <UTC time>", escaped for the Bot
    // API's legacy Markdown so that "_", "*", "`" and "[" in a text cannot break the message.
    static QString messageText(const QString& title, const QString& body, std::int64_t nowUs);
    static QString escapeMarkdown(const QString& text);
    // Bold text: every special character is escaped outside the bold entity.
    static QString boldMarkdown(const QString& text);

private:
    struct TokenBucket {
        int tokens = 1;
        std::int64_t lastRefillMs = 0;
        bool consume(std::int64_t nowMs);
    };

    QCoro::Task<void> executeHttpRequest(QString title, QString body);

    // Shared with running requests, which may outlive the service (tests reset it).
    std::shared_ptr<HttpsFormEndpoint> m_endpoint = std::make_shared<HttpsFormEndpoint>(kDefaultBaseUrl);
    std::map<QString, TokenBucket> m_buckets;
};

}  // namespace kiv
