// The registry settings' adjustments tab over 100,000 ledger entries of 500 shops, 200 of them
// with a correction waiting and 50 shop-details proposals, shown offscreen over the real holder
// beside the owner's bell (which counts the waiting corrections on every change of the holder).
// A shop and one of its sales are picked, then:
//   keystroke_max_ms  the longest of 50 keystrokes in a count field (typed, handled and the
//                     form's figures shown)
//   decide_ms         one approval of a waiting correction, from the call until the holder has
//                     delivered the rewritten ledger and the bell shows one fewer
//   stall_max_ms      the longest stall of the UI thread's event loop over the keystrokes and
//                     the decision
//   idle_stall_ms     the same meter on the same thread over as long a stretch afterwards, the
//                     tab shown with nothing left to do: what the machine alone costs the meter
//   stall_cpu_ms      the most CPU time the UI thread spent between two ticks while measured
// pending= counts the waiting ledger corrections (the shop proposals come on top).
// Prints: entries= shops= pending= keystroke_max_ms= decide_ms= stall_max_ms= idle_stall_ms= stall_cpu_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/screens/tabs/adjustments_tab.h"
#include "features/clients_registry/widgets/adjustment_request_form.h"
#include "screens/approval_bell_button.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kEntries = 100'000;
constexpr int kShops = 500;
constexpr int kPending = 200;
constexpr int kShopProposals = 50;
constexpr int kKeystrokes = 50;

QString shopId(int s) { return QStringLiteral("shop-%1").arg(s, 3, 10, QLatin1Char('0')); }
QString entryId(int i) { return QStringLiteral("tx-%1").arg(i, 6, 10, QLatin1Char('0')); }

void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Entry i: a sale of shop i % 500, one a day further back every 500 entries (about 200 days),
// with per-type counts; every fifth of the newest 1,000 (this month's) waits for a correction.
ShopTransaction entry(int i, const QDateTime& now)
{
    const int cards = 5 + i % 20;
    ShopTransaction t({.id = entryId(i),
                       .shopId = shopId(i % kShops),
                       .cardCounts = {},
                       .totalAmount = double(cards) * 250,
                       .amountReceived = double(cards) * 200,
                       .date = now.addSecs(-qint64(i / kShops) * 86400 - (i % kShops) * 60),
                       .type = TransactionType::sale,
                       .kivCounts = KivCounts{{QStringLiteral("Gold"), cards}, {QStringLiteral("Silver"), 2}}});
    if (i % 5 == 0 && i < kPending * 5)
        t = t.copyWith({.adjustmentStatus = QStringLiteral("pending"),
                        .proposedAmountReceived = t.amountReceived,
                        .proposedKivCounts = KivCounts{{QStringLiteral("Gold"), cards + 1}, {QStringLiteral("Silver"), 2}},
                        .proposedTotalAmount = t.totalAmount + 250});
    return t;
}

