// The vending API under keep-alive load and the fulfilment engine under concurrent payments,
// over a database of 200,000 cards, each against a baseline measured in the same run.
//
// HTTP: N keep-alive clients on another thread, each sending its next request as soon as the
// last reply is whole, for a fixed time per case: OPTIONS (the baseline: answered by the CORS
// layer alone) and the package list from its cache (hit), alternated three times, then the list
// read afresh every time (miss).
//   route=<options|packages_hit|packages_miss> clients=<n> rps=<r> p50_ms=<t> p99_ms=<t> …
//   hit_vs_options clients=<n> ratio=<r>
// Fulfilment, in process (the payment routes refuse every request): N payments at a time
// through the engine, against the same database calls without parsing, logging or signal
// (bare), alternated five times, medians.
//   fulfil clients=<n> sales_per_s=<r> p50_ms=<t> p99_ms=<t> bare_per_s=<r> ratio=<r> sold=<n> duplicates=<n>
// Throughout, a 1 ms timer on the UI thread (where the server and the engine run) measures the
// longest gap between its ticks (stall_ms per case), against the same timer on an idle loop:
//   baseline idle_stall_ms=<t>   …   stall_max_ms=<t>
// Debug lines go to a sink that drops them (a console would measure the terminal).

#include "bench_figures.h"
#include "stall_meter.h"

#include "core/data/local/app_database.h"
#include "core/data/local/system_database.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/dart_format.h"
#include "features/vending/services/online_fulfillment_engine.h"
#include "features/vending/services/vending_api_daemon.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace kiv;
using kiv::bench::median;
using kiv::bench::StallMeter;

namespace {

constexpr int kCards = 200'000;
constexpr int kPoolCards = 40'000;
constexpr int kHttpRunMs = 1500;
constexpr int kSalesPerRun = 1200;
constexpr int kRounds = 3;
constexpr int kFulfilRounds = 5;

// Wall time from the system; the monotonic time the package cache reads either stands still
// (every read a hit) or jumps past the cache's 10 s at every read (every read a miss).
class BenchClock : public Clock {
public:
    std::int64_t nowMs() const override { return m_system.nowMs(); }
    std::int64_t nowUs() const override { return m_system.nowUs(); }
    std::int64_t monotonicMs() const override { return m_missEveryRead ? (m_mono += 10'001) : m_mono.load(); }
    void setMissEveryRead(bool miss) { m_missEveryRead = miss; }

private:
    SystemClock m_system;
    mutable std::atomic<std::int64_t> m_mono{1'000'000};
    std::atomic<bool> m_missEveryRead{false};
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size())));
    return values[at];
}

// Latencies well below a millisecond keep three decimals.
QString figure(double value)
{
    return DartFormat::toStringAsFixed(value, value < 10 ? 3 : 1);
}

// ---- HTTP load: N keep-alive connections driven from one thread with poll() ----

struct LoadResult {
    std::vector<double> latenciesMs;
    double seconds = 0;
    int failures = 0;
};

