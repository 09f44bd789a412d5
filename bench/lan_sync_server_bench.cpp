// The PC's LAN sync server on loopback over 200,000 cards with 1,000 shops and their ledgers: a
// phone's full pull (gzip) and a push of 1,000 card sales and 1,000 shop patches, with the UI
// thread's longest stall while the server works. The phone is curl, in a process of its own.
//
// Baselines measured in the same run:
//   base_ms:      plain SELECT * of every synced table (C API) + zlib of the snapshot's bytes
//   bare_push_ms: the statements of the push in one transaction (C API): its 2,000 UPDATEs and
//                 the plain SELECT * of every synced table that its reply's snapshot reads, + zlib
//                 of the reply's bytes (a push reply carries the full snapshot at its revision)
//   bare_updates_ms: the 2,000 UPDATEs alone, in one transaction (shown, not a target)
//   scan_ms:      a full scan of vouchers (C API), against the state signature
//
// Prints: cards=<n> snapshot_bytes=<b> gzip_bytes=<b> gzip_ratio=<r> pull_ms=<t> base_ms=<t>
//         pull_ratio=<r> push_ms=<t> bare_push_ms=<t> push_ratio=<r> signature_ms=<t> scan_ms=<t>
//         stall_max_ms=<t> bare_updates_ms=<t>   (medians of 3)
//         stall_signature_ms=<t> stall_plain_pull_ms=<t> stall_pull_ms=<t> stall_push_ms=<t>
//         stall_cpu_max_ms=<t>  (the longest stall of each part; the UI thread's longest CPU time
//         between two ticks, its own work, where the wall time also holds the machine's load)

#include "bench_figures.h"
#include "lan_sync_fill.h"
#include "stall_meter.h"

#include "core/http/http_gzip.h"
#include "core/lan_sync/lan_sync_protocol.h"
#include "core/lan_sync/lan_sync_server.h"
#include "core/utils/compact_json_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kiv;
using namespace kiv::bench;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kCards = 200'000;
constexpr int kShops = 1'000;
constexpr int kSales = 1'000;
constexpr int kRuns = 3;
const QByteArray kKey = "ABCDEFGHJKMN";

double g_stall = 0;
double g_lastStall = 0;  // the longest stall of the last timed() call
double g_stallCpu = 0;   // the UI thread's longest CPU time between two ticks (its own work)

double timed(StallMeter& meter, const std::function<void()>& fn, const std::function<void()>& reset = {}, bool server = true)
{
    g_lastStall = 0;
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        if (reset)
            reset();
        meter.start();
        QElapsedTimer timer;
        timer.start();
        fn();
        times.push_back(ms(timer));
        const double stall = meter.stopMs();
        g_lastStall = std::max(g_lastStall, stall);
        if (server)
            g_stallCpu = std::max(g_stallCpu, meter.longestCpuMs());
        if (server)
            g_stall = std::max(g_stall, stall);
    }
    return median(times);
}

