// The PC's LAN sync server on loopback over 200,000 cards with 1,000 shops and their ledgers: a
// phone's full pull (gzip) and a push of 1,000 card sales and 1,000 shop patches, with the UI
// thread's longest stall while the server works.
//
// Baselines measured in the same run:
//   base_ms:      plain SELECT * of every synced table (C API) + zlib of the snapshot's bytes
//   bare_push_ms: the same 2,000 UPDATE statements in one transaction (C API)
//   scan_ms:      a full scan of vouchers (C API), against the state signature
//
// Prints: cards=<n> snapshot_bytes=<b> gzip_bytes=<b> gzip_ratio=<r> pull_ms=<t> base_ms=<t>
//         pull_ratio=<r> push_ms=<t> bare_push_ms=<t> push_ratio=<r> signature_ms=<t> scan_ms=<t>
//         stall_max_ms=<t>   (medians of 3; push_ms includes the full snapshot in its reply)

#include "bench_figures.h"
#include "lan_sync_fill.h"
#include "stall_meter.h"

#include "core/http/http_gzip.h"
#include "core/lan_sync/lan_sync_protocol.h"
#include "core/lan_sync/lan_sync_server.h"
#include "core/network/http_fetch.h"
#include "core/utils/compact_json_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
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

double timed(StallMeter& meter, const std::function<void()>& fn, const std::function<void()>& reset = {}, bool server = true)
{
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
        if (server)
            g_stall = std::max(g_stall, stall);
    }
    return median(times);
}

HttpFetchResult fetch(QNetworkAccessManager& network, QByteArray method, const QString& url, QByteArray body, bool gzip)
{
    HttpFetchRequest request;
    request.method = std::move(method);
    request.url = QUrl(url);
    request.headers = {{"x-kiv-sync-key", kKey}, {"Content-Type", "application/json; charset=utf-8"}};
    if (gzip)
        request.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip")));
    request.body = std::move(body);
    request.connectTimeoutMs = 10'000;
    request.stepTimeoutMs = 120'000;
    HttpFetchResult result = await(httpFetch(network, std::move(request)));
    if (!result.ok() || result.status != 200)
        std::printf("request failed: %d %s\n", result.status, qPrintable(result.error));
    return result;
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

void barePush(DbSession& s, const std::vector<std::int64_t>& cards)
{
    s.transaction([&cards](DbSession& t) {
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
    });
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
    QNetworkAccessManager network;

    const double scan = timed(meter, [&] { await(pc.db.run([](DbSession& s) { bareScan(s); })); }, {}, false);
    const double signature = timed(meter, [&] { await(LanSyncProtocol::computeLocalStateSignature(pc.context)); });

    QByteArray plain;
    timed(meter, [&] { plain = fetch(network, "GET", base + QStringLiteral("pull"), {}, false).body; });
    QByteArray zipped;
    const double pull = timed(meter, [&] { zipped = fetch(network, "GET", base + QStringLiteral("pull"), {}, true).body; });
    const double baseMs = timed(
        meter,
        [&] {
            await(pc.db.run([](DbSession& s) { bareSelects(s); }));
            if (HttpGzip::compress(plain).isEmpty())
                std::printf("empty gzip\n");
        },
        {}, false);

    const std::vector<std::int64_t> cards = availableCards(pc);
    const QByteArray body = pushBody(cards);
    const double push = timed(meter, [&] { fetch(network, "POST", base + QStringLiteral("push"), body, true); },
                              [&] { resetCards(pc, cards); });
    const double barePushMs = timed(
        meter, [&] { await(pc.db.run([&cards](DbSession& s) { barePush(s, cards); })); }, [&] { resetCards(pc, cards); },
        false);

    std::printf("cards=%d snapshot_bytes=%lld gzip_bytes=%lld gzip_ratio=%s pull_ms=%s base_ms=%s pull_ratio=%s "
                "push_ms=%s bare_push_ms=%s push_ratio=%s signature_ms=%s scan_ms=%s stall_max_ms=%s\n",
                kCards, static_cast<long long>(plain.size()), static_cast<long long>(zipped.size()),
                qPrintable(fixed(double(zipped.size()) / double(std::max<qsizetype>(1, plain.size())))),
                qPrintable(fixed(pull)), qPrintable(fixed(baseMs)), qPrintable(fixed(pull / baseMs)),
                qPrintable(fixed(push)), qPrintable(fixed(barePushMs)), qPrintable(fixed(push / barePushMs)),
                qPrintable(fixed(signature)), qPrintable(fixed(scan)), qPrintable(fixed(g_stall)));
    return 0;
}
