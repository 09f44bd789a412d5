// The sale flow over 200,000 cards in 200 batches of 1,000: the card scanner's page scans, the
// sale's one-transaction write of 10,000 cards and the invoice. Measures:
//   page_load_ms          one page code (51 cards) handled by the scanner, median of 50 pages
//   resolve_ms            the scanner's first look-up of a batch (the stored batch ids read)
//   distinct_scan_ms      baseline: the bare SELECT DISTINCT batch_id alone
//   confirm_10000_ms      atomicSaleRecord of 10,000 cards (entry, card moves, audit row)
//   bare_update_10000_ms  baseline: the UPDATE of the same 10,000 cards alone
//   invoice_ms            the invoice built, saved and handed on (the share and link recorded)
//   stall_max_ms          the longest stall of the UI thread's event loop over all of the above
//   idle_stall_ms         the same meter over as long a stretch with nothing to do
// Prints: cards= batches= page_load_ms= resolve_ms= distinct_scan_ms= confirm_10000_ms=
// bare_update_10000_ms= invoice_ms= stall_max_ms= idle_stall_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/sql_in_list.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/data/local/vouchers_database.h"
#include "core/locale/locale_provider.h"
#include "core/platform/share_sheet.h"
#include "core/platform/url_opener.h"
#include "core/utils/clock.h"
#include "features/clients_registry/models/card_scanner.h"
#include "features/clients_registry/services/card_range_source.h"
#include "features/clients_registry/services/invoice_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kCards = 200'000;
constexpr int kBatches = 200;
constexpr int kPerBatch = kCards / kBatches;
constexpr int kPages = 50;
constexpr int kSold = 10'000;

QString batchId(int b) { return QStringLiteral("BTCH_Gold_20250101_%1_A1B2C3D4").arg(b, 6, 10, QLatin1Char('0')); }

struct QuietShare : ShareSheet {
    QCoro::Task<void> share(QString) override { co_return; }
};
struct QuietOpener : UrlOpener {
    bool open(const QUrl&) override { return true; }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    ShareSheet::setInstance(std::make_shared<QuietShare>());
    UrlOpener::setInstance(std::make_shared<QuietOpener>());
    auto db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));

    std::vector<VouchersCompanion> cards;
    cards.reserve(kCards);
    for (int i = 0; i < kCards; ++i) {
        VouchersCompanion row = VouchersCompanion::insert(batchId(i / kPerBatch), QString::number(300'000'000 + i),
                                                          QStringLiteral("pbkdf2$h"), QStringLiteral("Gold"));
        row.sequenceNumber = std::int64_t(i % kPerBatch + 1);
        row.price = 1000.0;
        cards.push_back(std::move(row));
    }
    await(db->transaction([cards](DbSession& s) {
        s.insertAll(cards);
        s.insertAll(std::vector<ShopsCompanion>{ShopsCompanion::insert(QStringLiteral("s1"), QStringLiteral("Al Noor"))});
    }));

    StallMeter meter;
    meter.start();
    LocaleProvider locale;
    auto reads = std::make_shared<DatabaseCardRangeSource>(*db);

    // The first look-up reads the stored batch ids; the bare query alone as its baseline.
    QElapsedTimer t;
    CardScanner first(reads, locale, QString(), false);
    t.start();
    await(first.handleBarcode(QStringLiteral("CARD") + VouchersDatabase::compactBatchId(batchId(0)) + QStringLiteral("1")));
    const double resolve = ms(t);
    t.restart();
    await(db->run([](DbSession& s) {
        return s.customSelect(QStringLiteral("SELECT DISTINCT batch_id FROM vouchers")).size();
    }));
    const double distinct = ms(t);

    std::vector<double> pages;
    for (int p = 0; p < kPages; ++p) {
        const int batch = (p * 37) % kBatches;
        const int from = (p % 19) * 51 + 1;
        const QString code = QStringLiteral("PAGE%1%2TO%3").arg(VouchersDatabase::compactBatchId(batchId(batch))).arg(from).arg(from + 50);
        first.clear();
        t.restart();
        await(first.handleBarcode(code));
        pages.push_back(ms(t));
        if (first.cart().size() != 51u) {
            QTextStream(stderr) << "page " << code << " gave " << first.cart().size() << " cards: " << first.statusLine() << "\n";
            return 1;
        }
    }

    // The sale of 10,000 cards, then the bare UPDATE of 10,000 others as its baseline.
    AtomicSaleArgs sale;
    sale.transactionId = QStringLiteral("T1");
    sale.shopId = QStringLiteral("s1");
    sale.shopName = QStringLiteral("Al Noor");
    sale.totalAmount = 1000.0 * kSold;
    sale.date = QDateTime(QDate(2026, 6, 15), QTime(12, 0));
    sale.metadata = QStringLiteral("{}");
    for (int i = 0; i < kSold; ++i)
        sale.voucherIds.push_back(i + 1);
    t.restart();
    await(FinanceDatabase(*db).atomicSaleRecord(sale));
    const double confirm = ms(t);
    std::vector<std::int64_t> others;
    for (int i = 0; i < kSold; ++i)
        others.push_back(kSold + i + 1);
    t.restart();
    await(db->transaction([others](DbSession& s) {
        forEachSqlChunk(others, [&](std::span<const std::int64_t> chunk) {
            s.customUpdate(QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = ? WHERE status = 0 AND "
                                          "tenant_id = ? AND id IN (") + sqlPlaceholders(chunk.size()) + QLatin1Char(')'),
                           sqlInArgs(chunk, {QStringLiteral("s1"), QString::fromLatin1(kDefaultTenantId)}), {QStringLiteral("vouchers")});
        });
    }));
    const double bare = ms(t);

    InvoicePayload invoice;
    invoice.issuerName = QStringLiteral("Mona");
    invoice.shopName = QStringLiteral("Al Noor");
    invoice.shopPhone = QStringLiteral("+967 777 123");
    invoice.items = {{QStringLiteral("Gold"), kSold, 1000.0}, {QStringLiteral("Silver"), 20, 250.5}};
    invoice.totalAmount = sale.totalAmount;
    invoice.amountCollected = 5000;
    invoice.date = sale.date;
    t.restart();
    const std::optional<QString> saved = await(InvoiceService::instance().generateAndShare(invoice));
    const double invoiceMs = ms(t);
    const double stall = meter.stopMs();
    if (!saved) {
        QTextStream(stderr) << "the invoice failed\n";
        return 1;
    }

    const double busyMs = resolve + distinct + confirm + bare + invoiceMs;
    meter.start();
    waitUntil([] { return false; }, int(std::max(200.0, busyMs)));
    const double idle = meter.stopMs();

    QTextStream out(stdout);
    out << "cards=" << kCards << "\nbatches=" << kBatches << "\npage_load_ms=" << fixed(median(pages)) << "\nresolve_ms=" << fixed(resolve)
        << "\ndistinct_scan_ms=" << fixed(distinct) << "\nconfirm_10000_ms=" << fixed(confirm)
        << "\nbare_update_10000_ms=" << fixed(bare) << "\ninvoice_ms=" << fixed(invoiceMs) << "\nstall_max_ms=" << fixed(stall)
        << "\nidle_stall_ms=" << fixed(idle) << "\n";
    return 0;
}