// The phone: curl in a process of its own, so that the stall measured is the server's alone.
// The reply goes to `out`, read after the measure; answers the HTTP status.
int fetch(const QString& method, const QString& url, const QString& bodyFile, bool gzip, const QString& out)
{
    QStringList args{QStringLiteral("-s"), QStringLiteral("-o"), out, QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                     QStringLiteral("-X"), method, QStringLiteral("-H"),
                     QStringLiteral("x-kiv-sync-key: ") + QString::fromLatin1(kKey), QStringLiteral("-H"),
                     QStringLiteral("Content-Type: application/json; charset=utf-8")};
    if (gzip)
        args << QStringLiteral("-H") << QStringLiteral("Accept-Encoding: gzip");
    if (!bodyFile.isEmpty())
        args << QStringLiteral("--data-binary") << QLatin1Char('@') + bodyFile;
    args << url;
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    curl.start(QStringLiteral("curl"), args);
    if (curl.waitForStarted(10'000) && curl.state() != QProcess::NotRunning)
        loop.exec();  // the server answers meanwhile
    const int status = curl.readAllStandardOutput().toInt();
    if (status != 200)
        std::printf("request failed: %d %s\n", status, curl.readAllStandardError().constData());
    return status;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every row of every synced table, every column read.
void bareSelects(DbSession& s)
{
    std::size_t bytes = 0;
    for (const SyncTableSpec& spec : LanSyncProtocol::syncedTables()) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT * FROM " + spec.tableName;
        if (sqlite3_prepare_v2(s.handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                bytes += std::size_t(sqlite3_column_bytes(stmt, i));
        sqlite3_finalize(stmt);
    }
    if (bytes == 0)
        std::printf("empty selects\n");
}

// The first 1,000 available cards, sold to shops.
std::vector<std::int64_t> availableCards(Device& pc)
{
    return await(pc.db.run([](DbSession& s) {
        std::vector<std::int64_t> ids;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(s.handle(), "SELECT id FROM vouchers WHERE status = 0 ORDER BY id LIMIT 1000", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
        return ids;
    }));
}

QByteArray pushBody(const std::vector<std::int64_t>& cards)
{
    Json delta = Json::object();
    delta["timestamp"] = 1'710'000'000'000LL;
    Json updates = Json::array();
    for (std::size_t i = 0; i < cards.size(); ++i)
        updates.push_back(Json{{"id", cards[i]}, {"status", 1}, {"assigned_shop_id", "SHOP" + std::to_string(i % kShops)},
                               {"prev_status", 0}, {"prev_assigned_shop_id", nullptr}});
    delta["voucherUpdates"] = std::move(updates);
    Json patches = Json::array();
    for (int i = 0; i < kShops; ++i)
        patches.push_back(Json{{"pk", {{"id", "SHOP" + std::to_string(i)}}}, {"set", {{"last_transaction_date", 1710000000 + i}}}});
    delta["tablePatches"] = Json{{"shops", std::move(patches)}};
    return CompactJsonWriter::write(delta);
}

void resetCards(Device& pc, const std::vector<std::int64_t>& cards)
{
    await(pc.db.run([cards](DbSession& s) {
        s.transaction([&cards](DbSession& t) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(t.handle(), "UPDATE vouchers SET status = 0, assigned_shop_id = NULL WHERE id = ?", -1, &stmt, nullptr);
            for (std::int64_t id : cards) {
                sqlite3_bind_int64(stmt, 1, id);
                sqlite3_step(stmt);
                sqlite3_reset(stmt);
            }
            sqlite3_finalize(stmt);
        });
    }));
}

void bareUpdates(DbSession& t, const std::vector<std::int64_t>& cards)
{
    {
        sqlite3_stmt* sale = nullptr;
        sqlite3_prepare_v2(t.handle(), "UPDATE vouchers SET status = 1, assigned_shop_id = ? WHERE id = ? AND status = 0",
                           -1, &sale, nullptr);
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const std::string shop = "SHOP" + std::to_string(i % kShops);
            sqlite3_bind_text(sale, 1, shop.c_str(), int(shop.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(sale, 2, cards[i]);
            sqlite3_step(sale);
            sqlite3_reset(sale);
        }
        sqlite3_finalize(sale);
        sqlite3_stmt* patch = nullptr;
        sqlite3_prepare_v2(t.handle(), "UPDATE shops SET last_transaction_date = ? WHERE id = ?", -1, &patch, nullptr);
        for (int i = 0; i < kShops; ++i) {
            const std::string shop = "SHOP" + std::to_string(i);
            sqlite3_bind_int64(patch, 1, 1710000000 + i);
            sqlite3_bind_text(patch, 2, shop.c_str(), int(shop.size()), SQLITE_TRANSIENT);
            sqlite3_step(patch);
            sqlite3_reset(patch);
        }
        sqlite3_finalize(patch);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    StallMeter meter;

    Device pc(dir.path() + QStringLiteral("/pc"));
    fill(pc, kCards, kShops);
    pc.store.values().insert(QStringLiteral("lan_sync_key"), QString::fromLatin1(kKey));

    LanSyncServerSettings settings;
    settings.bindAddress = QHostAddress(QHostAddress::LocalHost);
    settings.port = 0;
    settings.documentsFolder = dir.path() + QStringLiteral("/Documents");
    settings.desktopFolder = dir.path() + QStringLiteral("/Desktop");
    LanSyncServer server(settings, pc.context);
    await(server.start());
    const QString base = QStringLiteral("http://127.0.0.1:%1/api/v1/lan-sync/").arg(server.httpPort());
    const QString replyFile = dir.filePath(QStringLiteral("reply.bin"));

    const double scan = timed(meter, [&] { await(pc.db.run([](DbSession& s) { bareScan(s); })); }, {}, false);
    const double signature = timed(meter, [&] { await(LanSyncProtocol::computeLocalStateSignature(pc.context)); });
    const double signatureStall = g_lastStall;

    timed(meter, [&] { fetch(QStringLiteral("GET"), base + QStringLiteral("pull"), {}, false, replyFile); });
    const double plainPullStall = g_lastStall;
    const QByteArray plain = readAll(replyFile);
    const double pull = timed(meter, [&] { fetch(QStringLiteral("GET"), base + QStringLiteral("pull"), {}, true, replyFile); });
    const double pullStall = g_lastStall;
    const QByteArray zipped = readAll(replyFile);
    const double baseMs = timed(
        meter,
        [&] {
            await(pc.db.run([](DbSession& s) { bareSelects(s); }));
            if (HttpGzip::compress(plain).isEmpty())
                std::printf("empty gzip\n");
        },
        {}, false);

    const std::vector<std::int64_t> cards = availableCards(pc);
    const QString bodyFile = dir.filePath(QStringLiteral("push.json"));
    {
        QFile file(bodyFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(pushBody(cards)) < 0)
            std::printf("push body not written\n");
    }
    const double push = timed(meter, [&] { fetch(QStringLiteral("POST"), base + QStringLiteral("push"), bodyFile, true, replyFile); },
                              [&] { resetCards(pc, cards); });
    const double pushStall = g_lastStall;
    const double barePushMs = timed(
        meter,
        [&] {
            await(pc.db.run([&cards](DbSession& s) {
                s.transaction([&cards](DbSession& t) {
                    bareUpdates(t, cards);
                    bareSelects(t);
                });
            }));
            if (HttpGzip::compress(plain).isEmpty())
                std::printf("empty gzip\n");
        },
        [&] { resetCards(pc, cards); }, false);
    const double bareUpdatesMs = timed(
        meter, [&] { await(pc.db.run([&cards](DbSession& s) { s.transaction([&](DbSession& t) { bareUpdates(t, cards); }); })); },
        [&] { resetCards(pc, cards); }, false);

    std::printf("cards=%d snapshot_bytes=%lld gzip_bytes=%lld gzip_ratio=%s pull_ms=%s base_ms=%s pull_ratio=%s "
                "push_ms=%s bare_push_ms=%s push_ratio=%s signature_ms=%s scan_ms=%s stall_max_ms=%s bare_updates_ms=%s\n",
                kCards, static_cast<long long>(plain.size()), static_cast<long long>(zipped.size()),
                qPrintable(fixed(double(zipped.size()) / double(std::max<qsizetype>(1, plain.size())))),
                qPrintable(fixed(pull)), qPrintable(fixed(baseMs)), qPrintable(fixed(pull / baseMs)),
                qPrintable(fixed(push)), qPrintable(fixed(barePushMs)), qPrintable(fixed(push / barePushMs)),
                qPrintable(fixed(signature)), qPrintable(fixed(scan)), qPrintable(fixed(g_stall)),
                qPrintable(fixed(bareUpdatesMs)));
    std::printf("stall_signature_ms=%s stall_plain_pull_ms=%s stall_pull_ms=%s stall_push_ms=%s stall_cpu_max_ms=%s\n",
                qPrintable(fixed(signatureStall)), qPrintable(fixed(plainPullStall)), qPrintable(fixed(pullStall)),
                qPrintable(fixed(pushStall)), qPrintable(fixed(g_stallCpu)));
    return 0;
}
