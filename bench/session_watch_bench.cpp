// The router configuration holder's work for one state cycle's session list handed to the quota
// watchdog: 5,000 live sessions over 200,000 stored cards, from the list's arrival to the
// watchdog's pass being started (the cards seen marked activated, the card look-ups, each
// session's template and limits, the access-point figures of the fleet model, fed with the same
// list). No router is connected, so the watchdog's pass itself stops at once.
//
// eval_ms: the holder's work for one list (median of the runs after the first); first_eval_ms:
// the first list, which also activates every card seen; db_ms: the card look-ups alone, as one
// call (median, the baseline); activate_ms: the activation of the cards seen alone, once they are
// all activated (median); stall_max_ms: the longest stall of the UI thread's event loop over
// all runs; stall_cpu_ms: the UI thread's own CPU time within its longest gap, at most;
// idle_thread_stall_ms: the same meter on an idle thread in the same moments (the machine's share).
//
// Prints: sessions=<n> eval_ms=<t> db_ms=<t> stall_max_ms=<t> first_eval_ms=<t> activate_ms=<t>
//         stall_cpu_ms=<t> idle_thread_stall_ms=<t>

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/models/active_session.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/mikrotik_api_service.h"
#include "features/cards/data/voucher_provider.h"
#include "providers/router_config_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kCards = 200'000;
constexpr int kSessions = 5'000;
constexpr int kRuns = 7;
const QStringList kProfiles = {QStringLiteral("Bronze"), QStringLiteral("Silver"), QStringLiteral("Gold"),
                               QStringLiteral("Platinum")};

CardTemplate benchTemplate(int i)
{
    CardTemplate t;
    t.id = QStringLiteral("bench-%1").arg(i);
    t.cardName = kProfiles.at(i);
    t.dataLimit = 5 * (i + 1);
    t.dataUnit = QStringLiteral("GB");
    t.totalValidity = 30;
    t.validityUnit = QStringLiteral("Days");
    t.activePeriod = 3;
    t.activePeriodUnit = QStringLiteral("days");
    return t;
}

QString cardName(int i) { return QString::number(10'000'000 + i); }

void fill(AppDatabase& db)
{
    std::vector<VouchersCompanion> rows;
    rows.reserve(std::size_t(kCards));
    for (int i = 0; i < kCards; ++i) {
        VouchersCompanion row = VouchersCompanion::insert(QStringLiteral("B_%1").arg(i / 1000), cardName(i),
                                                          QStringLiteral("pbkdf2$h"), kProfiles.at(i % kProfiles.size()));
        row.sequenceNumber = std::int64_t(i % 1000 + 1);
        row.status = 1;
        rows.push_back(std::move(row));
    }
    await(VouchersDatabase(db).insertVoucherBatch(std::move(rows), QStringLiteral("system"), QStringLiteral("fill")));
}

// Live sessions of every 40th card, under their profile, well inside their limits.
std::vector<ActiveSession> sessions()
{
    std::vector<ActiveSession> list;
    list.reserve(kSessions);
    const QDateTime login = QDateTime::currentDateTime().addSecs(-3600);
    for (int s = 0; s < kSessions; ++s) {
        const int i = s * (kCards / kSessions);
        ActiveSession a;
        a.id = QStringLiteral("*%1").arg(s + 1, 0, 16).toUpper();
        a.username = cardName(i);
        a.ipAddress = QStringLiteral("10.5.%1.%2").arg(s / 250).arg(s % 250 + 1);
        a.macAddress = QStringLiteral("AA:BB:CC:%1:%2:%3")
                           .arg((s >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                           .arg((s >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                           .arg(s & 0xFF, 2, 16, QLatin1Char('0'))
                           .toUpper();
        a.loginTime = login;
        a.uptime = std::chrono::seconds(3600);
        a.bytesIn = 50'000'000 + s;
        a.bytesOut = 2'000'000;
        a.profile = kProfiles.at(i % kProfiles.size());
        a.server = QStringLiteral("hs%1").arg(s % 20);
        list.push_back(std::move(a));
    }
    return list;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::BenchHome home;
    QCoreApplication app(argc, argv);
    bench::BenchHome::useMemorySecrets();

    auto db = std::make_shared<AppDatabase>(home.path());
    auto repository = std::make_shared<LocalDataRepository>(db);
    getIt().registerSingleton<LocalDataRepository>(repository);
    fill(*db);
    VoucherProvider vouchers(repository);
    bench::waitUntil([&] { return vouchers.startupFinished(); }, 120'000);
    for (int i = 0; i < kProfiles.size(); ++i)
        vouchers.addCardTemplate(benchTemplate(i));

    RouterConfigProvider provider;
    const std::vector<ActiveSession> list = sessions();
    // The state loop feeds the fleet model before it publishes the list; the holder reads its
    // access-point figures on every list.
    ModemFleetService::instance().updateRealSessions(list);
    QStringList names;
    for (const ActiveSession& s : list)
        names << s.username;

    std::vector<double> evals, lookups, activations;
    double firstEval = 0, stallMax = 0, stallCpu = 0, idleStall = 0;
    StallMeter meter;
    IdleThreadStallMeter idle;
    for (int run = 0; run < kRuns; ++run) {
        const int before = provider.watchdogEvaluations();
        meter.start();
        idle.start();
        QElapsedTimer t;
        t.start();
        emit provider.apiService()->sessionsUpdated(list);
        if (!bench::waitUntil([&] { return provider.watchdogEvaluations() > before; }, 120'000)) {
            std::printf("sessions=%d error=timeout\n", kSessions);
            return 1;
        }
        const double elapsed = ms(t);
        stallMax = std::max(stallMax, meter.stopMs());
        stallCpu = std::max(stallCpu, meter.longestCpuMs());
        idleStall = std::max(idleStall, idle.stopMs());
        if (run == 0)
            firstEval = elapsed;
        else
            evals.push_back(elapsed);

        QElapsedTimer a;
        a.start();
        await(vouchers.markSessionsActivated(names));
        activations.push_back(ms(a));

        QElapsedTimer l;
        l.start();
        const std::vector<VoucherRecord> found = await(repository->getVouchersByUsernames(names));
        lookups.push_back(ms(l));
        if (int(found.size()) != kSessions) {
            std::printf("sessions=%d error=found_%zu\n", kSessions, found.size());
            return 1;
        }
    }
    provider.dispose();
    std::printf("sessions=%d eval_ms=%s db_ms=%s stall_max_ms=%s first_eval_ms=%s activate_ms=%s stall_cpu_ms=%s "
                "idle_thread_stall_ms=%s\n",
                kSessions, qPrintable(fixed(median(evals))), qPrintable(fixed(median(lookups))),
                qPrintable(fixed(stallMax)), qPrintable(fixed(firstEval)), qPrintable(fixed(median(activations))),
                qPrintable(fixed(stallCpu)), qPrintable(fixed(idleStall)));
    return 0;
}
