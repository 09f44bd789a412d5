// The backup centre over a database of 200,000 cards and 500 shops: opening the hub until its
// archive list shows, an archive made through the tab against the archive service alone (the
// baseline, same run), the two restore summaries (an archive; a database file) until their
// confirmation shows, and an upload of the live database to the Drive peer on loopback; with the
// longest stall of the UI thread throughout.
//
// Prints one line: cards= db_bytes= open_ms= archive_ms= archive_direct_ms= summary_ms= upload_ms=
//         stall_max_ms= idle_stall_ms= (the same meter on an idle thread meanwhile: the machine's
//         share) stall_cpu_ms= (the UI thread's own CPU time between two ticks, at most)
//         idle_ui_stall_ms= (the UI thread's meter with nothing to do, after the run)
// `--cards=N` makes a smaller database (to check that the program works).
// Before the hub opens, the console's faces are warmed as the console does while idle after its
// first window (warmFontsWhenIdle): the hub is opened from a running console, not as the first
// thing a process draws.

#include "bench_cards.h"
#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/platform/file_picker.h"
#include "core/theme/app_theme.h"
#include "core/theme/font_warmup.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/backups/screens/backup_hub_screen.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/services/google_drive_backup_service.h"
#include "features/backups/widgets/settings_backup_tab.h"
#include "providers/settings_provider.h"
#include "support/drive/drive_peer.h"
#include "support/drive/service_account_key.h"
#include "support/routeros/test_certificates.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QSslConfiguration>
#include <QTest>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

class OnePath : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QStringList) override
    {
        std::optional<QString> answer = path;
        path.reset();
        co_return answer;
    }
    std::optional<QString> path;
};

// The confirmation that a restore shows once its summary is read.
QDialog* confirmation()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("backup_confirm_dialog") && top->isVisible())
            return qobject_cast<QDialog*>(top);
    return nullptr;
}

struct Meters {
    StallMeter ui;
    IdleThreadStallMeter idle;
    double stall = 0, idleStall = 0, cpu = 0;
    void start()
    {
        ui.start();
        idle.start();
    }
    // Each step's own figures go to stderr, to tell which step holds the UI thread.
    void stop(const char* step)
    {
        const double stepStall = ui.stopMs(), stepCpu = ui.longestCpuMs(), stepIdle = idle.stopMs();
        stall = std::max(stall, stepStall);
        cpu = std::max(cpu, stepCpu);
        idleStall = std::max(idleStall, stepIdle);
        std::fprintf(stderr, "step=%s stall_ms=%.1f cpu_ms=%.1f idle_stall_ms=%.1f\n", step, stepStall, stepCpu, stepIdle);
    }
};

