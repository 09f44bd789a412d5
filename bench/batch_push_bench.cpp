// Card batches onto the RouterOS peers on loopback, REST over TLS and the socket API over TCP:
// N cards pushed by the session's batch push at a CPU load of 40 % or less, then the same N
// replayed from a queued job onto an emptied router. Each path against the ceiling its pacing
// allows: the round trip measured in the same run plus the request queue's 20 ms gap, the
// batch's 50 ms pause every 25 cards, the replay's 50 ms between cards and 200 ms after the job.
// The UI thread's longest stall is measured while each path runs, beside the same meter on an
// idle thread of the same process: on a loaded machine the idle thread's stall is the machine's.
//
// Prints one line per client and path:
//   client=<rest|api> path=<push|replay> cards=<n> requests=<r> seconds=<t> rate=<r>
//   ceiling=<c> ratio=<rate/ceiling> stall_max_ms=<s>      (target: ratio >= 0.9, stall < 16)
//   stall_cpu_ms=<UI thread's own CPU between two ticks> idle_stall_ms=<idle thread's stall>
// and per client: client=<…> rtt_ms=<round trip without the gap>

#include "core/data/local/app_database.h"
#include "core/data/local/batch_sync_payload.h"
#include "core/di/service_locator.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/mikrotik_v6_socket_client.h"
#include "core/network/paced_request_queue.h"
#include "core/network/tofu_certificate_store.h"
#include "core/repositories/local_data_repository.h"
#include "core/security/secure_storage_service.h"
#include "core/services/mikrotik_api_service.h"
#include "core/services/provisioning_queue_service.h"
#include "support/routeros/api_peer.h"
#include "support/routeros/rest_peer.h"
#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

using namespace kiv;
using namespace kiv::test;

namespace {

const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("bench");
constexpr double kGapMs = double(PacedRequestQueue::kMinGap.count());
constexpr double kSlicePauseMs = 50;  // after every 25 cards at CPU <= 40
constexpr int kSlice = 25;

struct Peers {
    std::shared_ptr<RouterModel> model = std::make_shared<RouterModel>();
    RouterOsRestPeer rest{model};
    RouterOsApiPeer api{model};
    std::size_t requests(bool isRest) const
    {
        return isRest ? std::size_t(rest.requests().size()) : std::size_t(api.sentences().size());
    }
    void clear()
    {
        rest.clearRequests();
        api.clearSentences();
    }
};

std::vector<Voucher> cardsOf(int n, const QString& batch)
{
    std::vector<Voucher> out;
    for (int i = 1; i <= n; ++i) {
        Voucher v;
        v.username = QString::number(70'000'000 + i);
        v.password = v.username;
        v.profileName = QStringLiteral("Gold");
        v.batchName = batch;
        v.sequenceNumber = i;
        out.push_back(v);
    }
    return out;
}

// Mean time of one awaited request through the client, less the queue's gap.
double roundTripMs(RouterGateway& client)
{
    constexpr int samples = 100;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < samples; ++i)
        bench::await(client.getSystemResources());
    return std::max(0.0, bench::ms(timer) / samples - kGapMs);
}

// The UI thread's meter and the idle thread's, started and stopped together.
struct Stalls {
    bench::StallMeter ui;
    bench::IdleThreadStallMeter idle;
    double uiMs = 0;
    double idleMs = 0;
    void start()
    {
        idle.start();
        ui.start();
    }
    void stop()
    {
        uiMs = ui.stopMs();
        idleMs = idle.stopMs();
    }
};

void print(const char* client, const char* path, int cards, std::size_t requests, double seconds, double ceiling,
           const Stalls& stalls)
{
    const double rate = cards / seconds;
    std::printf("client=%s path=%s cards=%d requests=%zu seconds=%.3f rate=%.2f ceiling=%.2f ratio=%.3f "
                "stall_max_ms=%.2f stall_cpu_ms=%.2f idle_stall_ms=%.2f\n",
                client, path, cards, requests, seconds, rate, ceiling, rate / ceiling, stalls.uiMs,
                stalls.ui.longestCpuMs(), stalls.idleMs);
    std::fflush(stdout);
}

