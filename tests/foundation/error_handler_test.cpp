/*
 * Follows errors from where they are thrown to the crash log, the log line and the alert, and
 * checks which of these they reach. An exception in a Qt event handler arrives through the
 * application's hook, one in a background task through detach, and one in a view builder through
 * buildOrErrorView. The fixture initialises the handler, sets the alert sink and installs the hook
 * before a test throws. Reports can finish in later event loop passes, so the tests let the loop
 * run before they look.
 */
#include "core/observability/crash_log.h"
#include "core/observability/error_handler.h"
#include "core/observability/kiv_logger.h"
#include "core/utils/detach.h"
#include "host_application.h"
#include "support/test_helpers.h"
#include "widgets/kiv_error_view.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

using namespace kiv;
using kiv::test::LogCapture;
using kiv::test::sync;

namespace {
struct Alert {
    QString category, body, title;
};

class ThrowingObject : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("boom in handler");
        return QObject::event(e);
    }
};

// A file that cannot be opened reads as empty text, which the test that expects no crash block
// relies on.
QString crashLogText()
{
    QFile file(CrashLog::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ErrorHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sync(ErrorHandler::instance().init());
        ErrorHandler::instance().setAlertSink(
            [this](const QString& c, const QString& b, const QString& t) { alerts.push_back({c, b, t}); });
        // The cast is unchecked, so the test program must run with a HostApplication as its
        // application object.
        ErrorHandler::instance().registerGlobalHandlers([](auto hook) {
            static_cast<HostApplication*>(qApp)->setUiErrorHook(std::move(hook));
        });
    }
    void TearDown() override { static_cast<HostApplication*>(qApp)->setUiErrorHook({}); }

    void settle()
    {
        // Handling one event can post another, so a single pass might end before the alert has
        // been sent.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::vector<Alert> alerts;
};
}  // namespace

TEST_F(ErrorHandlerTest, UiThreadErrorWritesTheCrashLogReportsAndAlerts)
{
    LogCapture log;
    ThrowingObject target;
    // Qt takes ownership of a posted event, so it must come from new. Nothing is thrown yet; the
    // handler runs inside settle.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    settle();

    const QString text = crashLogText();
    EXPECT_EQ(text.count(QStringLiteral("EXCEPTION: boom in handler\n")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[ErrorHandler][FATAL] qt_ui_thread: boom in handler")));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].category, QStringLiteral("fatal_ui_crash"));
    EXPECT_TRUE(alerts[0].body.startsWith(QStringLiteral("Exception: boom in handler\nLibrary: ")));
    EXPECT_EQ(alerts[0].title, QStringLiteral("Kiv UI Thread Crash"));
}

TEST_F(ErrorHandlerTest, BackgroundErrorIsReportedAndAlertedButNotLogged)
{
    LogCapture log;
    bool done = false;
    // The flag is a parameter and not a capture: the lambda object is gone after this statement,
    // while parameters are copied into the coroutine frame and last as long as the task.
    detach([](bool* flag) -> QCoro::Task<void> {
        QTimer timer;
        timer.start(1);
        co_await timer;
        *flag = true;
        throw std::runtime_error("timer task failed");
    }(&done));
    // The flag is set before the throw, so this wait can end ahead of the report; settle then
    // gives the report time to arrive.
    QTest::qWaitFor([&] { return done; }, 5000);
    settle();

    EXPECT_TRUE(done);
    EXPECT_TRUE(crashLogText().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("[ErrorHandler][ERROR] platform_dispatcher_async: timer task failed")));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].category, QStringLiteral("fatal_async_crash"));
    EXPECT_EQ(alerts[0].body,
              QStringLiteral("An unhandled background loop or Isolate task failed.\nError: timer task failed"));
    EXPECT_EQ(alerts[0].title, QStringLiteral("Kiv Async Dispatcher Error"));
}

TEST_F(ErrorHandlerTest, FailedViewBuildGivesTwoBlocksOneAlertAndTheErrorView)
{
    QWidget* view = buildOrErrorView([]() -> QWidget* { throw std::runtime_error("bad layout"); },
                                     &ErrorHandler::instance(), QStringLiteral("widgets library"));
    // The view has no parent here, so the test has to delete it.
    std::unique_ptr<QWidget> owner(view);
    settle();
    EXPECT_NE(dynamic_cast<KivErrorView*>(view), nullptr);
    EXPECT_EQ(crashLogText().count(QStringLiteral("EXCEPTION: bad layout\nLIBRARY: widgets library\n")), 2);
    EXPECT_EQ(alerts.size(), 1u);
    auto* details = view->findChild<QLabel*>(QStringLiteral("errorDetails"));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->text(), QStringLiteral("bad layout\n\nwidgets library"));
}

TEST(ErrorHandler, ApiErrorsAndDroppedReports)
{
    LogCapture log;
    // Before init every report is dropped with a warning.
    sync(ErrorHandler::instance().report(QStringLiteral("early"), QStringLiteral("ctx"), ErrorSeverity::error));
    EXPECT_TRUE(log.contains(QStringLiteral("[ErrorHandler WARNING] Not initialised. Error dropped: early")));

    sync(ErrorHandler::instance().init());
    // The address is logged without its query, so the value 123456 must not turn up in the log.
    sync(ErrorHandler::instance().reportApiError(
        QStringLiteral("HTTP 500 at https://10.0.0.1/rest/ip/hotspot/user?name=123456"),
        QStringLiteral("/rest/ip/hotspot/print"), QStringLiteral("10.0.0.1")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("[ErrorHandler][ERROR] mikrotik_api:/rest/ip/hotspot/print: HTTP 500 at https://10.0.0.1/rest/ip/hotspot/user")));
    EXPECT_FALSE(log.contains(QStringLiteral("123456")));
}

TEST(KivLogger, LineForms)
{
    // The last argument selects the cross mark; without it the line starts with a dot.
    EXPECT_EQ(KivLogger::format(QStringLiteral("MikroTikAPI"), QStringLiteral("Auto-reconnect failed after 3 attempts."), true),
              QStringLiteral("[\u2717 MikroTikAPI] Auto-reconnect failed after 3 attempts."));
    EXPECT_TRUE(KivLogger::format(QStringLiteral("MikroTikAPI"), QStringLiteral("x")).startsWith(QStringLiteral("[\u00B7 MikroTikAPI] ")));
}