// The time until a restore's confirmation shows; it is then cancelled.
double summaryMs(Meters& meters, const char* step, QCoro::Task<void> flow)
{
    QElapsedTimer timer;
    timer.start();
    meters.start();
    kiv::bench::waitUntil([] { return confirmation() != nullptr; }, 120'000);
    const double elapsed = ms(timer);
    meters.stop(step);
    std::fprintf(stderr, "step=%s ms=%.1f\n", step, elapsed);
    if (QDialog* dialog = confirmation())
        dialog->reject();
    await(std::move(flow));
    return elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    int cards = 200'000;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--cards="))
            cards = QByteArray(argv[i]).mid(8).toInt();
    BenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    AppTheme::registerFonts();
    FloatingMessages::setPresenter([](const FloatingMessage&) {});

    auto db = std::make_shared<AppDatabase>();
    getIt().registerSingleton<AppDatabase>(db);
    await(VouchersDatabase(*db).insertVoucherBatch(benchCards(cards), QStringLiteral("system"), QStringLiteral("bench")));
    await(db->transaction([](DbSession& s) {
        for (int i = 0; i < 500; ++i)
            s.customUpdate(QStringLiteral("INSERT INTO shops (id, name) VALUES (?, ?)"),
                           {QStringLiteral("S%1").arg(i), QStringLiteral("Shop %1").arg(i)}, {QStringLiteral("shops")});
        return 0;
    }));
    await(db->run([](DbSession& s) { s.customSelect(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); }));
    const QString dbFile = BackupEngine::defaultDatabaseFile();
    const qint64 dbBytes = QFileInfo(dbFile).size();

    // The Drive peer on loopback, configured as the console stores it.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificate(test::TestCertificates::authority());
    QSslConfiguration::setDefaultConfiguration(trusting);
    test::DrivePeer peer(test::ServiceAccountKey::shared().publicKeyPem());
    const QString root = peer.addFolder(QStringLiteral("Kiv Backups"));
    auto drive = std::make_shared<GoogleDriveBackupService>(peer.baseUrl(), peer.tokenUrl());
    GoogleDriveBackupService::setInstance(drive);
    await(SecureStore::instance().write(GoogleDriveBackupService::kServiceAccountKey,
                                        test::ServiceAccountKey::shared().keyFileJson(
                                            QStringLiteral("bench@kiv.iam.gserviceaccount.com"), peer.tokenUrl())));
    Preferences::instance().setString(GoogleDriveBackupService::kFolderIdKey, root);
    auto picker = std::make_shared<OnePath>();
    FilePicker::setInstance(picker);

    LocaleProvider locale;
    RbacProvider rbac;
    SystemUser owner;
    owner.id = QStringLiteral("owner_1");
    owner.role = SystemRole::owner();
    rbac.setActiveUser(owner);
    SettingsProvider settings;
    ArchiveBackupService archives;
    Navigator navigator;
    Meters meters;
    bool warm = false;
    warmFontsWhenIdle(&app, [&] { warm = true; });
    kiv::bench::waitUntil([&] { return warm; }, 30'000);

    // Open: the hub with its tab, until the archive list has been read.
    QElapsedTimer timer;
    timer.start();
    meters.start();
    SettingsBackupTab* tab = nullptr;
    BackupHubScreen::Services services{locale, rbac, navigator, drive, {},
                                       [&]() -> QWidget* {
                                           tab = new SettingsBackupTab({settings, rbac, ApprovalService::instance(), locale,
                                                                        archives, [db] { return db; }, dbFile});
                                           return tab;
                                       },
                                       [] { return new QWidget; }};
    QElapsedTimer part;
    part.start();
    auto hub = std::make_unique<BackupHubScreen>(services);
    const double builtMs = ms(part);
    part.start();
    hub->resize(1280, 720);
    hub->show();
    std::fprintf(stderr, "step=open build_ms=%.1f show_ms=%.1f\n", builtMs, ms(part));
    // The tab is built in a turn after the hub's first one.
    kiv::bench::waitUntil([&] {
        return tab && (tab->archiveList()->isVisible() ||
                       tab->findChild<QWidget*>(QStringLiteral("backup_tab_no_archives"))->isVisible());
    }, 60'000);
    const double openMs = ms(timer);
    meters.stop("open");

    // An archive through the tab, then the archive service alone.
    const std::size_t before = tab->archives().size();
    timer.start();
    meters.start();
    await(tab->runManualArchive());
    const double archiveMs = ms(timer);
    meters.stop("archive");
    if (tab->archives().size() <= before) {
        std::printf("error=no archive was made\n");
        return 1;
    }
    timer.start();
    const std::optional<ArchiveRecord> direct = await(archives.createArchive());
    const double archiveDirectMs = ms(timer);
    if (!direct) {
        std::printf("error=no direct archive\n");
        return 1;
    }

    // Both restore summaries: an archive, and a database file picked on disk.
    const double fromArchive = summaryMs(meters, "summary_archive", tab->restoreArchive(tab->archives().front().filePath));
    const QString copy = home.filePath(QStringLiteral("copy.sqlite"));
    QFile::copy(dbFile, copy);
    picker->path = copy;
    const double fromFile = summaryMs(meters, "summary_file", tab->importLocal());

    // An upload of the live database to Drive.
    timer.start();
    meters.start();
    await(tab->uploadCloud());
    const double uploadMs = ms(timer);
    meters.stop("upload");

    // The same meters with the UI thread idle for a while: what the machine alone costs.
    IdleThreadStallMeter idleOnly;
    StallMeter uiIdle;
    idleOnly.start();
    uiIdle.start();
    await(QCoro::sleepFor(std::chrono::milliseconds(1000)));
    const double idleUi = uiIdle.stopMs();
    idleOnly.stopMs();

    // One line with every figure, as the other benchmarks print theirs.
    std::printf("cards=%d db_bytes=%lld open_ms=%s archive_ms=%s archive_direct_ms=%s summary_ms=%s upload_ms=%s "
                "stall_max_ms=%s idle_stall_ms=%s stall_cpu_ms=%s idle_ui_stall_ms=%s\n",
                cards, dbBytes, qPrintable(fixed(openMs)), qPrintable(fixed(archiveMs)), qPrintable(fixed(archiveDirectMs)),
                qPrintable(fixed(std::max(fromArchive, fromFile))), qPrintable(fixed(uploadMs)),
                qPrintable(fixed(meters.stall)), qPrintable(fixed(meters.idleStall)), qPrintable(fixed(meters.cpu)),
                qPrintable(fixed(idleUi)));
    std::fflush(stdout);
    hub.reset();
    GoogleDriveBackupService::setInstance(nullptr);
    return 0;
}
