// One state cycle of the router session against the REST peer on loopback: the active-session
// read, the parse (on a worker from 100 sessions), the session list with speeds, the topology
// reads and the fleet model feed. Each size runs one connect, waits until the state loop rests in
// its wait for the next cycle (never in a pause within one) and then wakes it for each measured
// cycle.
//
// cycle_ms: from the wake to the published session list (median); whole_cycle_ms: from the wake
// to the loop's wait for the next cycle, the 250 ms pause before each topology read included
// (median); parse_ms: the parse of the same rows alone, timed as its own call (median, the
// baseline); stall_max_ms: the longest stall of the UI thread's event loop over whole cycles;
// stall_cpu_ms: the UI thread's own CPU time within its longest gap, at most;
// idle_thread_stall_ms: the same meter on an idle thread in the same moments (the machine's share
// of a stall).
//
// Prints: sessions=<n> cycle_ms=<t> whole_cycle_ms=<t> parse_ms=<t> stall_max_ms=<t>
//         stall_cpu_ms=<t> idle_thread_stall_ms=<t>

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/isolates/analytics_parser_isolate.h"
#include "core/services/mikrotik_api_service.h"
#include "support/routeros/rest_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

using namespace kiv;
using kiv::bench::fixed;
using kiv::bench::median;
using kiv::bench::ms;

namespace {

constexpr int kCycles = 7;

RouterRows activeRows(int n)
{
    RouterRows rows;
    rows.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "AA:BB:CC:%02X:%02X:%02X", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
        rows.push_back(RouterRow{{".id", "*" + std::to_string(i + 1)},
                                 {"server", "hs" + std::to_string(i % 20)},
                                 {"user", "card" + std::to_string(i)},
                                 {"address", "10.5." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1)},
                                 {"mac-address", mac},
                                 {"login-time", "2024-06-10 08:00:00"},
                                 {"uptime", "1h2m3s"},
                                 {"bytes-in", std::to_string(1000 + i)},
                                 {"bytes-out", std::to_string(500'000 + i * 3)},
                                 {"nas-port-id", "wlan" + std::to_string(i % 20 + 1)}});
    }
    return rows;
}

void run(int sessions)
{
    test::RouterOsRestPeer peer;
    peer.model().setLogin(QStringLiteral("admin"), QStringLiteral("pw"));
    const RouterRows rows = activeRows(sessions);
    peer.model().replaceRows("ip/hotspot/active", rows);

    MikroTikApiService service;
    service.setPortMap({{443, peer.tlsPort()}});
    int published = 0;
    QObject::connect(&service, &MikroTikApiService::sessionsUpdated, [&] { ++published; });
    MikroTikConfig config;
    config.host = QStringLiteral("127.0.0.1");
    config.username = QStringLiteral("admin");
    config.password = QStringLiteral("pw");
    if (!bench::await(service.connectRouter(config))) {
        std::printf("sessions=%d error=connect\n", sessions);
        return;
    }
    bench::waitUntil([&] { return published >= 1 && service.stateCyclesDone() >= 1; });

    std::vector<double> cycles, wholeCycles, parses;
    double stallMax = 0, stallCpu = 0, idleStall = 0;
    bench::StallMeter meter;
    bench::IdleThreadStallMeter idle;
    for (int c = 0; c < kCycles; ++c) {
        const int before = published;
        const int cyclesBefore = service.stateCyclesDone();
        meter.start();
        idle.start();
        QElapsedTimer t;
        t.start();
        service.resumeMonitoring();  // wakes the state loop for a cycle now
        bench::waitUntil([&] { return published > before; });
        cycles.push_back(ms(t));
        bench::waitUntil([&] { return service.stateCyclesDone() > cyclesBefore; });
        wholeCycles.push_back(ms(t));
        stallMax = std::max(stallMax, meter.stopMs());
        stallCpu = std::max(stallCpu, meter.longestCpuMs());
        idleStall = std::max(idleStall, idle.stopMs());

        QElapsedTimer p;
        p.start();
        bench::await(AnalyticsParserIsolate::parseSessions(rows));
        parses.push_back(ms(p));
    }
    service.dispose();
    std::printf("sessions=%d cycle_ms=%s whole_cycle_ms=%s parse_ms=%s stall_max_ms=%s stall_cpu_ms=%s "
                "idle_thread_stall_ms=%s\n",
                sessions, qPrintable(fixed(median(cycles))), qPrintable(fixed(median(wholeCycles))),
                qPrintable(fixed(median(parses))), qPrintable(fixed(stallMax)), qPrintable(fixed(stallCpu)),
                qPrintable(fixed(idleStall)));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    bench::BenchHome home;
    QCoreApplication app(argc, argv);
    bench::BenchHome::useMemorySecrets();
    for (int sessions : {100, 1000, 5000})
        run(sessions);
    return 0;
}