LoadResult driveLoad(quint16 port, const std::string& request, int clients, int durationMs)
{
    struct Conn {
        int fd = -1;
        std::string in;
        std::chrono::steady_clock::time_point sentAt;
    };
    LoadResult result;
    std::vector<Conn> conns(clients);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (Conn& c : conns) {
        c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ++result.failures;
            return result;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(durationMs);
    auto send = [&](Conn& c) {
        c.in.clear();
        c.sentAt = std::chrono::steady_clock::now();
        if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            ++result.failures;
    };
    for (Conn& c : conns)
        send(c);
    std::vector<pollfd> fds(clients);
    int open = clients;
    char buffer[65536];
    while (open > 0) {
        for (int i = 0; i < clients; ++i)
            fds[i] = {conns[i].fd, short(conns[i].fd >= 0 ? POLLIN : 0), 0};
        if (::poll(fds.data(), fds.size(), 5000) <= 0) {
            ++result.failures;
            break;
        }
        for (int i = 0; i < clients; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            Conn& c = conns[i];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ++result.failures;
                ::close(c.fd);
                c.fd = -1;
                --open;
                continue;
            }
            c.in.append(buffer, std::size_t(n));
            const std::size_t headEnd = c.in.find("\r\n\r\n");
            if (headEnd == std::string::npos)
                continue;
            const std::size_t lengthAt = c.in.find("Content-Length: ");
            const std::size_t length = lengthAt < headEnd ? std::stoul(c.in.substr(lengthAt + 16)) : 0;
            if (c.in.size() < headEnd + 4 + length)
                continue;
            const auto now = std::chrono::steady_clock::now();
            if (c.in.compare(0, 12, "HTTP/1.1 200") != 0)
                ++result.failures;
            result.latenciesMs.push_back(std::chrono::duration<double, std::milli>(now - c.sentAt).count());
            if (now < end) {
                send(c);
            } else {
                ::close(c.fd);
                c.fd = -1;
                --open;
            }
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (Conn& c : conns)
        if (c.fd >= 0)
            ::close(c.fd);
    return result;
}

// Runs the load on its own thread while this thread's event loop serves it.
LoadResult runLoad(quint16 port, const std::string& request, int clients, int durationMs)
{
    LoadResult result;
    QEventLoop loop;
    std::thread client([&] {
        result = driveLoad(port, request, clients, durationMs);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return result;
}

// ---- database ----

void seed(AppDatabase& db)
{
    std::vector<VouchersCompanion> rows;
    rows.reserve(kCards);
    for (int i = 0; i < kCards; ++i) {
        const bool pool = i < kPoolCards;
        const QString profile = pool ? QStringLiteral("Online-95") : QStringLiteral("Shop-%1").arg(i % 20);
        VouchersCompanion row = VouchersCompanion::insert(QStringLiteral("B%1").arg(i / 1000), QString::number(100'000'000 + i),
                                                          QStringLiteral("pbkdf2$10000$x$y"), profile);
        row.status = std::int64_t(pool ? 0 : i % 3);
        row.assignedShopId = std::optional<QString>(pool ? QStringLiteral("SYS_ONLINE_HUB") : QStringLiteral("S%1").arg(i % 50));
        rows.push_back(std::move(row));
    }
    QCoro::waitFor(db.transaction([rows = std::move(rows)](DbSession& s) { s.insertAll(rows); }));
    SystemDatabase system(db);
    for (int i = 0; i < 20; ++i) {
        OnlinePackageConfigsCompanion p = OnlinePackageConfigsCompanion::insert(QStringLiteral("tpl-%1").arg(i),
                                                                                QStringLiteral("Shop-%1").arg(i));
        p.posPrice = 100.0 + i;
        p.onlinePrice = 200.0 + i;
        p.isOnlineEnabled = i % 4 != 0;
        QCoro::waitFor(system.upsertOnlinePackageConfig(p));
    }
    OnlinePackageConfigsCompanion online = OnlinePackageConfigsCompanion::insert(QStringLiteral("tpl-online"), QStringLiteral("Online-95"));
    online.posPrice = 100.0;
    online.onlinePrice = 95.0;
    QCoro::waitFor(system.upsertOnlinePackageConfig(online));
}

QString paymentText(const QString& ref)
{
    return QStringLiteral("تم استلام مبلغ 95 ر.ي من 771234567 رقم الحوالة ") + ref;
}

struct FulfilRun {
    double perSecond = 0;
    std::vector<double> latenciesMs;
    int sold = 0;
};

// `clients` coroutines at a time, `total` payments in all, each awaiting `pay(ref)`.
template <typename Pay>
FulfilRun runPayments(int clients, int total, const QString& prefix, Pay pay)
{
    FulfilRun run;
    auto next = std::make_shared<int>(0);
    auto worker = [&run, next, total, prefix, pay]() -> QCoro::Task<void> {
        while (*next < total) {
            const QString ref = prefix + QString::number((*next)++);
            QElapsedTimer t;
            t.start();
            if (co_await pay(ref))
                ++run.sold;
            run.latenciesMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    };
    QElapsedTimer elapsed;
    elapsed.start();
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        std::vector<QCoro::Task<void>> tasks;
        for (int i = 0; i < clients; ++i)
            tasks.push_back(worker());
        for (auto& t : tasks)
            co_await std::move(t);
    }());
    run.perSecond = double(total) / (double(elapsed.nsecsElapsed()) / 1e9);
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::atomic<long> debugLines{0};
    setDebugSink([&debugLines](const QString&) { ++debugLines; });
    BenchClock benchClock;
    setClock(&benchClock);

    QTemporaryDir root;
    auto db = std::make_shared<AppDatabase>(root.path());
    QElapsedTimer seeding;
    seeding.start();
    seed(*db);
    std::printf("cards=%d pool=%d seed_ms=%s\n", kCards, kPoolCards, qPrintable(figure(double(seeding.nsecsElapsed()) / 1e6)));
    std::fflush(stdout);

    double stallMax = 0;
    double stallCpuMax = 0;
    {
        // The machine's own share: the same timer while nothing else runs here.
        StallMeter idle;
        idle.start();
        QEventLoop wait;
        QTimer::singleShot(kHttpRunMs, &wait, &QEventLoop::quit);
        wait.exec();
        const double idleMs = idle.stopMs();
        std::printf("baseline idle_stall_ms=%s idle_stall_cpu_ms=%s\n", qPrintable(figure(idleMs)), qPrintable(figure(idle.longestCpuMs())));
    }
    VendingApiDaemon daemon(db, QHostAddress(QHostAddress::LocalHost), 0);
    QCoro::waitFor(daemon.start());
    const quint16 port = daemon.port();

    const std::string optionsRequest = "OPTIONS /api/v1/packages HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://shop.example\r\n\r\n";
    const std::string getRequest = "GET /api/v1/packages HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Per client count: OPTIONS and the cached list alternated three times (medians, so that a
    // burst of the machine's own load hits both alike), then the uncached list once.
    struct Measured {
        std::vector<double> rps;
        std::vector<double> latencies;
        int failures = 0;
        double stallMs = 0;
        double stallCpuMs = 0;
    };
    auto measure = [&](Measured& m, const std::string& request, int clients) {
        runLoad(port, request, clients, 200);  // warm-up (and the cache filled)
        StallMeter runStall;
        runStall.start();
        const LoadResult r = runLoad(port, request, clients, kHttpRunMs);
        m.stallMs = std::max(m.stallMs, runStall.stopMs());
        m.stallCpuMs = std::max(m.stallCpuMs, runStall.longestCpuMs());
        m.rps.push_back(double(r.latenciesMs.size()) / r.seconds);
        m.latencies.insert(m.latencies.end(), r.latenciesMs.begin(), r.latenciesMs.end());
        m.failures += r.failures;
    };
    auto print = [&](const char* route, int clients, const Measured& m) {
        stallMax = std::max(stallMax, m.stallMs);
        stallCpuMax = std::max(stallCpuMax, m.stallCpuMs);
        std::printf("route=%s clients=%d rps=%s p50_ms=%s p99_ms=%s failures=%d stall_ms=%s stall_cpu_ms=%s\n", route, clients,
                    qPrintable(figure(median(m.rps))), qPrintable(figure(percentile(m.latencies, 0.5))),
                    qPrintable(figure(percentile(m.latencies, 0.99))), m.failures, qPrintable(figure(m.stallMs)),
                    qPrintable(figure(m.stallCpuMs)));
        std::fflush(stdout);
    };
    for (int clients : {1, 8, 32}) {
        Measured options, hit, miss;
        for (int round = 0; round < kRounds; ++round) {
            benchClock.setMissEveryRead(false);
            measure(options, optionsRequest, clients);
            measure(hit, getRequest, clients);
        }
        benchClock.setMissEveryRead(true);
        measure(miss, getRequest, clients);
        benchClock.setMissEveryRead(false);
        print("options", clients, options);
        print("packages_hit", clients, hit);
        print("packages_miss", clients, miss);
        std::printf("hit_vs_options clients=%d ratio=%s\n", clients,
                    qPrintable(DartFormat::toStringAsFixed(median(hit.rps) / median(options.rps), 3)));
    }
    benchClock.setMissEveryRead(false);

    OnlineFulfillmentEngine engine(db);
    SystemDatabase system(*db);
    int sold = 0;
    int batch = 0;
    for (int clients : {1, 8, 32}) {
        std::vector<double> fulfilRates, bareRates, latencies;
        StallMeter runStall;
        runStall.start();
        for (int round = 0; round < kFulfilRounds; ++round) {
            const FulfilRun bare = runPayments(clients, kSalesPerRun, QStringLiteral("BARE%1-").arg(++batch),
                                               [&system](QString ref) -> QCoro::Task<bool> {
                                                   const QString text = paymentText(ref);
                                                   if (co_await system.isWalletReferenceExists(ref))
                                                       co_return false;
                                                   const OnlineSaleResult sale = co_await system.executeOnlineSaleTransaction(
                                                       95.0, QStringLiteral("771234567"), text, QStringLiteral("Jaib"), ref);
                                                   co_return sale.isSold();
                                               });
            const FulfilRun fulfil = runPayments(clients, kSalesPerRun, QStringLiteral("FUL%1-").arg(++batch),
                                                 [&engine](QString ref) -> QCoro::Task<bool> {
                                                     const OnlineFulfillmentResult r = co_await engine.processIncomingPaymentSms(
                                                         paymentText(ref), QStringLiteral("JAIB-WALLET"));
                                                     co_return r.status == FulfillmentStatus::success;
                                                 });
            bareRates.push_back(bare.perSecond);
            fulfilRates.push_back(fulfil.perSecond);
            latencies.insert(latencies.end(), fulfil.latenciesMs.begin(), fulfil.latenciesMs.end());
            sold += fulfil.sold;
        }
        const double runStallMs = runStall.stopMs();
        stallMax = std::max(stallMax, runStallMs);
        stallCpuMax = std::max(stallCpuMax, runStall.longestCpuMs());
        const std::int64_t duplicates = QCoro::waitFor(db->run([](DbSession& s) {
            return s.selectValue(QStringLiteral("SELECT count(*) FROM (SELECT voucher_id FROM online_vending_sales "
                                                "GROUP BY voucher_id HAVING count(*) > 1)"))
                .toInt();
        }));
        const double fulfilRate = median(fulfilRates);
        const double bareRate = median(bareRates);
        std::printf("fulfil clients=%d sales_per_s=%s p50_ms=%s p99_ms=%s bare_per_s=%s ratio=%s sold=%d duplicates=%lld stall_ms=%s stall_cpu_ms=%s\n", clients,
                    qPrintable(figure(fulfilRate)), qPrintable(figure(percentile(latencies, 0.5))),
                    qPrintable(figure(percentile(latencies, 0.99))), qPrintable(figure(bareRate)),
                    qPrintable(DartFormat::toStringAsFixed(fulfilRate / bareRate, 3)), sold,
                    static_cast<long long>(duplicates), qPrintable(figure(runStallMs)),
                    qPrintable(figure(runStall.longestCpuMs())));
        std::fflush(stdout);
    }
    std::printf("stall_max_ms=%s stall_cpu_max_ms=%s debug_lines=%ld\n", qPrintable(figure(stallMax)),
                qPrintable(figure(stallCpuMax)), debugLines.load());
    setClock(nullptr);
    return 0;
}
