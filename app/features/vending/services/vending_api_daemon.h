#pragma once
// The vending HTTP API: lists the packages sold online with their price and stock, and carries
// the two payment routes, which refuse every request (403, unread) while no API key is set, and
// in this console none ever is. Every reply allows any origin; a preflight (OPTIONS) is answered
// before anything else. The package list is read at most once per 10 s.
//
//   OPTIONS any path             200, empty
//   GET|HEAD /api/v1/packages    200 {"packages": […], "timestamp": …, "cached": …}, or 500
//   POST /api/v1/verify-payment  403 while the API key is empty
//   POST /api/v1/webhooks/sms    403 while the API key is empty
//   anything else                404 "Route not found"
//
// It serves on the UI thread between awaits, through our HttpServer (caps on head and body,
// time-outs), and logs each request (not preflights) into a 500-line log.

#include "features/vending/services/vending_diagnostic_log.h"
#include "features/vending/services/vending_rate_limiter.h"

#include "core/data/local/system_database.h"
#include "core/http/http_cors.h"
#include "core/http/http_limits.h"
#include "core/http/http_route.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace kiv {

class AppDatabase;
class HttpServer;

class VendingApiDaemon : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 8080;
    static constexpr int kMaxLogLines = 500;
    static constexpr std::int64_t kPackageCacheMs = 10'000;

    // The process-wide daemon, on 0.0.0.0:8080 over the locator's database; never disposed.
    static VendingApiDaemon& instance();
    static void resetForTests();

    VendingApiDaemon(std::shared_ptr<AppDatabase> db,
                     QHostAddress address,
                     quint16 port,
                     HttpLimits limits = {},
                     QObject* parent = nullptr);
    ~VendingApiDaemon() override;

    // Binds and serves. Binding fails with an exception and leaves the daemon stopped, so that a
    // later start tries again; once listening, a second start only logs.
    QCoro::Task<void> start();
    bool isRunning() const;
    // The port listened on (the one asked for until then).
    quint16 port() const;

    // Newest first.
    QStringList logs() const { return m_log.lines(); }
    VendingRateLimiter& rateLimiter() { return m_rateLimiter; }

private:
    HttpRoute dispatch(const HttpRequest& head);
    QCoro::Task<HttpResponse> servePackages(QByteArray method, QByteArray path, std::int64_t startedUs, QElapsedTimer timer);
    QCoro::Task<HttpResponse> handleGetPackages();
    bool hasFreshPackages() const;
    HttpResponse handleVerifyPayment();
    HttpResponse handleSmsWebhook();
    void logRequest(const QByteArray& method, const QByteArray& path, int status, std::int64_t startedUs, const QElapsedTimer& timer);
    QString addressText() const;
    QString startTimeText(std::int64_t us);

    struct PackageCache {
        std::int64_t monotonicMs = 0;
        QByteArray hitBody;  // the whole "cached": true reply, encoded once
    };

    std::shared_ptr<AppDatabase> m_db;
    QHostAddress m_address;
    quint16 m_port;
    HttpLimits m_limits;
    HttpServer* m_server = nullptr;  // none until started
    HttpCors m_cors;
    QString m_apiKey;
    VendingRateLimiter m_rateLimiter;
    std::optional<PackageCache> m_cache;
    std::int64_t m_startSecond = -1;
    QString m_startPrefix;
    VendingDiagnosticLog m_log{QStringLiteral("[VENDING API] "), kMaxLogLines};
};

}  // namespace kiv
