/*
 * Answers the vending routes in two ways: dispatch() looks at a request's head and either replies
 * at once or returns a handler that reads the database and replies later. Apart from preflights,
 * both ways end in logRequest() with the start time and timer taken in dispatch(), so a logged
 * duration includes the database wait. They share the package cache, which the handler fills and
 * dispatch() serves from. Nothing is served until start() has succeeded. Code that resumes after
 * an await checks a QPointer before it touches the daemon again, since the daemon may have been
 * deleted meanwhile.
 */
#include "vending_api_daemon.h"

#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/http/http_server.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/dart_date_time.h"
#include "core/utils/state_error.h"

#include <nlohmann/json.hpp>

#include <QPointer>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

// Returns a reference to the pointer itself, so that instance() and resetForTests() can both set
// it.
VendingApiDaemon*& global()
{
    static VendingApiDaemon* daemon = nullptr;
    return daemon;
}

const QByteArray kPackagesPath = "/api/v1/packages";
const QByteArray kVerifyPaymentPath = "/api/v1/verify-payment";
const QByteArray kSmsWebhookPath = "/api/v1/webhooks/sms";

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QByteArray encode(const Json& value)
{
    // Compact output with non-ASCII text left as UTF-8. Invalid UTF-8 becomes U+FFFD; with the
    // default handler dump() would throw instead.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Also given to the server as its error responder, so its own refusals have the same shape as the
// errors of the routes.
HttpResponse errorJson(int status, const QString& text)
{
    return HttpResponse::json(status, Json{{"error", utf8(text)}});
}

}  // namespace

VendingApiDaemon& VendingApiDaemon::instance()
{
    // Only builds the daemon; the caller still has to await start() before it listens.
    if (!global())
        global() = new VendingApiDaemon(getIt().getShared<AppDatabase>(), QHostAddress(QHostAddress::AnyIPv4), kDefaultPort);
    return *global();
}

void VendingApiDaemon::resetForTests()
{
    delete global();
    global() = nullptr;
}

VendingApiDaemon::VendingApiDaemon(std::shared_ptr<AppDatabase> db, QHostAddress address, quint16 port, HttpLimits limits,
                                   QObject* parent)
    : QObject(parent),
      m_db(std::move(db)),
      m_address(std::move(address)),
      m_port(port),
      m_limits(limits),
      m_cors("*", "GET, POST, OPTIONS", "Content-Type, X-Api-Key", "86400")
{
}

VendingApiDaemon::~VendingApiDaemon() = default;

bool VendingApiDaemon::isRunning() const
{
    return m_server != nullptr;
}

quint16 VendingApiDaemon::port() const
{
    // The two differ when port 0 was asked for: 0 before the start, the port picked by the system
    // after it.
    return m_server ? m_server->serverPort() : m_port;
}

QString VendingApiDaemon::addressText() const
{
    return m_address.toString() + QLatin1Char(':') + QString::number(port());
}

QCoro::Task<void> VendingApiDaemon::start()
{
    if (m_server) {
        m_log.add(QStringLiteral("Already running on ") + addressText() + QStringLiteral(" \u2014 start() is a no-op."));
        co_return;
    }
    m_apiKey.clear();
    auto* server = new HttpServer(m_limits, this);
    // The callbacks are set before listen(), so that the first connection already finds them in
    // place.
    server->setDispatcher([this](const HttpRequest& head) { return dispatch(head); });
    server->setReplyFilter([this](HttpResponse& response) { m_cors.apply(response); });
    server->setErrorResponder(errorJson);
    connect(server, &HttpServer::requestRefused, this, [this](int status, const QString& text) {
        m_log.add(QStringLiteral("REFUSED [") + QString::number(status) + QStringLiteral("] ") + text);
    });
    QString error;
    if (!server->listen(m_address, m_port, &error)) {
        delete server;
        throw StateError(QStringLiteral("Could not listen on ") + addressText() + QStringLiteral(": ") + error);
    }
    // Set only after listen() succeeded: until then isRunning() stays false, and the error text
    // above names the requested port because port() has no server to ask.
    m_server = server;
    m_log.add(QStringLiteral("VendingApiDaemon listening on http://") + addressText());
}

