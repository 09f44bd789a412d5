// The logs screen over a full audit trail (1,000 entries), shown offscreen, while 200 more
// entries arrive at 20 a second and a search is typed, one key every 100 ms. Measures:
//   filter_ms      one pass of the filter over the trail with a search (median of 50)
//   insert_ms      one new entry until the screen has taken it in (median over the 200)
//   stall_max_ms   the longest stall of the UI thread's event loop while entries arrive and
//                  the search is typed
//   idle_stall_ms  the same meter over as long a stretch afterwards, with nothing to do
// Prints: entries= filter_ms= insert_ms= stall_max_ms= idle_stall_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "features/system_management/utils/audit_log_filter.h"
#include "features/system_management/models/audit_log_list_model.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/screens/logs_screen.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kFill = 1'000;
constexpr int kArrivals = 200;
constexpr int kArrivalMs = 50;
constexpr int kKeyMs = 100;

void record(RbacProvider& rbac, int n)
{
    static const std::array<SystemModule, 3> modules{SystemModule::network, SystemModule::auth, SystemModule::inventory};
    static const std::array<LogSeverity, 4> severities{LogSeverity::info, LogSeverity::success, LogSeverity::warning,
                                                       LogSeverity::critical};
    static const std::array<const char*, 4> actions{"SSH_COMMAND", "DELEGATE_CREATED", "CARD_UPDATED", "ROUTER_CREDENTIALS_SAVED"};
    rbac.logDelegatedAction(QString::fromLatin1(actions[std::size_t(n % 4)]), modules[std::size_t(n % 3)],
                            severities[std::size_t(n % 4)], QStringLiteral("detail line %1 of the bench").arg(n),
                            QStringLiteral("owner_1"), QStringLiteral("Owner"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    registerDependencies(getIt());

    LocaleProvider locale;
    RbacProvider rbac;
    Navigator nav;
    for (int i = 0; i < kFill; ++i)
        record(rbac, i);
    LogsScreen screen(locale, rbac, nav);
    screen.resize(1280, 720);
    screen.show();
    waitUntil([] { return false; }, 300);

    std::vector<double> filterTimes;
    AuditLogFilter search;
    search.search = QStringLiteral("delegate");
    const std::vector<AuditLogEntry> trail = rbac.auditTrail();
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        const std::size_t kept = filterAuditTrail(trail, search).size();
        filterTimes.push_back(ms(t));
        if (kept == 0)
            return 1;  // the search must find something
    }

    auto* field = screen.findChild<QLineEdit*>(QStringLiteral("logs_search"));
    const QString typed = QStringLiteral("delegate_created");
    std::vector<double> insertTimes;
    int arrived = 0;
    int keys = 0;
    QTimer arrivals;
    arrivals.setInterval(kArrivalMs);
    QObject::connect(&arrivals, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        record(rbac, kFill + arrived);
        insertTimes.push_back(ms(t));
        if (++arrived == kArrivals)
            arrivals.stop();
    });
    QTimer typing;
    typing.setInterval(kKeyMs);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        // Types the word, then clears it and types it again.
        if (keys % (typed.size() + 1) == typed.size())
            field->clear();
        else
            QTest::keyClick(field, typed.at(keys % (typed.size() + 1)).toLatin1());
        ++keys;
    });
    StallMeter meter;
    QElapsedTimer span;
    span.start();
    meter.start();
    arrivals.start();
    typing.start();
    waitUntil([&] { return arrived == kArrivals; }, 60'000);
    typing.stop();
    const double stall = meter.stopMs();
    const double spanMs = ms(span);

    StallMeter idle;
    idle.start();
    waitUntil([] { return false; }, int(spanMs));
    const double idleStall = idle.stopMs();

    std::printf("entries=%d filter_ms=%s insert_ms=%s stall_max_ms=%s idle_stall_ms=%s\n",
                int(rbac.auditTrail().size()), qPrintable(fixed(median(filterTimes))), qPrintable(fixed(median(insertTimes))),
                qPrintable(fixed(stall)), qPrintable(fixed(idleStall)));
    return 0;
}
