// A printed production run of 10,000 cards over 200,000 stored: from the call to its return
// (cards stored, sheets saved; the router push comes after and is not counted), with the UI
// thread's longest stall, beside the same stages called one after another in the same run.
// Prints cards= existing= total_ms= pins_ms= pdf_ms= files_ms= db_ms= stall_max_ms= bare_ms=
// ratio= threads=, then the UI thread's most CPU time between two ticks and an idle thread's
// longest stall in the same moments (the machine's share). A second line gives the CPU time (user
// and system, every thread) of the run and of each stage, and how many cores each kept busy on
// average: on a loaded machine the CPU times are the steadier figures.
// Usage: batch_bench [--cards N] [--existing N] [--pbkdf2 sha|avx512|portable]

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "support/card_template_fixture.h"

#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/isolates/isolated_pdf_engine.h"
#include "core/platform/print_sink.h"
#include "core/repositories/local_data_repository.h"
#include "core/security/pbkdf2_sha256.h"
#include "core/security/rbac_session.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/services/pin_batch_generator.h"
#include "features/cards/services/production_engine_service.h"
#include "features/cards/services/production_run_builder.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;
using kiv::test::goldCardTemplate;

namespace {

// A router that is connected and takes every card at once (the push is not measured).
class IdleRouter : public CardRouterOperations {
public:
    bool isConnected() const override { return true; }
    QCoro::Task<bool> createHotspotProfile(HotspotProfileRequest) override { co_return true; }
    QCoro::Task<void> batchAddVouchers(std::vector<Voucher>, QString) override { co_return; }
};

void fill(AppDatabase& db, int existing)
{
    std::vector<VouchersCompanion> rows;
    rows.reserve(std::size_t(existing));
    for (int i = 0; i < existing; ++i) {
        VouchersCompanion row = VouchersCompanion::insert(QStringLiteral("OLD_%1").arg(i / 1000), QString::number(10'000'000 + i),
                                                          QStringLiteral("pbkdf2$h"), QStringLiteral("Old"));
        row.sequenceNumber = std::int64_t(i % 1000 + 1);
        rows.push_back(std::move(row));
    }
    await(VouchersDatabase(db).insertVoucherBatch(std::move(rows), QStringLiteral("system"), QStringLiteral("fill")));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QGuiApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    int cards = 10'000;
    int existing = 200'000;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--cards"))
            cards = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--existing"))
            existing = std::max(0, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--pbkdf2"))  // a slower code path, to compare
            for (const Pbkdf2Sha256::Kernel kernel : Pbkdf2Sha256::availableKernels())
                if (Pbkdf2Sha256::kernelName(kernel) == args.at(i + 1))
                    Pbkdf2Sha256::setKernel(kernel);
    }

    QTemporaryDir temporary;
    auto db = std::make_shared<AppDatabase>(temporary.path());
    auto repository = std::make_shared<LocalDataRepository>(db);
    fill(*db, existing);
    SystemUser owner;
    owner.id = QStringLiteral("owner");
    owner.displayName = QStringLiteral("Owner");
    owner.role = SystemRole::owner();
    RbacSession::setActiveUser(owner);
    VoucherProvider vouchers(repository);
    while (!vouchers.startupFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    const CardTemplate t = goldCardTemplate(QStringLiteral("Bench Gold"), QStringLiteral("bench"));
    ProductionEngineService engine(std::make_shared<IdleRouter>(), &vouchers,
                                   [](SystemPermission p) { return RbacSession::canAct(p); }, repository);
    engine.setCardsFolder(temporary.path() + QStringLiteral("/Cards"));
    PrintSink::setInstance(nullptr);

    // One small run first: fonts registered, thread pool and database warm for both measures.
    ProductionRunParams params;
    params.cardTemplate = t;
    params.count = 51;
    params.provisioningEngine = QStringLiteral("hotspot");
    // The template's values and the host as the builder gives them for an unset hotspot
    // address; the bench has no logo.
    ProductionRunBuilder::applyTemplate(params.printLayout, t);
    params.printLayout.hotspotDns = ProductionEngineService::kDefaultHotspotHost;
    {
        ProductionRun warmUp(params);
        await(engine.executeProductionRun(warmUp));
    }

    // The run, from the call to its return.
    StallMeter stall;
    IdleThreadStallMeter idle;
    params.count = cards;
    ProductionRun production(params);
    QElapsedTimer total;
    CpuTimer cpu;
    idle.start();
    stall.start();
    total.start();
    cpu.start();
    const std::vector<Voucher> made = await(engine.executeProductionRun(production));
    const double totalMs = ms(total);
    const double totalCpuMs = cpu.elapsedMs();
    const double stallMs = stall.stopMs();
    const double idleStallMs = idle.stopMs();
    if (int(made.size()) != cards) {
        std::fprintf(stderr, "the run made %zu cards\n", made.size());
        return 1;
    }

    // The same stages, one after another.
    QElapsedTimer stage;
    stage.start();
    cpu.start();
    QStringList names;
    for (const QString& n : await(repository->getAllVoucherUsernames()))
        if (n.size() == t.passwordLength)
            names << n;
    const std::vector<PinRecord> pins = await(PinBatchGenerator::dispatch({t.passwordType, int(t.passwordLength), cards, names}));
    const double pinsMs = ms(stage);
    const double pinsCpuMs = cpu.elapsedMs();

    stage.restart();
    cpu.start();
    PdfVoucherBatchParams pdf;
    pdf.networkName = t.networkName;
    pdf.cardType = t.cardType;
    pdf.dataLimit = t.dataLimit;
    pdf.dataUnit = t.dataUnit;
    pdf.totalValidity = t.totalValidity;
    pdf.validityUnit = t.validityUnit;
    pdf.activePeriod = t.activePeriod;
    pdf.activePeriodUnit = t.activePeriodUnit;
    pdf.batchId = QStringLiteral("BTCH_Bench_Gold_20260101_120000_0123ABCD");
    pdf.hotspotDns = QStringLiteral("192.168.88.1");
    for (std::size_t i = 0; i < pins.size(); ++i)
        pdf.cards.push_back({pins[i].username, pins[i].password, std::int64_t(i + 1)});
    const std::vector<QByteArray> documents = await(IsolatedPdfEngine::generateVoucherBatchPaginated(pdf));
    const double pdfMs = ms(stage);
    const double pdfCpuMs = cpu.elapsedMs();

    stage.restart();
    cpu.start();
    const QString bareFolder = temporary.path() + QStringLiteral("/Bare");
    QDir().mkpath(bareFolder);
    for (std::size_t i = 0; i < documents.size(); ++i) {
        QFile file(bareFolder + QStringLiteral("/part%1.pdf").arg(i + 1));
        file.open(QIODevice::WriteOnly);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(documents[i]);
    }
    const double filesMs = ms(stage);
    const double filesCpuMs = cpu.elapsedMs();

    stage.restart();
    cpu.start();
    std::vector<VouchersCompanion> rows;
    rows.reserve(pins.size());
    for (std::size_t i = 0; i < pins.size(); ++i) {
        VouchersCompanion row = VouchersCompanion::insert(pdf.batchId, pins[i].username, pins[i].hashedPin, t.cardName);
        row.price = 500.0;
        row.sequenceNumber = std::int64_t(i + 1);
        row.syncPending = false;
        row.provisioningEngine = QStringLiteral("hotspot");
        rows.push_back(std::move(row));
    }
    await(repository->saveGeneratedBatch(std::move(rows), QStringLiteral("system"), pdf.batchId));
    await(vouchers.refreshInventoryFromDb());
    const double dbMs = ms(stage);
    const double dbCpuMs = cpu.elapsedMs();

    const double bareMs = pinsMs + pdfMs + filesMs + dbMs;
    std::printf("cards=%d existing=%d total_ms=%s pins_ms=%s pdf_ms=%s files_ms=%s db_ms=%s stall_max_ms=%s bare_ms=%s "
                "ratio=%s threads=%d stall_cpu_ms=%s idle_stall_ms=%s\n",
                cards, existing, qPrintable(fixed(totalMs)), qPrintable(fixed(pinsMs)), qPrintable(fixed(pdfMs)),
                qPrintable(fixed(filesMs)), qPrintable(fixed(dbMs)), qPrintable(fixed(stallMs)), qPrintable(fixed(bareMs)),
                qPrintable(DartFormat::toStringAsFixed(totalMs / bareMs, 3)), QThreadPool::globalInstance()->maxThreadCount(),
                qPrintable(fixed(stall.longestCpuMs())), qPrintable(fixed(idleStallMs)));
    const auto cores = [](double cpuMs, double wallMs) { return DartFormat::toStringAsFixed(cpuMs / std::max(wallMs, 1e-3), 2); };
    std::printf("total_cpu_ms=%s pins_cpu_ms=%s pdf_cpu_ms=%s files_cpu_ms=%s db_cpu_ms=%s bare_cpu_ms=%s total_cores=%s "
                "pins_cores=%s pdf_cores=%s db_cores=%s pbkdf2=%s\n",
                qPrintable(fixed(totalCpuMs)), qPrintable(fixed(pinsCpuMs)), qPrintable(fixed(pdfCpuMs)),
                qPrintable(fixed(filesCpuMs)), qPrintable(fixed(dbCpuMs)),
                qPrintable(fixed(pinsCpuMs + pdfCpuMs + filesCpuMs + dbCpuMs)), qPrintable(cores(totalCpuMs, totalMs)),
                qPrintable(cores(pinsCpuMs, pinsMs)), qPrintable(cores(pdfCpuMs, pdfMs)), qPrintable(cores(dbCpuMs, dbMs)),
                qPrintable(Pbkdf2Sha256::kernelName(Pbkdf2Sha256::kernel())));
    std::fflush(stdout);
    return 0;
}
