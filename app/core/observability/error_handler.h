#pragma once
// The last line for errors nobody else caught: UI-thread errors go to the crash log and are
// reported and alerted; background errors are reported and alerted. Reports reach only the
// debug log (no crash-report endpoint is configured).

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace kiv {

enum class ErrorSeverity { fatal, error, warning, info };
QString severityName(ErrorSeverity severity);  // "FATAL", "ERROR", …

struct ErrorReport {
    QString error;
    std::optional<QString> stackTrace;
    ErrorSeverity severity = ErrorSeverity::error;
    QString context;
};

// Hands reports to the crash-report client; none is configured, so only its line is printed.
class CrashReportBackend {
public:
    QCoro::Task<void> init();
    QCoro::Task<void> report(ErrorReport report);
};

class ErrorHandler {
public:
    static inline const QString kUiThreadContext = QStringLiteral("qt_ui_thread");
    static inline const QString kAsyncContext = QStringLiteral("platform_dispatcher_async");

    static ErrorHandler& instance();
    static void resetForTests();

    QCoro::Task<void> init();
    bool isInitialised() const { return m_initialised; }

    // Installs the hooks. The installer puts the UI-thread hook into the application (the host
    // program's exception-catching notify); background errors come through the detach helper.
    using UiHookInstaller = std::function<void(std::function<void(std::exception_ptr, const char* library)>)>;
    void registerGlobalHandlers(const UiHookInstaller& installUiHook);

    // What the hooks do; public so that the widget layer and tests can call them.
    void handleUiError(std::exception_ptr error, const std::optional<QString>& library);
    void handleAsyncError(std::exception_ptr error);

    QCoro::Task<void> reportApiError(QString error, QString endpoint, QString routerIp = {},
                                     std::optional<QString> stackTrace = std::nullopt);
    QCoro::Task<void> report(QString error, QString context, ErrorSeverity severity,
                             std::optional<QString> stackTrace = std::nullopt);

    // Where warning alerts go (the alert dispatcher plugs in here); none until then.
    using AlertSink = std::function<void(const QString& category, const QString& body, const QString& title)>;
    void setAlertSink(AlertSink sink) { m_alertSink = std::move(sink); }

private:
    void sendAlert(const QString& category, const QString& body, const QString& title);

    CrashReportBackend m_backend;
    bool m_initialised = false;
    AlertSink m_alertSink;
};

}  // namespace kiv
