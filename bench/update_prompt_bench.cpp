// The update dialog while it downloads a large package: how much longer the download takes
// through the dialog than through the update service alone, and how long the UI thread stalls.
//
//   bytes          the package (256 MiB), served by a loopback peer on its own thread
//   download_ms    "Update now" pressed in a shown dialog until the package is verified and handed over
//   baseline_ms    the update service's download of the same package alone, in the same run
//   ratio          download_ms / baseline_ms
//   stall_max_ms   the longest gap of a 1 ms timer on the UI thread during the dialog's download
//   idle_stall_ms  the same meter over an idle stretch afterwards
//   stall_cpu_ms   the UI thread's longest CPU time between two ticks during the dialog's download
// Prints: bytes= download_ms= baseline_ms= ratio= stall_max_ms= idle_stall_ms= stall_cpu_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/platform/file_revealer.h"
#include "core/update/app_update_source.h"
#include "core/update/update_dialog_state.h"
#include "support/cloud/cloud_service_peer.h"
#include "widgets/update_dialog.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QThread>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

class QuietRevealer : public FileRevealer {
public:
    QCoro::Task<void> reveal(QString) override { co_return; }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.6.0+6"));
    FileRevealer::setInstance(std::make_shared<QuietRevealer>());

    const qint64 size = 256LL * 1024 * 1024;
    QByteArray package(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        package[i] = char((i * 31 + i / 4096) % 251);
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());

    test::CloudServicePeer peer;
    peer.script("/dl/windows", {200, package, "application/octet-stream", false, "GET"});
    AppUpdateInfo offer;
    offer.version = QStringLiteral("3.7.0");
    offer.build = 7;
    offer.sizeBytes = size;
    offer.sha256 = sha256;
    offer.url = peer.baseUrl() + QStringLiteral("/dl/windows");
    offer.sourceLabel = QStringLiteral("Kiv Cloud");
    offer.installedVersion = QStringLiteral("3.6.0");
    offer.installedBuild = 6;
    offer.isDesktop = true;

    AppUpdateSettings settings;
    settings.documentsFolder = home.filePath(QStringLiteral("Documents"));
    settings.tempFolder = home.filePath(QStringLiteral("tmp"));
    const QString updates = settings.documentsFolder + QStringLiteral("/Kiv/Updates");

    // Baseline: the service alone.
    QElapsedTimer timer;
    {
        AppUpdateService service(settings);
        timer.start();
        const AppUpdateDownload got = await(service.download(offer));
        const double baseline = ms(timer);
        QDir(updates).removeRecursively();

        // Through the dialog.
        auto state = std::make_shared<UpdateDialogState>(offer, std::nullopt, std::make_shared<AppUpdateServiceSource>(settings),
                                                         [](std::int64_t) {});
        UpdateDialog dialog(state);
        dialog.show();
        waitUntil([] { return false; }, 200);
        StallMeter meter;
        meter.start();
        timer.restart();
        state->press(UpdateDialogState::Button::updateNow);
        if (!waitUntil([&] { return state->phase() != UpdatePhase::downloading; }, 600'000) ||
            state->phase() != UpdatePhase::installing) {
            std::fprintf(stderr, "the download through the dialog failed: %s\n", qPrintable(state->errorText()));
            return 1;
        }
        const double through = ms(timer);
        const double stall = meter.stopMs();
        const double stallCpu = meter.longestCpuMs();

        StallMeter idle;
        idle.start();
        waitUntil([] { return false; }, int(std::min(through, 3000.0)));
        const double idleStall = idle.stopMs();

        std::printf("bytes=%lld download_ms=%s baseline_ms=%s ratio=%s stall_max_ms=%s idle_stall_ms=%s stall_cpu_ms=%s\n",
                    static_cast<long long>(size), qPrintable(fixed(through)), qPrintable(fixed(baseline)),
                    qPrintable(fixed(through / baseline)), qPrintable(fixed(stall)), qPrintable(fixed(idleStall)),
                    qPrintable(fixed(stallCpu)));
        (void)got;
    }
    return 0;
}
