#include "alert_fixture.h"

#include "core/observability/error_handler.h"
#include "core/services/alert_dispatcher.h"
#include "core/startup/app_startup.h"
#include "support/test_environment.h"

#include <optional>
#include <stdexcept>
#include <vector>

using namespace kiv::test;
using kiv::Preferences;
using kiv::ErrorHandler;

// The suite is named after the class it tests, so that class is spelt in full below.
using AlertDispatcher = AlertFixture;

namespace {
const QString kCategory = QStringLiteral("router_cpu_warning");
const QString kStampKey = QStringLiteral("last_alert_ts_router_cpu_warning");
constexpr std::int64_t kMinute = 60'000;

enum class Level { warning, critical, emergency };
struct Step {
    Level level;
    std::int64_t advanceMs = 0;  // the clock moves this much first
};
struct Case {
    const char* name;
    std::optional<std::int64_t> cooldown;
    std::optional<std::int64_t> stampOffsetMs;  // last_alert_ts_ relative to the start
    std::vector<Step> steps;
    int telegram;
    int sms;
    QString gateLine;  // the COOLDOWN GATE line's tail after "category=router_cpu_warning "; empty: none
    bool chatId = true;
    bool brokenPreferences = false;
};

QCoro::Task<void> raise(Level level)
{
    const QString body = QStringLiteral("CPU at 75%."), title = QStringLiteral("Router CPU High");
    switch (level) {
    case Level::warning:
        return kiv::AlertDispatcher::instance().warning(kCategory, body, title);
    case Level::critical:
        return kiv::AlertDispatcher::instance().critical(kCategory, body, title);
    case Level::emergency:
        return kiv::AlertDispatcher::instance().emergency(kCategory, body, title);
    }
    throw std::logic_error("level");
}
}  // namespace

