// The REST client's paced queue against the RouterOS peer on loopback: 1,000 requests through
// the queue, against the ceiling that the 20 ms gap allows given the round trip measured in the
// same run; then the UI thread's longest stall while a 5 MB user list is fetched and decoded,
// against decoding the same list on the UI thread.
//
// Prints key=value lines:
//   requests=1000 seconds=<t> rate=<r> ceiling=<c>   (target: rate >= 0.9 x ceiling)
//   rtt_ms=<round trip without the queue> ratio=<rate/ceiling>
//   list_bytes=<b> rows=<n> stall_max_ms=<longest UI gap> inline_decode_ms=<baseline>
//   free_ms=<freeing the rows afterwards, the caller's cost>

#include "core/network/json_row_decoder.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/router_http_client.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/secure_storage_service.h"
#include "support/routeros/rest_peer.h"
#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <deque>
#include <optional>

using namespace kiv;
using namespace kiv::test;

namespace {
const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("bench");
constexpr int kRequests = 1000;
constexpr int kWindow = 150;  // requests kept waiting in the queue (below its limit of 200)

// Mean time of one GET on a kept-alive TLS connection, without the queue.
QCoro::Task<double> measureRoundTripMs(RouterOsRestPeer& peer, TofuCertificateStore& pins)
{
    std::shared_ptr<RouterHttpClient> http = co_await pins.buildClient(QStringLiteral("127.0.0.1"), peer.tlsPort());
    HttpHeaders headers;
    headers.append(qMakePair(QByteArray("Authorization"),
                             "Basic " + (kUser + QLatin1Char(':') + kPassword).toUtf8().toBase64()));
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/rest/ip/hotspot/user").arg(peer.tlsPort()));
    co_await http->send("GET", url, headers, {}, std::chrono::seconds(15));  // opens the connection
    constexpr int samples = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < samples; ++i) {
        const HttpReply reply = co_await http->send("GET", url, headers, {}, std::chrono::seconds(15));
        const RouterRows rows = JsonRowDecoder::decodeJsonMapList(reply.body);  // the client decodes too
        Q_UNUSED(rows);
    }
    co_return double(timer.nsecsElapsed()) / 1e6 / samples;
}

QCoro::Task<int> sendThroughQueue(MikrotikApiClient& client)
{
    std::deque<QCoro::Task<RowsResult>> running;
    int failures = 0;
    const QString path = QStringLiteral("/rest/ip/hotspot/user");
    for (int sent = 0; sent < kRequests || !running.empty();) {
        while (sent < kRequests && int(running.size()) < kWindow) {
            running.push_back(client.getList(path));
            ++sent;
        }
        QCoro::Task<RowsResult> oldest = std::move(running.front());
        running.pop_front();
        const RowsResult result = co_await oldest;
        if (!result.ok)
            ++failures;
    }
    co_return failures;
}

QCoro::Task<RowsResult> fetchBigList(MikrotikApiClient& client)
{
    co_return co_await client.getList(QStringLiteral("/rest/user-manager/user"));
}

RouterModel::Rows bigUserList(qsizetype targetBytes)
{
    RouterModel::Rows rows;
    qsizetype bytes = 0;
    for (int i = 1; bytes < targetBytes; ++i) {
        const std::string pin = std::to_string(10'000'000 + i);
        RouterModel::Row row = {{"name", pin},
                                {"password", pin},
                                {"group", "default"},
                                {"attributes", ""},
                                {"shared-users", "1"},
                                {"comment", "BTCH_1GB_20241201_120000_" + std::to_string(i % 9973)},
                                {"disabled", "false"},
                                {"otp-secret", ""}};
        bytes += qsizetype(row.dump().size()) + 12;
        rows.push_back(std::move(row));
    }
    return rows;
}
}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::BenchHome home;
    QCoreApplication app(argc, argv);
    bench::BenchHome::useMemorySecrets();

    RouterOsRestPeer peer;
    peer.model().setLogin(kUser, kPassword);
    peer.model().replaceRows("ip/hotspot/user", {{{"name", "1001"}, {"profile", "1GB"}},
                                                 {{"name", "1002"}, {"profile", "1GB"}},
                                                 {{"name", "1003"}, {"profile", "2GB"}}});
    auto storage = std::make_shared<SecureStorageService>();
    auto pins = std::make_shared<TofuCertificateStore>(storage);
    auto client = std::make_shared<MikrotikApiClient>(pins, storage);
    const EmptyResult connected =
        QCoro::waitFor(client->connect(QStringLiteral("127.0.0.1"), peer.tlsPort(), kUser, kPassword, true));
    if (!connected.ok) {
        std::fprintf(stderr, "connect failed: %s\n", qPrintable(connected.toString()));
        return 1;
    }

    // Baseline: the round trip without the queue, and the rate the 20 ms gap allows with it.
    const double rttMs = QCoro::waitFor(measureRoundTripMs(peer, *pins));
    const double ceiling = 1000.0 / (double(PacedRequestQueue::kMinGap.count()) + rttMs);

    QElapsedTimer timer;
    timer.start();
    const int failures = QCoro::waitFor(sendThroughQueue(*client));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double rate = kRequests / seconds;
    std::printf("requests=%d seconds=%.3f rate=%.2f ceiling=%.2f\n", kRequests, seconds, rate, ceiling);
    std::printf("rtt_ms=%.3f ratio=%.3f failures=%d\n", rttMs, rate / ceiling, failures);

    // A 5 MB user list: the longest gap between UI-thread ticks while it is fetched and decoded.
    peer.model().replaceRows("user-manager/user", bigUserList(5 * 1024 * 1024));
    const QByteArray body = QByteArray::fromStdString([&] {
        RouterModel::Row list = RouterModel::Row::array();
        for (const RouterModel::Row& row : peer.model().rows("user-manager/user"))
            list.push_back(row);
        return list.dump();
    }());
    bench::StallMeter probe;
    probe.start();
    std::optional<RowsResult> fetched = QCoro::waitFor(fetchBigList(*client));
    const double stallMs = probe.stopMs();
    const std::size_t rows = fetched->ok ? fetched->data->size() : 0;
    // Freeing the rows is the caller's business, measured apart from the fetch.
    QElapsedTimer freeTimer;
    freeTimer.start();
    fetched.reset();
    const double freeMs = double(freeTimer.nsecsElapsed()) / 1e6;

    QElapsedTimer inlineTimer;
    inlineTimer.start();
    const RouterRows inlineRows = JsonRowDecoder::decodeJsonMapList(body);
    const double inlineMs = double(inlineTimer.nsecsElapsed()) / 1e6;
    std::printf("list_bytes=%lld rows=%zu stall_max_ms=%.2f inline_decode_ms=%.2f free_ms=%.2f\n",
                qint64(body.size()), rows, stallMs, inlineMs, freeMs);
    return failures == 0 && rows == inlineRows.size() ? 0 : 1;
}
