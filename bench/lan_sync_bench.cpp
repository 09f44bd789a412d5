// The LAN sync engine on a PC with 200,000 cards: the full snapshot's export, its JSON text and
// its apply on a phone, the phone's baseline and delta, the PC's apply of a delta, and the state
// signature the server computes every second. Baselines measured in the same run: a bare scan of
// every card row through SQLite's C API, and a bare copy of every card row from one file into
// another (INSERT … SELECT through ATTACH). A 1 ms timer on the UI thread measures the longest
// stall of the event loop while the engine works.
//
// Prints: cards=<n> fill_ms=<t>
//         baseline=scan ms=<t>  baseline=copy ms=<t>  (write_json: nlohmann's dump as its baseline)
//         step=<name> ms=<t> [bytes=<n>] [ratio=<t/baseline>]   (median of 3)
//         max_ui_stall_ms=<t> max_ui_stall_cpu_ms=<t>  (over the engine's steps)

#include "bench_figures.h"
#include "lan_sync_fill.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/utils/compact_json_writer.h"
#include "core/lan_sync/lan_sync_protocol.h"
#include "core/security/credential_vault.h"
#include "core/security/memory_secure_store.h"
#include "core/utils/dart_format.h"
#include "providers/lan_sync_reload_steps.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kiv;
using namespace kiv::bench;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kCards = 200'000;
constexpr int kRuns = 3;

StallMeter* g_meter = nullptr;
double g_stall = 0;         // longest over the engine's steps
double g_stallCpu = 0;      // the UI thread's own CPU time in that gap: the work's, not the scheduler's
double g_stepStall = 0;     // longest of the last step
double g_stepStallCpu = 0;

// "step=<name> ms=<t> [extra] ui_stall_ms=<t>"
void printStep(const char* name, double millis, const QString& extra = {})
{
    std::printf("step=%s ms=%s%s ui_stall_ms=%s ui_stall_cpu_ms=%s\n", name, qPrintable(fixed(millis)),
                qPrintable(extra.isEmpty() ? QString() : QLatin1Char(' ') + extra), qPrintable(fixed(g_stepStall)),
                qPrintable(fixed(g_stepStallCpu)));
}

