#pragma once
// The alert channels pointed at one recording HTTPS test server on loopback (its certificate signed by
// the test authority, which the fixture trusts), a frozen clock, and helpers that configure the
// channels the way the alert settings tab does.

#include "core/config/preferences.h"
#include "core/security/memory_secure_store.h"
#include "core/security/secure_storage_service.h"
#include "core/security/secure_store.h"
#include "core/services/sms_alert_service.h"
#include "core/services/telegram_alert_service.h"
#include "core/utils/clock.h"
#include "support/http_test_server.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSslConfiguration>
#include <QTest>

#include <memory>

namespace kiv::test {

inline const QString kBotToken = QStringLiteral("123456789:AAF-s3cret_Tok3n");
inline const QString kChatId = QStringLiteral("-1001234567");
inline const QString kSmsSid = QStringLiteral("AC0123456789");
inline const QString kSmsToken = QStringLiteral("tw1l1o-t0ken");
inline const QByteArray kTelegramPath = "/bot123456789:AAF-s3cret_Tok3n/sendMessage";
inline const QByteArray kSmsPath = "/2010-04-01/Accounts/AC0123456789/Messages.json";

class AlertFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_originalTls = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = m_originalTls;
        trusting.addCaCertificate(TestCertificates::authority());
        QSslConfiguration::setDefaultConfiguration(trusting);
        clock.setUs(fixedUs());
        setClock(&clock);
    }

    void TearDown() override
    {
        peer.reset();
        QSslConfiguration::setDefaultConfiguration(m_originalTls);
    }

    static MemorySecureStore& vault() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }

    // Starts the peer on first use (tests without a channel never pay for it) and points both
    // HTTP channels at it.
    void usePeer()
    {
        if (!peer) {
            peer = std::make_unique<HttpTestServer>(
                QStringLiteral("AlertPeer"), [](const PeerRequest&) { return HttpAnswer{200, "{}"}; },
                TestCertificates::authoritySigned());
            peer->addRule({.path = "/2010-04-01/*", .status = 201, .body = R"({"status":"queued"})"});
        }
        const QString base = QStringLiteral("https://127.0.0.1:") + QString::number(peer->tlsPort());
        TelegramAlertService::instance().setBaseUrl(base);
        SmsAlertService::instance().setBaseUrl(base);
    }

    void configureTelegram(const QString& token = kBotToken, const QString& chatId = kChatId)
    {
        usePeer();
        vault().values()[SecureStorageService::kTelegramBotToken] = token;
        vault().values()[SecureStorageService::kTelegramChatId] = chatId;
    }

    void configureSms()
    {
        usePeer();
        Preferences& prefs = Preferences::instance();
        prefs.setString(SmsAlertService::kAccountSidKey, kSmsSid);
        prefs.setString(SmsAlertService::kFromNumberKey, QStringLiteral("+15550001111"));
        prefs.setString(SmsAlertService::kToNumberKey, QStringLiteral("+967777123456"));
        vault().values()[SecureStorageService::kSmsAuthToken] = kSmsToken;
    }

    QList<PeerRequest> requestsTo(const QByteArray& path) const
    {
        QList<PeerRequest> out;
        for (const PeerRequest& r : peer->requests())
            if (r.path() == path)
                out.append(r);
        return out;
    }

    // Lets detached sends reach the peer (or not), then answers how many arrived at `path`.
    qsizetype settledCount(const QByteArray& path, qsizetype expected)
    {
        (void)QTest::qWaitFor([&] { return requestsTo(path).size() >= expected; }, 5000);
        QTest::qWait(100);  // a surplus request would show up now
        return requestsTo(path).size();
    }

    // 2024-05-01T14:03:22.123456Z
    static std::int64_t fixedUs()
    {
        return QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22, 123), Qt::UTC).toMSecsSinceEpoch() * 1000 + 456;
    }

    FakeClock clock;
    std::unique_ptr<HttpTestServer> peer;

private:
    QSslConfiguration m_originalTls;
};

}  // namespace kiv::test