HttpRoute VendingApiDaemon::dispatch(const HttpRequest& head)
{
    // Preflights never reach the request log or the routes.
    if (m_cors.isPreflight(head))
        return HttpRoute::respond(m_cors.preflightResponse());

    // The wall clock gives the time of day for the log; the duration comes from the separate
    // timer.
    const std::int64_t startedUs = clock().nowUs();
    QElapsedTimer timer;
    timer.start();
    HttpResponse response;
    if (head.path == kPackagesPath && (head.method == "GET" || head.method == "HEAD")) {
        if (!hasFreshPackages()) {
            // The start time and the timer are captured by value, because dispatch() has returned
            // by the time the handler runs.
            return HttpRoute::handle([this, startedUs, timer](HttpRequest request) {
                return servePackages(request.method, request.path, startedUs, timer);
            });
        }
        // The list from the cache is answered at once, without a database round.
        response = HttpResponse::jsonText(200, m_cache->hitBody);
    } else if (head.method == "POST" && head.path == kVerifyPaymentPath)
        response = handleVerifyPayment();
    else if (head.method == "POST" && head.path == kSmsWebhookPath)
        response = handleSmsWebhook();
    else
        response = HttpResponse::text(404, QStringLiteral("Route not found"));
    // Covers the replies made here; the database path returned earlier and logs in servePackages()
    // once its status is known.
    logRequest(head.method, head.path, response.status, startedUs, timer);
    return HttpRoute::respond(std::move(response));
}

// Method and path are taken by value so that they live in the coroutine's frame; the lambda's
// request is gone before the await resumes.
QCoro::Task<HttpResponse> VendingApiDaemon::servePackages(QByteArray method, QByteArray path, std::int64_t startedUs,
                                                          QElapsedTimer timer)
{
    QPointer<VendingApiDaemon> self(this);
    HttpResponse response = co_await handleGetPackages();
    if (self)
        logRequest(method, path, response.status, startedUs, timer);
    co_return response;
}

QCoro::Task<HttpResponse> VendingApiDaemon::handleGetPackages()
{
    // Asked again after dispatch(), since another request may have filled the cache in between.
    if (hasFreshPackages())
        co_return HttpResponse::jsonText(200, m_cache->hitBody);
    // Taken before the database read, so the age counts from its start: a read of 2 s leaves 8 s
    // of the 10 s.
    const std::int64_t nowMs = clock().monotonicMs();

    QPointer<VendingApiDaemon> self(this);
    try {
        // Stored in the cached reply too, so it tells when the list was read, not when it was
        // sent.
        const QString timestamp = DartDateTime::now().toIso8601String();
        auto [configs, stock] = co_await m_db->run([](DbSession& s) {
            return std::make_pair(SystemDatabase::getOnlinePackageConfigs(s), SystemDatabase::getOnlineStockCounts(s));
        });
        if (!self)
            co_return errorJson(503, QStringLiteral("Shutting down."));
        Json packages = Json::array();
        for (const OnlinePackageConfigRecord& config : configs) {
            if (!config.isOnlineEnabled)
                continue;
            // A profile without a stock entry is still listed, with count 0 and inStock false.
            const auto found = stock.find(config.profileName);
            const std::int64_t count = found == stock.end() ? 0 : found->second;
            // Low stock needs at least one card: with a threshold of 5, counts 1 to 5 are low, 6
            // is not, and 0 is just out of stock.
            packages.push_back(Json{
                {"templateId", utf8(config.templateId)},
                {"profileName", utf8(config.profileName)},
                {"posPrice", config.posPrice},
                {"onlinePrice", config.onlinePrice},
                {"inStock", count > 0},
                {"stockCount", count},
                {"lowStockThreshold", config.lowStockThreshold},
                {"isLowStock", count > 0 && count <= config.lowStockThreshold},
            });
        }
        // Counted before the array is moved into the reply, where the log line could no longer ask
        // it.
        const std::size_t listed = packages.size();
        Json reply{{"packages", std::move(packages)}, {"timestamp", utf8(timestamp)}, {"cached", true}};
        // The copy for later hits is encoded while "cached" is still true; the flag is then turned
        // to false for this caller alone.
        m_cache = PackageCache{nowMs, encode(reply)};
        reply["cached"] = false;
        m_log.add(QStringLiteral("GET /packages \u2192 returned ") + QString::number(listed) +
                  QStringLiteral(" active packages (cache miss)"));
        co_return HttpResponse::jsonText(200, encode(reply));
    } catch (...) {
        // The detail goes to the logs only; the client gets a fixed text.
        const QString error = exceptionText(std::current_exception());
        if (self) {
            m_log.add(QStringLiteral("ERROR in GET /packages: ") + error);
            debugPrint(QStringLiteral("[VENDING API] GET /packages error: ") + error);
        }
        // The cache keeps what it held.
        co_return errorJson(500, QStringLiteral("Internal server error. Please retry."));
    }
}