TEST_F(AlertDispatcher, CooldownGateAndTokenBucketDecideWhatEachChannelGets)
{
    const Level W = Level::warning, C = Level::critical, E = Level::emergency;
    const Case cases[] = {
        {"first passes, a second warning in the cooldown is dropped", {}, {}, {{W}, {W, kMinute}}, 1, 0,
         QStringLiteral("elapsed=1min < threshold=30min \u2014 dropped.")},
        {"cooldown 0 acts as 1 minute", 0, {}, {{W}, {W, 30'000}}, 1, 0,
         QStringLiteral("elapsed=0min < threshold=1min \u2014 dropped.")},
        {"cooldown 2,000 acts as 1,440 minutes", 2000, -1439 * kMinute, {{W}}, 0, 0,
         QStringLiteral("elapsed=1439min < threshold=1440min \u2014 dropped.")},
        {"a stamp in the future passes and the time is corrected", {}, 10 * kMinute, {{W}, {W, kMinute}}, 1, 0,
         QStringLiteral("elapsed=1min < threshold=30min \u2014 dropped.")},
        {"an emergency stamps the time and gates a following critical", {}, {}, {{E}, {C, kMinute}}, 1, 1,
         QStringLiteral("elapsed=1min < threshold=30min \u2014 dropped.")},
        {"cooldown 1: the second warning finds the bucket empty; the emergency between goes out", 1, {},
         {{W}, {E, kMinute}, {W, kMinute}}, 2, 1, {}},
        {"an emergency leaves the token for the next warning", 1, {}, {{E}, {W, kMinute}}, 2, 1, {}},
        {"the bucket refills after 300 s", 1, {}, {{W}, {W, 301'000}}, 2, 0, {}},
        {"a critical with an empty bucket still sends its SMS", 1, {}, {{C}, {C, 2 * kMinute}}, 1, 2, {}},
        {"an empty chat id sends and writes nothing", {}, {}, {{W}}, 0, 0, {}, false},
        {"a preference store that cannot be written lets the alert through", {}, {}, {{W}}, 1, 0, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh process state for each row: preferences, buckets, peer.
        if (c.brokenPreferences) {
            QFile blocker(PerTestEnvironment::home() + QStringLiteral("/blocker"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            Preferences::resetInstance(blocker.fileName() + QStringLiteral("/prefs.json"));
        } else {
            Preferences::resetInstance(PerTestEnvironment::home() + QStringLiteral("/prefs_") +
                                       QString::number(&c - cases) + QStringLiteral(".json"));
            configureSms();
        }
        kiv::TelegramAlertService::resetForTests();
        configureTelegram(kBotToken, c.chatId ? kChatId : QString());
        peer->clearRequests();
        const std::int64_t start = clock.nowMs();
        if (c.cooldown)
            Preferences::instance().setInt(kiv::AlertDispatcher::kCooldownKey, *c.cooldown);
        if (c.stampOffsetMs)
            Preferences::instance().setInt(kStampKey, start + *c.stampOffsetMs);

        LogCapture log;
        for (const Step& step : c.steps) {
            clock.advanceMs(step.advanceMs);
            sync(raise(step.level));
        }
        EXPECT_EQ(settledCount(kTelegramPath, c.telegram), c.telegram);
        EXPECT_EQ(settledCount(kSmsPath, c.sms), c.sms);
        const QString gate = QStringLiteral("[AlertDispatcher] COOLDOWN GATE: category=router_cpu_warning ");
        EXPECT_EQ(log.contains(gate + c.gateLine), !c.gateLine.isEmpty()) << log.lines().join('\n').toStdString();
        if (c.gateLine.isEmpty())
            EXPECT_FALSE(log.contains(gate));
        if (c.brokenPreferences)
            EXPECT_TRUE(log.contains(QStringLiteral("[AlertDispatcher] COOLDOWN CHECK ERROR (")));
        if (c.stampOffsetMs > 0) {
            // The first warning stored its own time over the future one.
            EXPECT_EQ(Preferences::instance().getInt(kStampKey), start);
        }
        // Nothing but the dispatcher's own lines: no channel failed.
        for (const QString& line : log.lines())
            EXPECT_TRUE(line.startsWith(QStringLiteral("[AlertDispatcher] "))) << line.toStdString();
    }
}

TEST_F(AlertDispatcher, LevelsPrefixTheTitleAndWriteTheirLines)
{
    configureTelegram();
    LogCapture log;
    sync(kiv::AlertDispatcher::instance().warning(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("T")));
    sync(kiv::AlertDispatcher::instance().critical(QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("T")));
    sync(kiv::AlertDispatcher::instance().emergency(QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("T")));
    ASSERT_EQ(settledCount(kTelegramPath, 3), 3);
    QStringList titles;
    for (const PeerRequest& r : requestsTo(kTelegramPath))
        titles << r.formFields().value(1).second.section(QStringLiteral("\n"), 0, 0);
    titles.sort();
    QStringList expected{QStringLiteral("\U0001F6A8 *\u26A0\uFE0F T*"), QStringLiteral("\U0001F6A8 *\U0001F6A8 T*"),
                         QStringLiteral("\U0001F6A8 *\U0001F534 T*")};
    expected.sort();
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("[AlertDispatcher] WARNING [a] T"),
                                        QStringLiteral("[AlertDispatcher] CRITICAL [b] T"),
                                        QStringLiteral("[AlertDispatcher] EMERGENCY [c] T \u2014 cooldown BYPASSED")}));
}

TEST_F(AlertDispatcher, StartUpSendsTheCrashHooksAlertsAsRedactedWarnings)
{
    configureTelegram();
    sync(kiv::appMain({}, kiv::StartupSteps{}));
    LogCapture log;
    ErrorHandler::instance().handleAsyncError(std::make_exception_ptr(std::runtime_error(
        "Error transferring https://api.telegram.org/bot777:OTHER-secret/sendMessage?pin=4821 - server replied: x")));
    ASSERT_EQ(settledCount(kTelegramPath, 1), 1);
    const QString text = requestsTo(kTelegramPath).front().formFields().value(1).second;
    EXPECT_TRUE(text.startsWith(QStringLiteral("\U0001F6A8 *\u26A0\uFE0F Kiv Async Dispatcher Error*\n\n"
                                               "An unhandled background loop or Isolate task failed.\n"
                                               "Error: Error transferring https://api.telegram.org/bot<redacted>/"
                                               "sendMessage - server replied: x\n\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("OTHER-secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("4821")));
    EXPECT_TRUE(log.contains(QStringLiteral("[AlertDispatcher] WARNING [fatal_async_crash] Kiv Async Dispatcher Error")));
}
