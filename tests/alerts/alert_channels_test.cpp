#include "alert_fixture.h"

#include "core/observability/debug_log.h"
#include "core/utils/detach.h"

#include <QElapsedTimer>

using namespace kiv;
using namespace kiv::test;

using AlertChannels = AlertFixture;

namespace {
const QByteArray kFormType = "application/x-www-form-urlencoded";

bool anyLineHolds(const LogCapture& log, const QString& secret)
{
    for (const QString& line : log.lines())
        if (line.contains(secret))
            return true;
    return false;
}
}  // namespace

TEST_F(AlertChannels, TelegramPostsTheFormWithMarkdownEscapedTextAtTheFixedTime)
{
    configureTelegram();
    struct Case {
        QString title, body, text;
    };
    const Case cases[] = {
        {QStringLiteral("\u26A0\uFE0F Router CPU High"), QStringLiteral("CPU at 75%."),
         QStringLiteral("\U0001F6A8 *\u26A0\uFE0F Router CPU High*\n\nCPU at 75%.\n\n\U0001F552 2024-05-01T14:03:22.123456Z")},
        // Each special character leaves the bold entity, escaped; none opens an entity of its own.
        {QStringLiteral("_Queue_stuck *now* `x` [y]"), QStringLiteral("user_1 `code` [link](x) *z*\nCONNECT_FAILED"),
         QStringLiteral("\U0001F6A8 \\_*Queue*\\_*stuck *\\**now*\\* \\`*x*\\` \\[*y]*\n\n"
                        "user\\_1 \\`code\\` \\[link](x) \\*z\\*\nCONNECT\\_FAILED\n\n\U0001F552 2024-05-01T14:03:22.123456Z")},
    };
    LogCapture log;
    for (const Case& c : cases) {
        peer->clearRequests();
        sync(TelegramAlertService::instance().sendCriticalAlert(QStringLiteral("router_cpu_warning"), c.body, c.title,
                                                                true));
        const QList<PeerRequest> sent = peer->requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].target, kTelegramPath);
        EXPECT_TRUE(sent[0].tls);
        EXPECT_EQ(sent[0].headers.value("content-type"), kFormType);
        const QList<QPair<QString, QString>> expected{{QStringLiteral("chat_id"), kChatId},
                                                      {QStringLiteral("text"), c.text},
                                                      {QStringLiteral("parse_mode"), QStringLiteral("Markdown")}};
        EXPECT_EQ(sent[0].formFields(), expected) << sent[0].body.toStdString();
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(AlertChannels, SmsPostsBasicAuthAndTheFormAndOnlyA201Succeeds)
{
    configureSms();
    configureTelegram();
    struct Case {
        bool telegram;
        int status;
        QByteArray body;
        QString line;  // empty: none
    };
    const Case cases[] = {
        {false, 201, R"({"sid":"SM1"})", {}},
        {false, 200, R"({"sid":"SM1"})", QStringLiteral(R"([Kiv_SMS] Twilio failed: 200 {"sid":"SM1"})")},
        {false, 400, R"({"code":21211})", QStringLiteral(R"([Kiv_SMS] Twilio failed: 400 {"code":21211})")},
        {true, 200, R"({"ok":true})", {}},
        {true, 400, R"({"ok":false})", QStringLiteral("[Kiv_Alert] Failed: HTTP 400 \u2014 {\"ok\":false}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        peer->clearRules();
        peer->clearRequests();
        peer->addRule({.status = c.status, .body = c.body});
        LogCapture log;
        if (c.telegram)
            sync(TelegramAlertService::instance().sendCriticalAlert(QStringLiteral("c"), QStringLiteral("b"),
                                                                    QStringLiteral("t"), true));
        else
            sync(SmsAlertService::instance().sendSms(QStringLiteral("RAM at 91%."), QStringLiteral("Router RAM Critical")));
        EXPECT_EQ(log.lines(), c.line.isEmpty() ? QStringList() : QStringList{c.line});
        ASSERT_EQ(peer->requests().size(), 1);
        if (c.telegram)
            continue;
        const PeerRequest sent = peer->requests().front();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.target, kSmsPath);
        EXPECT_TRUE(sent.tls);
        EXPECT_EQ(sent.headers.value("authorization"), "Basic QUMwMTIzNDU2Nzg5OnR3MWwxby10MGtlbg==");
        EXPECT_EQ(sent.headers.value("content-type"), kFormType);
        const QList<QPair<QString, QString>> expected{
            {QStringLiteral("From"), QStringLiteral("+15550001111")},
            {QStringLiteral("To"), QStringLiteral("+967777123456")},
            {QStringLiteral("Body"), QStringLiteral("[Kiv] Router RAM Critical\nRAM at 91%.")}};
        EXPECT_EQ(sent.formFields(), expected) << sent.body.toStdString();
    }
}

TEST_F(AlertChannels, SilentPeerEndsTelegramAt3sAndSmsAt5sWithTheExceptionLine)
{
    configureTelegram();
    configureSms();
    peer->clearRules();
    peer->addRule({.action = ReplyRule::Action::silence});
    LogCapture log;
    QElapsedTimer elapsed;
    elapsed.start();
    detach(TelegramAlertService::instance().sendCriticalAlert(QStringLiteral("c"), QStringLiteral("b"),
                                                              QStringLiteral("t"), true));
    detach(SmsAlertService::instance().sendSms(QStringLiteral("b"), QStringLiteral("t")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("[Kiv_Alert] Exception (non-fatal): ")); }, 8000));
    const qint64 telegramMs = elapsed.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("[Kiv_SMS] Exception (non-fatal): ")); }, 8000));
    const qint64 smsMs = elapsed.elapsed();
    // The limits run on coarse timers, which may fire up to 5 % early.
    EXPECT_GE(telegramMs, 2800);
    EXPECT_LT(telegramMs, 4500);
    EXPECT_GE(smsMs, 4700);
    EXPECT_LT(smsMs, 6500);
    EXPECT_TRUE(log.contains(QStringLiteral("TimeoutException")));
    EXPECT_EQ(log.lines().size(), 2) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(anyLineHolds(log, kBotToken));
    EXPECT_FALSE(anyLineHolds(log, kSmsToken));
}

TEST_F(AlertChannels, RedactionHidesBotTokensQueriesAndKnownSecrets)
{
    struct Case {
        QString in, out;
        QStringList secrets;
    };
    const Case cases[] = {
        {QStringLiteral("Error transferring https://api.telegram.org/bot123:AA-b_c/sendMessage - server replied: "),
         QStringLiteral("Error transferring https://api.telegram.org/bot<redacted>/sendMessage - server replied: "), {}},
        {QStringLiteral("GET https://10.0.0.1/rest/ip/hotspot/user?name=4821 failed"),
         QStringLiteral("GET https://10.0.0.1/rest/ip/hotspot/user failed"), {}},
        {QStringLiteral("token tw1l1o-t0ken refused"), QStringLiteral("token <redacted> refused"), {kSmsToken}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(redactSecrets(c.in, c.secrets), c.out);
    EXPECT_THROW(TelegramAlertService::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:1")), std::invalid_argument);
}
