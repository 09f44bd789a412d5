// One state cycle of the access-point fleet on the UI thread: the six update operations with
// router rows (hotspot servers, interfaces, ARP, wireless registrations, User Manager mapping,
// live sessions, with usage accounting against a real database), then getStats. 100 access
// points with 1,000 and 3,000 sessions, in session mode (no wireless data) and wireless mode (one
// registration row per session). The fake clock moves 15 s per cycle, as the state loop does at
// its fastest, so a snapshot tick and a seeding fall inside the runs; the database writes that a
// cycle starts are finished, untimed, before the next one.
//
// Baseline: a plain pass over the same sessions summing their bytes per nas-port-id in a hash.
//
// Prints: aps=<n> sessions=<n> mode=<session|wireless> cycle_ms=<median> getstats_ms=<median>
//         baseline_ms=<median> ratio=<cycle/baseline> cycle_max_ms=<max>

#include "bench_figures.h"

#include "core/data/local/app_database.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kiv;
using kiv::bench::fixed;
using kiv::bench::median;
using kiv::bench::ms;

namespace {

constexpr int kAccessPoints = 100;
constexpr int kCycles = 41;

std::string mac(int kind, int n)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X:00:00:%02X:%02X:%02X", kind, (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
    return text;
}

struct Network {
    RouterRows servers;
    RouterRows interfaces;
    RouterRows arp;
    RouterRows registrations;
    QHash<QString, QString> umMacs;
    QHash<QString, QString> umUsers;
    std::vector<ActiveSession> sessions;
};

Network buildNetwork(int sessions, bool wireless, const QDateTime& now)
{
    Network n;
    for (int ap = 0; ap < kAccessPoints; ++ap) {
        const std::string iface = (wireless ? "wlan" : "ether") + std::to_string(ap + 1);
        n.servers.push_back({{"name", "hs-ap" + std::to_string(ap + 1)}, {"interface", iface}});
        n.interfaces.push_back({{"name", iface},
                                {"type", wireless ? "wlan" : "ether"},
                                {"mac-address", mac(0x4C, ap)},
                                {"last-link-up-time", "2025-01-02 08:00:00"}});
        n.arp.push_back({{"interface", iface}, {"address", "10.1." + std::to_string(ap) + ".1"},
                         {"mac-address", mac(0x10, ap)}});
        n.arp.push_back({{"interface", iface}, {"address", "10.1." + std::to_string(ap) + ".20"},
                         {"mac-address", mac(0x20, ap)}});
    }
    n.interfaces.push_back({{"name", "bridge1"}, {"type", "bridge"}});
    for (int i = 0; i < sessions; ++i) {
        const int ap = i % kAccessPoints;
        const std::string clientMac = mac(0xC0, i);
        ActiveSession s;
        s.id = QStringLiteral("*%1").arg(i + 1, 0, 16);
        s.username = QStringLiteral("user%1").arg(i);
        s.ipAddress = QStringLiteral("10.5.%1.%2").arg(i / 250).arg(i % 250);
        s.macAddress = QString::fromStdString(clientMac);
        s.loginTime = now.addSecs(-600 - (i % 40) * 900);
        s.uptime = std::chrono::seconds(600);
        s.bytesIn = 1'000'000LL * (i + 1);
        s.bytesOut = 100'000LL * (i + 1);
        s.profile = QStringLiteral("T1-daily");
        s.server = QStringLiteral("hs-ap%1").arg(ap + 1);
        s.nasPortId = QStringLiteral("%1%2").arg(wireless ? QStringLiteral("wlan") : QStringLiteral("ether")).arg(ap + 1);
        n.sessions.push_back(std::move(s));
        if (wireless)
            n.registrations.push_back({{"mac-address", clientMac},
                                       {"interface", "wlan" + std::to_string(ap + 1)},
                                       {"signal-to-noise", "38"},
                                       {"signal", "-57"},
                                       {"tx-ccq", "87"},
                                       {"bytes", std::to_string(5'000'000LL * i) + "," + std::to_string(700'000LL * i)}});
    }
    // A few clients known to User Manager by MAC and by name, as the poll hands them over.
    for (int i = 0; i < sessions; i += 10) {
        n.umMacs.insert(QString::fromStdString(mac(0xC0, i)), QString::fromStdString(mac(0x20, i % kAccessPoints)));
        n.umUsers.insert(QStringLiteral("user%1").arg(i + 1), QStringLiteral("hs-ap%1").arg(i % kAccessPoints + 1));
    }
    return n;
}

void run(int sessions, bool wireless)
{
    FakeClock clock(QDateTime(QDate(2025, 6, 10), QTime(10, 0)).toMSecsSinceEpoch());
    setClock(&clock);
    QTemporaryDir folder;
    AppDatabase db(folder.path());
    ModemFleetService::resetForTests();
    ModemFleetService& fleet = ModemFleetService::instance();
    fleet.init(db);
    const auto drain = [&fleet] {
        while (fleet.pendingJobs() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    drain();

    Network network = buildNetwork(sessions, wireless, clock.now());
    std::vector<double> cycles, stats, baselines;
    std::size_t rows = 0;
    for (int c = 0; c < kCycles; ++c) {
        clock.advanceMs(15'000);
        for (ActiveSession& s : network.sessions) {
            s.bytesIn += 250'000;
            s.bytesOut += 25'000;
        }
        std::vector<ActiveSession> copy = network.sessions;  // the state loop hands over a new list

        QElapsedTimer timer;
        timer.start();
        fleet.updateKnownHotspotServers(network.servers);
        fleet.updateInterfaceDetails(network.interfaces);
        fleet.updateArpTable(network.arp);
        fleet.updateRealWirelessClients(network.registrations);
        fleet.updateUserToApMapping(network.umMacs, network.umUsers);
        fleet.updateRealSessions(std::move(copy));
        QElapsedTimer statsTimer;
        statsTimer.start();
        rows = fleet.getStats().size();
        stats.push_back(ms(statsTimer));
        cycles.push_back(ms(timer));

        timer.restart();
        QHash<QString, std::int64_t> bytesByPort;
        for (const ActiveSession& s : network.sessions)
            bytesByPort[s.nasPortId.value_or(QString())] += s.bytesIn + s.bytesOut;
        baselines.push_back(ms(timer));
        if (bytesByPort.size() != kAccessPoints)
            std::fprintf(stderr, "baseline saw %lld ports\n", static_cast<long long>(bytesByPort.size()));
        drain();
    }
    if (rows < kAccessPoints)
        std::fprintf(stderr, "getStats gave %zu rows\n", rows);
    const double cycle = median(cycles);
    const double baseline = median(baselines);
    std::printf("aps=%d sessions=%d mode=%s cycle_ms=%s getstats_ms=%s baseline_ms=%s ratio=%s cycle_max_ms=%s\n",
                kAccessPoints, sessions, wireless ? "wireless" : "session", qPrintable(fixed(cycle)),
                qPrintable(fixed(median(stats))), qPrintable(fixed(baseline)), qPrintable(fixed(cycle / baseline)),
                qPrintable(fixed(*std::max_element(cycles.begin(), cycles.end()))));
    std::fflush(stdout);
    ModemFleetService::resetForTests();
    setClock(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (bool wireless : {false, true})
        for (int sessions : {1000, 3000})
            run(sessions, wireless);
    return 0;
}