// Median time of `runs` calls of `fn`, after `reset` (not timed) before each. For the engine's
// own steps the UI thread's longest stall is kept.
double timed(const std::function<void()>& fn, int runs = kRuns, const std::function<void()>& reset = {},
             bool engine = true)
{
    std::vector<double> times;
    g_stepStall = 0;
    g_stepStallCpu = 0;
    for (int i = 0; i < runs; ++i) {
        if (reset)
            reset();
        g_meter->start();
        QElapsedTimer timer;
        timer.start();
        fn();
        times.push_back(ms(timer));
        const double stall = g_meter->stopMs();
        g_stepStall = std::max(g_stepStall, stall);
        g_stepStallCpu = std::max(g_stepStallCpu, g_meter->longestCpuMs());
        if (engine) {
            g_stall = std::max(g_stall, stall);
            g_stallCpu = std::max(g_stallCpu, g_meter->longestCpuMs());
        }
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // As in the app: an apply ends by reloading the holders.
    kiv::installLanSyncReloadSteps();
    QTemporaryDir dir;
    StallMeter meter;
    g_meter = &meter;

    Device pc(dir.path() + QStringLiteral("/pc"));
    QElapsedTimer fillTimer;
    fillTimer.start();
    fill(pc);
    std::printf("cards=%d fill_ms=%s\n", kCards, qPrintable(fixed(ms(fillTimer))));

    const double scan = timed([&] { await(pc.db.run([](DbSession& s) { bareScan(s); })); });
    std::printf("baseline=scan ms=%s\n", qPrintable(fixed(scan)));

    Device copy(dir.path() + QStringLiteral("/copy"));
    const QString pcFile = dir.path() + QStringLiteral("/pc/db/kiv_core.sqlite");
    const double bareCopy = timed([&] {
        await(copy.db.run([pcFile](DbSession& s) {
            s.customStatement(QStringLiteral("ATTACH DATABASE '%1' AS pc").arg(pcFile));
            s.transaction([](DbSession& t) {
                t.customStatement(QStringLiteral("DELETE FROM main.vouchers"));
                t.customStatement(QStringLiteral("INSERT INTO main.vouchers SELECT * FROM pc.vouchers"));
            });
            s.customStatement(QStringLiteral("DETACH DATABASE pc"));
        }));
    });
    std::printf("baseline=copy ms=%s\n", qPrintable(fixed(bareCopy)));

    Json snapshot;
    const double exportMs = timed([&] { snapshot = await(LanSyncProtocol::exportFullSnapshot(1, pc.context)); },
                                  kRuns, [&] { snapshot = Json(); });
    printStep("export", exportMs, QStringLiteral("ratio=") + fixed(exportMs / scan));

    // The JSON text steps run on the UI thread here (the server gives them to a worker), so their
    // stall is their whole time. nlohmann's own writer is the writer's baseline (it differs only
    // in how it writes reals).
    std::string text;
    const double dumpMs = timed([&] { text = snapshot.dump(); }, kRuns, [&] { text.clear(); }, false);
    const double writeMs = timed([&] { text = CompactJsonWriter::text(snapshot); }, kRuns, [&] { text.clear(); }, false);
    printStep("write_json", writeMs,
              QStringLiteral("bytes=%1 baseline_dump_ms=%2 ratio=%3")
                  .arg(text.size())
                  .arg(fixed(dumpMs), fixed(writeMs / dumpMs)));

    std::shared_ptr<const Json> decoded;
    const double parseMs = timed([&] { decoded = std::make_shared<const Json>(Json::parse(text)); }, kRuns,
                                 [&] { decoded.reset(); }, false);
    printStep("parse_json", parseMs);
    snapshot = Json();

    Device phone(dir.path() + QStringLiteral("/phone"));
    LanSyncBaseline baseline;
    const double applyMs =
        timed([&] { baseline = await(LanSyncProtocol::applyFullSnapshotToPhone(decoded, phone.context)); }, kRuns,
              [&] { baseline = {}; });
    printStep("phone_apply", applyMs, QStringLiteral("ratio=") + fixed(applyMs / bareCopy));
    decoded.reset();

    const double captureMs = timed([&] { baseline = await(LanSyncProtocol::captureCurrentBaseline(phone.context)); },
                                   kRuns, [&] { baseline = {}; });
    printStep("capture_baseline", captureMs);

    const auto shared = std::make_shared<const LanSyncBaseline>(std::move(baseline));
    const double saveMs = timed([&] { await(LanSyncProtocol::saveBaselineToDisk(shared, 1, phone.context)); });
    printStep("save_baseline_file", saveMs);

    // 100 cards sold and one ledger line on the phone.
    await(phone.db.run([](DbSession& s) {
        s.customStatement(QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = 'SHOP1' WHERE id IN "
                                         "(SELECT id FROM vouchers WHERE status = 0 LIMIT 100)"));
        s.customStatement(QStringLiteral("INSERT INTO ledger_entries (id, type, category, amount, date) VALUES "
                                         "('PHONE1', 'expense', 'rent', 12.5, 1700000000)"));
    }));
    std::optional<Json> delta;
    const double deltaMs = timed([&] { delta = await(LanSyncProtocol::computePhoneDelta(shared, phone.context)); },
                                 kRuns, [&] { delta.reset(); });
    printStep("phone_delta", deltaMs, QStringLiteral("updates=%1").arg((*delta)["voucherUpdates"].size()));

    // The first apply sells the cards by compare-and-set; the repeats find them sold already.
    const double pcApplyMs = timed([&] { await(LanSyncProtocol::applyPhoneDeltaToPc(*delta, pc.context)); });
    printStep("pc_apply", pcApplyMs);

    const double signatureMs =
        timed([&] { await(LanSyncProtocol::computeLocalStateSignature(pc.context)); }, 7);
    printStep("signature", signatureMs, QStringLiteral("ratio=") + fixed(signatureMs / scan));

    std::printf("max_ui_stall_ms=%s max_ui_stall_cpu_ms=%s\n", qPrintable(fixed(g_stall)), qPrintable(fixed(g_stallCpu)));
    return 0;
}