void key(QWidget* field, Qt::Key k, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &release);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    FakeClock clock(now.toMSecsSinceEpoch());
    setClock(&clock);
    auto db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));
    getIt().registerSingleton<AppDatabase>(db);
    auto repository = std::make_shared<SqlClientsRepository>(db);
    getIt().registerSingleton<IClientsRepository>(repository);

    std::vector<ShopsCompanion> shops;
    for (int s = 0; s < kShops; ++s)
        shops.push_back(ShopsCompanion::insert(shopId(s), QStringLiteral("Shop %1").arg(s, 3, 10, QLatin1Char('0'))));
    std::vector<ShopTransactionsTableCompanion> rows;
    rows.reserve(kEntries);
    int pending = 0;
    for (int i = 0; i < kEntries; ++i) {
        const ShopTransaction t = entry(i, now);
        pending += t.adjustmentStatus == QLatin1String("pending");
        rows.push_back(SqlClientsRepository::transactionRow(t));
    }
    await(db->transaction([shops, rows](DbSession& s) {
        s.insertAll(shops);
        s.insertAll(rows);
    }));
    nlohmann::ordered_json proposals = nlohmann::ordered_json::object();
    for (int s = 0; s < kShopProposals; ++s)
        proposals[shopId(kShops - 1 - s).toStdString()] = {{"name", "Renamed " + std::to_string(s)}, {"address", ""},
                                                           {"ownerName", "Owner"}, {"ownerPhone", "0555"},
                                                           {"location", "No Location"}};
    Preferences::instance().setString(ClientsProvider::kPendingShopAdjKey, QString::fromStdString(proposals.dump()));

    SystemUser owner;
    owner.id = QStringLiteral("owner");
    owner.role = SystemRole::owner();
    RbacSession::setActiveUser(owner);
    ClientsProvider clients(repository, &Preferences::instance());
    if (!waitUntil([&] { return clients.shops()->size() == std::size_t(kShops) && clients.transactions()->size() == std::size_t(kEntries); },
                   120000)) {
        QTextStream(stderr) << "the holder did not load\n";
        return 1;
    }
    RbacProvider rbac;
    waitUntil([&] { return !rbac.isLoading(); });
    rbac.setActiveUser(owner);
    LocaleProvider locale;

    // The owner's bell, counted as the home screen counts it.
    ApprovalBellButton bell(false);
    const auto waiting = [&] { return clients.pendingAdjustmentsCount() + int(clients.pendingShopAdjustments().size()); };
    QObject::connect(&clients, &ClientsProvider::changed, &bell, [&] { bell.setCount(waiting(), QStringLiteral("Approvals")); });
    bell.setCount(waiting(), QStringLiteral("Approvals"));
    bell.show();

    AdjustmentsTab tab(clients, rbac, locale);
    tab.resize(1280, 720);
    tab.show();
    runLoopFor(100);
    AdjustmentRequestForm* form = tab.form();
    form->pickShop(shopId(7));
    const std::vector<ShopTransaction> offered = clients.getAdjustableTransactions(shopId(7));
    if (offered.empty()) {
        QTextStream(stderr) << "the shop has no sale of this month\n";
        return 1;
    }
    form->selectTransaction(offered.front().id);
    QLineEdit* field = form->countField(QStringLiteral("Gold"));
    if (!field) {
        QTextStream(stderr) << "no count field\n";
        return 1;
    }
    field->setFocus();
    field->end(false);
    runLoopFor(100);

    StallMeter meter;
    QElapsedTimer stretch;
    stretch.start();
    meter.start();
    double keystrokeMax = 0;
    for (int i = 0; i < kKeystrokes; ++i) {
        bool done = false;
        QTimer::singleShot(0, [&, i] {
            QElapsedTimer timer;
            timer.start();
            if (i % 2 == 0)
                key(field, Qt::Key_5, QStringLiteral("5"));
            else
                key(field, Qt::Key_Backspace, QString());
            QCoreApplication::sendPostedEvents();
            keystrokeMax = std::max(keystrokeMax, ms(timer));
            done = true;
        });
        waitUntil([&] { return done; });
        runLoopFor(5);
    }

    // One approval of a waiting correction of another shop, written and delivered.
    const int before = bell.count();
    QString decided;
    for (const ShopTransaction& t : clients.pendingAdjustments())
        if (t.shopId != shopId(7)) {
            decided = t.id;
            break;
        }
    QElapsedTimer decide;
    decide.start();
    QTimer::singleShot(0, [&] { detach(clients.approveAdjustment(decided)); });
    if (!waitUntil([&] { return bell.count() == before - 1; }, 60000)) {
        QTextStream(stderr) << "the decision was not delivered\n";
        return 1;
    }
    const double decideMs = ms(decide);
    runLoopFor(200);
    const double stall = meter.stopMs();
    const int stretchMs = int(ms(stretch));

    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("entries=%d shops=%d pending=%d keystroke_max_ms=%s decide_ms=%s stall_max_ms=%s idle_stall_ms=%s stall_cpu_ms=%s\n",
                kEntries, kShops, pending, qPrintable(fixed(keystrokeMax)), qPrintable(fixed(decideMs)),
                qPrintable(fixed(stall)), qPrintable(fixed(idleStall)), qPrintable(fixed(meter.longestCpuMs())));
    std::fflush(stdout);
    getIt().reset();
    return 0;
}
