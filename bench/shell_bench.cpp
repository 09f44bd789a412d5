// The root view's pages: the first show of each page (build, lay out, paint) against a language
// switch while it is on top (every open page re-reads its texts, the application font changes,
// the window is laid out and painted again). A switch should cost at most the first show.
// Prints, per page, medians over the runs, wall and thread CPU time:
//   page=<name> show_ms=<t> switch_ms=<t> show_cpu_ms=<t> switch_cpu_ms=<t> ratio=<switch/show> runs=<n>
// and, as the baseline of the same run, what saving the language would add to a switch if it
// were written on the UI thread: one synchronous write of the preference file (it waits for the
// disk). The switch hands that write to a worker.
//   baseline=preference_write wall_ms=<t> cpu_ms=<t> runs=<n>

#include "bench_figures.h"
#include "bench_home.h"

#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/routing/app_routes.h"
#include "core/security/rbac_session.h"
#include "core/config/preferences.h"
#include "core/utils/json_fields.h"
#include "features/accounts/data/rbac_provider.h"
#include "providers/app_services.h"
#include "providers/provider_tree.h"
#include "screens/my_app.h"
#include "widgets/navigator.h"
#include "widgets/premium_responsive_table.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QTextStream>

#include <time.h>

using namespace kiv;
using namespace kiv::bench;

namespace {

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Cost {
    double wallMs;
    double cpuMs;
};

template <typename F>
Cost measure(QWidget& window, F&& step)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 cpu = threadCpuNs();
    step();
    QCoreApplication::processEvents();
    window.repaint();
    return {ms(timer), double(threadCpuNs() - cpu) / 1e6};
}

QWidget* bigTable(LocaleProvider& locale)
{
    auto* table = new PremiumResponsiveTable(locale);
    table->setTitle(QStringLiteral("Shops"));
    table->setColumns({QStringLiteral("Shop"), QStringLiteral("Location"), QStringLiteral("Sales"), QStringLiteral("Collected")});
    std::vector<PremiumTableRow> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back({QStringLiteral("s%1").arg(i),
                        {QStringLiteral("Shop %1").arg(i), QStringLiteral("Zone %1").arg(i % 17), i * 125, i * 100}});
    table->setRows(std::move(rows));
    return table;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::BenchHome home;
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;

    bench::BenchHome::useMemorySecrets();
    registerDependencies(getIt());
    SystemUser owner;
    owner.id = QStringLiteral("owner_1");
    owner.displayName = QStringLiteral("Owner");
    owner.role = SystemRole::owner();
    Preferences::instance().setString(RbacProvider::kUsersKey, JsonFields::writeList(std::vector<SystemUser>{owner}));
    Toast::setTimersEnabled(false);

    MyApp app(processAppServices());
    app.resize(1280, 720);
    app.show();
    LocaleProvider& locale = app.tree().read<LocaleProvider>();
    Navigator& nav = app.navigator();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents();
    RbacSession::setActiveUser(owner);

    struct Page {
        QString name;
        std::function<void()> open;
    };
    const std::vector<Page> pages = {
        {QStringLiteral("home"), [&] { nav.pushNamedAndRemoveAll(routes::home); }},
        {QStringLiteral("access_denied"), [&] { nav.pushNamed(routes::accessDenied); }},
        {QStringLiteral("stand_in"), [&] { nav.pushNamed(routes::financialCenter); }},
        {QStringLiteral("premium_table_1000"), [&] { nav.push(bigTable(locale), QStringLiteral("table")); }},
    };

    QTextStream out(stdout);
    {
        std::vector<double> wall, cpu;
        for (int i = 0; i < runs; ++i) {
            const Cost write = measure(app, [&] {
                Preferences::instance().setString(QStringLiteral("shell_bench_baseline"), QString::number(i));
            });
            wall.push_back(write.wallMs);
            cpu.push_back(write.cpuMs);
        }
        out << "baseline=preference_write wall_ms=" << fixed(median(wall)) << " cpu_ms=" << fixed(median(cpu))
            << " runs=" << runs << Qt::endl;
    }
    for (const Page& page : pages) {
        std::vector<double> show, showCpu, switching, switchCpu;
        for (int i = 0; i < runs; ++i) {
            const Cost opened = measure(app, page.open);
            // Both ways: to Arabic and back.
            const Cost toArabic = measure(app, [&] { locale.setLocale(QStringLiteral("ar")); });
            const Cost toEnglish = measure(app, [&] { locale.setLocale(QStringLiteral("en")); });
            show.push_back(opened.wallMs);
            showCpu.push_back(opened.cpuMs);
            switching.push_back(std::max(toArabic.wallMs, toEnglish.wallMs));
            switchCpu.push_back(std::max(toArabic.cpuMs, toEnglish.cpuMs));
            if (page.name != QLatin1String("home"))
                nav.pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const double s = median(show), w = median(switching);
        out << "page=" << page.name << " show_ms=" << fixed(s) << " switch_ms=" << fixed(w)
            << " show_cpu_ms=" << fixed(median(showCpu)) << " switch_cpu_ms=" << fixed(median(switchCpu))
            << " ratio=" << DartFormat::toStringAsFixed(w / s, 2) << " runs=" << runs << Qt::endl;
    }
    return 0;
}
