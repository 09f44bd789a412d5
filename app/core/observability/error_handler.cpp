/*
 * Takes errors that reached the UI hook or the detach helper and passes them on as reports and
 * alerts. registerGlobalHandlers connects both sources to one handler. Each error becomes text
 * once, then goes to report() and to the alert sink, with UI errors written to the crash log
 * first. Reports are dropped with a log line until init() has finished, while alerts depend only
 * on a sink being set.
 */
#include "error_handler.h"

#include "core/observability/crash_log.h"
#include "core/observability/debug_log.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"

#include <memory>

namespace kiv {

QString severityName(ErrorSeverity severity)
{
    switch (severity) {
    case ErrorSeverity::fatal:
        return QStringLiteral("FATAL");
    case ErrorSeverity::error:
        return QStringLiteral("ERROR");
    case ErrorSeverity::warning:
        return QStringLiteral("WARNING");
    case ErrorSeverity::info:
        return QStringLiteral("INFO");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return QStringLiteral("ERROR");
}

QCoro::Task<void> CrashReportBackend::init()
{
    debugPrint(QStringLiteral("[ErrorHandler] Crash-report backend ready (no endpoint configured)"));
    co_return;
}

QCoro::Task<void> CrashReportBackend::report(ErrorReport report)
{
    // The client has no endpoint: the event (error, level, "context" tag, stack) ends here.
    debugPrint(QStringLiteral("[ErrorHandler][") + severityName(report.severity) + QStringLiteral("] ") +
               report.context + QStringLiteral(": ") + report.error);
    co_return;
}

namespace {
std::unique_ptr<ErrorHandler>& globalHandler()
{
    static std::unique_ptr<ErrorHandler> handler;
    return handler;
}
}  // namespace

ErrorHandler& ErrorHandler::instance()
{
    // Created on first use, and again after resetForTests, which leaves references obtained
    // earlier dangling.
    auto& h = globalHandler();
    if (!h)
        h = std::make_unique<ErrorHandler>();
    return *h;
}

void ErrorHandler::resetForTests()
{
    globalHandler().reset();
    // The installed hook holds a plain pointer to the handler just destroyed, so it has to be
    // cleared along with it.
    setAsyncErrorHook({});
}

QCoro::Task<void> ErrorHandler::init()
{
    co_await m_backend.init();
    // Set only after the backend is ready; if its init throws, the handler stays uninitialised and
    // goes on dropping reports.
    m_initialised = true;
}

// Both hooks capture this as a plain pointer, so the handler must live as long as they can be
// called. An empty installer skips the UI hook, but background errors are still connected.
void ErrorHandler::registerGlobalHandlers(const UiHookInstaller& installUiHook)
{
    if (installUiHook)
        installUiHook([this](std::exception_ptr error, const char* library) {
            // A null library becomes an empty optional, since fromUtf8 would turn it into an empty
            // string and the logs could no longer print "null".
            handleUiError(error, library ? std::optional<QString>(QString::fromUtf8(library)) : std::nullopt);
        });
    setAsyncErrorHook([this](std::exception_ptr error) { handleAsyncError(error); });
}

void ErrorHandler::handleUiError(std::exception_ptr error, const std::optional<QString>& library)
{
    const QString text = exceptionText(error);
    // The crash log comes first because it is written synchronously: the block is in the file even
    // if the program dies before the report or alert gets through.
    CrashLog::append(text, library, std::nullopt);
    detach(report(text, kUiThreadContext, ErrorSeverity::fatal));
    sendAlert(QStringLiteral("fatal_ui_crash"),
              QStringLiteral("Exception: ") + text + QStringLiteral("\nLibrary: ") + library.value_or(QStringLiteral("null")),
              QStringLiteral("Kiv UI Thread Crash"));
}

void ErrorHandler::handleAsyncError(std::exception_ptr error)
{
    const QString text = exceptionText(error);
    // Reported directly: routing it through detach again would loop back here on failure.
    [[maybe_unused]] auto running = [](ErrorHandler* self, QString t) -> QCoro::Task<void> {
        // self and t are parameters, not captures: captures live in the lambda object, which is
        // gone after this statement, while the coroutine may still be suspended.
        try {
            co_await self->report(t, kAsyncContext, ErrorSeverity::error);
        } catch (...) {
        }
    }(this, text);
    sendAlert(QStringLiteral("fatal_async_crash"),
              QStringLiteral("An unhandled background loop or Isolate task failed.\nError: ") + text,
              QStringLiteral("Kiv Async Dispatcher Error"));
}

void ErrorHandler::sendAlert(const QString& category, const QString& body, const QString& title)
{
    // Without a sink the alert is discarded, not queued for one set later.
    if (!m_alertSink)
        return;
    try {
        m_alertSink(category, body, title);
    } catch (...) {
        // Alerts never fail their caller.
    }
}

// The endpoint is cut twice because stripUrlQueries only recognises full http(s) URLs. A bare path
// such as "/rest/user?pin=1" passes it unchanged, and section() then reduces it to "/rest/user".
// routerIp is accepted but does not enter the report.
QCoro::Task<void> ErrorHandler::reportApiError(QString error, QString endpoint, QString routerIp,
                                               std::optional<QString> stackTrace)
{
    Q_UNUSED(routerIp);
    // Query strings can carry card PINs: they never reach a report.
    co_await report(stripUrlQueries(error), QStringLiteral("mikrotik_api:") + stripUrlQueries(endpoint).section(QLatin1Char('?'), 0, 0),
                    ErrorSeverity::error, stackTrace);
}

QCoro::Task<void> ErrorHandler::report(QString error, QString context, ErrorSeverity severity,
                                       std::optional<QString> stackTrace)
{
    if (!m_initialised) {
        // The dropped error is still printed, so it leaves a trace in the debug log.
        debugPrint(QStringLiteral("[ErrorHandler WARNING] Not initialised. Error dropped: ") + error);
        co_return;
    }
    // Named first: GCC 12 destroys a braced temporary inside a co_await expression twice.
    ErrorReport entry{error, stackTrace, severity, context};
    co_await m_backend.report(std::move(entry));
}

}  // namespace kiv