bool VendingApiDaemon::hasFreshPackages() const
{
    // An entry exactly 10,000 ms old is already stale. The monotonic clock keeps a change of the
    // system time from stretching or cutting its life.
    return m_cache && clock().monotonicMs() - m_cache->monotonicMs < kPackageCacheMs;
}

// Logs the reason itself, and dispatch() then adds the usual request line, so one refused call
// leaves two entries; handleSmsWebhook() does the same.
HttpResponse VendingApiDaemon::handleVerifyPayment()
{
    m_log.add(QStringLiteral("VERIFY-PAYMENT BLOCKED: API key not configured. Set it in Online Vending settings."));
    return errorJson(403, QStringLiteral("Vending API key not configured on this server. Set it in Kiv Settings \u2192 Online "
                                         "Vending \u2192 Webhook API Key."));
}

HttpResponse VendingApiDaemon::handleSmsWebhook()
{
    m_log.add(QStringLiteral("WEBHOOK BLOCKED: API key not configured. Set it in Online Vending settings."));
    return errorJson(403, QStringLiteral("Webhook API key not configured on this server. Set it in Kiv Settings \u2192 Online "
                                         "Vending \u2192 Webhook API Key."));
}

QString VendingApiDaemon::startTimeText(std::int64_t us)
{
    // DartDateTime's local ISO text, its local part worked out once a second.
    const std::int64_t second = us / 1'000'000;
    if (second != m_startSecond) {
        const QString whole = DartDateTime(second * 1'000'000, false).toIso8601String();
        // A whole second ends in ".000", so cutting three characters turns "T10:20:30.000" into
        // "T10:20:30.".
        m_startPrefix = whole.left(whole.size() - 3);  // up to and with the "."
        m_startSecond = second;
    }
    // Milliseconds are padded to three digits, and microseconds follow only when not zero: 45,007
    // gives "045007", 45,000 gives "045".
    const int micros = int(us - second * 1'000'000);
    QString text = m_startPrefix + QString::number(micros / 1000).rightJustified(3, QLatin1Char('0'));
    if (micros % 1000 != 0)
        text += QString::number(micros % 1000).rightJustified(3, QLatin1Char('0'));
    return text;
}

void VendingApiDaemon::logRequest(const QByteArray& method, const QByteArray& path, int status, std::int64_t startedUs,
                                  const QElapsedTimer& timer)
{
    // The path only: a query can carry what does not belong in a log.
    const double elapsedMs = double(timer.nsecsElapsed()) / 1e6;
    // The duration has three decimals: 1,250,000 ns prints as "1.250ms".
    m_log.add(startTimeText(startedUs) + QLatin1Char(' ') + QString::number(elapsedMs, 'f', 3) +
              QStringLiteral("ms ") + QString::fromLatin1(method) + QStringLiteral(" [") + QString::number(status) +
              QStringLiteral("] ") + QString::fromLatin1(path));
}

}  // namespace kiv