int runClient(bool isRest, int n, Peers& peers, const QString& dbFolder)
{
    const char* name = isRest ? "rest" : "api";
    getIt().reset();
    auto storage = std::make_shared<SecureStorageService>();
    auto pins = std::make_shared<TofuCertificateStore>(storage);
    std::shared_ptr<RouterGateway> client;
    EmptyResult connected;
    if (isRest) {
        client = std::make_shared<MikrotikApiClient>(pins, storage);
        connected = bench::await(client->connect(QStringLiteral("127.0.0.1"), peers.rest.tlsPort(), kUser, kPassword, true));
    } else {
        client = std::make_shared<MikrotikV6SocketClient>(pins);
        connected = bench::await(client->connect(QStringLiteral("127.0.0.1"), peers.api.plainPort(), kUser, kPassword, false));
    }
    if (!connected.ok) {
        std::fprintf(stderr, "%s connect failed: %s\n", name, qPrintable(connected.toString()));
        return 1;
    }
    getIt().registerSingleton<RouterGateway>(client);
    auto session = std::make_shared<MikroTikApiService>();
    getIt().unregister<RouterGateway>();
    session->setExternalFastTelemetry(false, 0);

    const double rtt = roundTripMs(*client);
    std::printf("client=%s rtt_ms=%.3f\n", name, rtt);

    // Push.
    peers.model->replaceRows("ip/hotspot/user", {});
    peers.clear();
    const int slices = (n + kSlice - 1) / kSlice;
    const double pushCeilingMs = n * rtt + (n - slices) * kGapMs + (slices - 1) * kSlicePauseMs;
    Stalls stall;
    stall.start();
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    try {
        bench::await([](std::shared_ptr<MikroTikApiService> s, std::vector<Voucher> cards) -> QCoro::Task<int> {
            co_await s->batchAddVouchers(std::move(cards), QStringLiteral("hotspot"));
            co_return 0;
        }(session, cardsOf(n, QStringLiteral("BENCH_PUSH"))));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s push failed: %s\n", name, e.what());
        ok = false;
    }
    const double pushSeconds = bench::ms(timer) / 1000;
    stall.stop();
    print(name, "push", n, peers.requests(isRest), pushSeconds, n / (pushCeilingMs / 1000), stall);
    ok = ok && peers.model->count("ip/hotspot/user") == std::size_t(n);

    // Replay onto an emptied router.
    peers.model->replaceRows("ip/hotspot/user", {});
    auto db = std::make_shared<AppDatabase>(dbFolder + QLatin1Char('/') + QLatin1String(name));
    auto repository = std::make_shared<LocalDataRepository>(db);
    auto queue = std::make_shared<ProvisioningQueueService>(repository);
    queue->setAlertSink([](const QString&, const QString&, const QString&) {});
    getIt().registerSingleton<IMikroTikApiService>(std::static_pointer_cast<IMikroTikApiService>(session));
    std::vector<BatchSyncVoucher> cards;
    for (const Voucher& v : cardsOf(n, QStringLiteral("BENCH_REPLAY")))
        cards.push_back({v.username, v.password, QStringLiteral("hotspot")});
    BatchProfileParams params{.dataLimit = 0, .dataUnit = QStringLiteral("MB"), .timeLimit = 0,
                              .timeUnit = QStringLiteral("days"), .totalValidity = 30,
                              .validityUnit = QStringLiteral("days"), .uploadSpeed = QStringLiteral("2M"),
                              .downloadSpeed = QStringLiteral("4M"), .targetEngine = QStringLiteral("hotspot")};
    bench::await([](std::shared_ptr<LocalDataRepository> r, std::vector<BatchSyncVoucher> c,
                    BatchProfileParams p) -> QCoro::Task<int> {
        co_await r->queueOfflineBatchSync(QStringLiteral("system"), QStringLiteral("BENCH_REPLAY"), std::move(c),
                                          QStringLiteral("Gold"), std::move(p));
        co_return 0;
    }(repository, cards, params));
    peers.clear();
    // One profile request, then each card's request with 50 ms after it but the last, then
    // 200 ms after the job.
    const double replayCeilingMs = (rtt + kGapMs) + n * rtt + (n - 1) * double(ProvisioningQueueService::kCardPause.count()) +
                                   double(ProvisioningQueueService::kJobPause.count());
    stall.start();
    timer.restart();
    bench::await([](std::shared_ptr<ProvisioningQueueService> q) -> QCoro::Task<int> {
        co_await q->processFallbackQueue();
        co_return 0;
    }(queue));
    const double replaySeconds = bench::ms(timer) / 1000;
    stall.stop();
    print(name, "replay", n, peers.requests(isRest), replaySeconds, n / (replayCeilingMs / 1000), stall);
    ok = ok && peers.model->count("ip/hotspot/user") == std::size_t(n);

    getIt().reset();
    bench::await(client->disconnect());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::BenchHome home;
    QCoreApplication app(argc, argv);
    bench::BenchHome::useMemorySecrets();
    int n = 1000;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cards") && i + 1 < args.size())
            n = std::max(1, args[++i].toInt());
        else if (args[i].startsWith(QLatin1String("--cards=")))
            n = std::max(1, args[i].mid(8).toInt());
    }
    Peers peers;
    peers.model->setLogin(kUser, kPassword);
    int failures = 0;
    failures += runClient(true, n, peers, home.path());
    failures += runClient(false, n, peers, home.path());
    return failures;
}
