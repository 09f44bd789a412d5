// Database archives of a database of 200,000 cards: making an archive (VACUUM INTO, then the ZIP
// in a worker) and restoring from one (inflate, check, swap), against a plain copy of the file
// and zlib level 6 over its bytes in memory, measured in the same run; and the longest stall of
// the UI thread while either runs.
//
// Prints: cards db_bytes copy_ms deflate_ms inflate_ms archive_ms archive_bytes archive_ratio
//         restore_ms restore_ratio ui_stall_max_ms   (one key=value line each, medians of runs)
//         ui_stall_idle_ms: the same measure with the UI thread idle, for a loaded machine
//         ui_stall_cpu_ms: the UI thread's own CPU time between two ticks, at most, during the runs
//         idle_thread_stall_ms, idle_thread_stall_cpu_ms: the same meter on an idle thread during
//         the runs (the machine's share of a stall)

#include "bench_cards.h"
#include "bench_figures.h"
#include "stall_meter.h"
#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/utils/dart_format.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/backup_engine.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kCards = 200'000;
constexpr int kRuns = 3;

// The longest stalls seen so far: the UI thread's own CPU time in its longest gap, and the same
// meter on an idle thread in the same moments (the machine's share on a loaded machine).
double g_uiStallCpu = 0;
double g_idleThreadStall = 0;
double g_idleThreadStallCpu = 0;

// Runs `work` on the event loop and answers its time and the longest gap between two ticks of a
// 1 ms timer on the UI thread meanwhile.
std::pair<double, double> timedOnUi(const std::function<QCoro::Task<void>()>& work)
{
    StallMeter stall;
    IdleThreadStallMeter idle;
    QElapsedTimer timer;
    timer.start();
    stall.start();
    idle.start();
    await(work());
    const double elapsed = ms(timer);
    const double gap = stall.stopMs();
    g_uiStallCpu = std::max(g_uiStallCpu, stall.longestCpuMs());
    g_idleThreadStall = std::max(g_idleThreadStall, idle.stopMs());
    g_idleThreadStallCpu = std::max(g_idleThreadStallCpu, idle.longestCpuMs());
    return {elapsed, gap};
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString liveFolder = temporary.filePath(QStringLiteral("live"));
    const QString archiveFolder = temporary.filePath(QStringLiteral("Archives"));
    const QString dbFile = QDir(liveFolder).filePath(AppDatabase::fileName());

    auto db = std::make_shared<AppDatabase>(liveFolder);
    await(VouchersDatabase(*db).insertVoucherBatch(benchCards(kCards), QStringLiteral("system"), QStringLiteral("bench")));
    await(db->run([](DbSession& s) { s.customSelect(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); }));
    const qint64 dbBytes = QFileInfo(dbFile).size();
    std::printf("cards=%d\ndb_bytes=%lld\n", kCards, qint64(dbBytes));

    // Baselines: a plain copy of the file, and zlib level 6 over its bytes in memory.
    std::vector<double> copies, deflates, inflates;
    const QByteArray bytes = readAll(dbFile);
    QByteArray deflated;
    for (int i = 0; i < kRuns; ++i) {
        const QString copyPath = temporary.filePath(QStringLiteral("copy.sqlite"));
        QFile::remove(copyPath);
        QElapsedTimer timer;
        timer.start();
        {
            QFile in(dbFile), out(copyPath);
            in.open(QIODevice::ReadOnly);
            out.open(QIODevice::WriteOnly);
            out.write(in.readAll());
        }
        copies.push_back(ms(timer));

        deflated.resize(qsizetype(compressBound(uLong(bytes.size()))));
        uLongf deflatedSize = uLongf(deflated.size());
        timer.start();
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize,
                  reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()), 6);
        deflates.push_back(ms(timer));
        deflated.resize(qsizetype(deflatedSize));

        QByteArray inflated(bytes.size(), Qt::Uninitialized);
        uLongf inflatedSize = uLongf(inflated.size());
        timer.start();
        uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflatedSize,
                   reinterpret_cast<const Bytef*>(deflated.constData()), uLong(deflated.size()));
        inflates.push_back(ms(timer));
    }
    const double copyMs = median(copies), deflateMs = median(deflates), inflateMs = median(inflates);
    std::printf("copy_ms=%s\ndeflate_ms=%s\ninflate_ms=%s\n", qPrintable(fixed(copyMs)), qPrintable(fixed(deflateMs)),
                qPrintable(fixed(inflateMs)));

    double stall = 0;
    std::vector<double> archiveTimes;
    std::optional<ArchiveRecord> record;
    ArchiveBackupService archives([db] { return db; }, dbFile, archiveFolder);
    for (int i = 0; i < kRuns; ++i) {
        const auto [time, gap] = timedOnUi([&]() -> QCoro::Task<void> { record = co_await archives.createArchive(); });
        archiveTimes.push_back(time);
        stall = std::max(stall, gap);
    }
    if (!record) {
        std::printf("error=no archive was made\n");
        return 1;
    }
    const double archiveMs = median(archiveTimes);
    std::printf("archive_ms=%s\narchive_bytes=%lld\narchive_ratio=%s\n", qPrintable(fixed(archiveMs)),
                qint64(record->size), qPrintable(DartFormat::toStringAsFixed(archiveMs / (copyMs + deflateMs), 2)));

    // Each restore replaces a fresh copy of the live database, open as the program has it.
    std::vector<double> restoreTimes;
    for (int i = 0; i < kRuns; ++i) {
        const QString folder = temporary.filePath(QStringLiteral("restore%1").arg(i));
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(AppDatabase::fileName());
        QFile::copy(dbFile, file);
        auto target = std::make_shared<AppDatabase>(folder);
        await(target->run([](DbSession& s) { s.selectValue(QStringLiteral("SELECT count(*) FROM shops")); }));
        BackupEngine::resetRestartRequiredForTests();
        ArchiveBackupService restorer([target] { return target; }, file, archiveFolder);
        bool restored = false;
        const auto [time, gap] = timedOnUi([&]() -> QCoro::Task<void> {
            restored = co_await restorer.restoreFromArchive(record->filePath);
        });
        if (!restored) {
            std::printf("error=restore failed\n");
            return 1;
        }
        restoreTimes.push_back(time);
        stall = std::max(stall, gap);
    }
    const double restoreMs = median(restoreTimes);
    const double uiStallCpu = g_uiStallCpu, idleThreadStall = g_idleThreadStall,
                 idleThreadStallCpu = g_idleThreadStallCpu;
    // The same ticker with the UI thread idle for as long: what the machine alone costs.
    const double idle = timedOnUi([&]() -> QCoro::Task<void> {
                            co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(archiveMs + restoreMs)));
                        }).second;
    std::printf("restore_ms=%s\nrestore_ratio=%s\nui_stall_max_ms=%s\nui_stall_idle_ms=%s\nui_stall_cpu_ms=%s\n"
                "idle_thread_stall_ms=%s\nidle_thread_stall_cpu_ms=%s\n",
                qPrintable(fixed(restoreMs)), qPrintable(DartFormat::toStringAsFixed(restoreMs / (copyMs + inflateMs), 2)),
                qPrintable(fixed(stall)), qPrintable(fixed(idle)), qPrintable(fixed(uiStallCpu)),
                qPrintable(fixed(idleThreadStall)), qPrintable(fixed(idleThreadStallCpu)));
    return 0;
}
