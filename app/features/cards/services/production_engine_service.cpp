/*
 * Turns a card template into a stored batch of vouchers, then takes that batch to the router. Both
 * kinds of run build cards and rows in worker jobs, save the rows, hand a PushStage to startLater
 * and return the cards; the printed run also paints and saves its sheets before the rows are
 * stored. The background coroutines push through pushBatch, and when that stops early or cannot
 * start, queueBatch stores the unconfirmed remainder as one job. PushOutcome links these steps:
 * its flags pick what is queued, and its count feeds the report and the printer. Once PINs exist,
 * error texts go through withoutPins or withoutDrawnPins before they are logged.
 */
#include "production_engine_service.h"

#include "core/di/service_locator.h"
#include "core/isolates/isolated_pdf_engine.h"
#include "core/observability/debug_log.h"
#include "core/platform/print_sink.h"
#include "core/preview/device_capabilities.h"
#include "core/repositories/local_data_repository.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "core/utils/unsupported_error.h"
#include "core/utils/wakeable_delay.h"
#include "core/utils/worker_job.h"
#include "core/services/card_push_progress.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/services/pin_batch_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

namespace kiv {

namespace {

// Besides being stored as the actor of pool batches, this value decides in queueBatch whether a
// failed queueing is rethrown or only logged.
const QString kOnlineHubActor = QStringLiteral("online_hub");
const QString kUserManager = QStringLiteral("usermanager");

void engineLog(const QString& message) { debugPrint(message); }

// Call it only inside a catch block: elsewhere std::current_exception() is null and there is no
// error to describe.
QString currentError() { return exceptionText(std::current_exception()); }

// Eight draws of 0 to 15 from the system generator, one hex digit each, so 32 random bits. They
// keep apart the batch ids of two runs with the same card name in the same second.
QString randomHex8()
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    QString out;
    for (int i = 0; i < 8; ++i)
        out.append(digits.at(int(QRandomGenerator::system()->bounded(16))));
    return out;
}

// The limits in the form the queued job takes. The profile name is not among them, so queueBatch
// passes the card name separately. A limit added here usually belongs in profileRequestOf too, or
// the queued and the live path would create different profiles.
BatchProfileParams profileParamsOf(const CardTemplate& t, const QString& engine)
{
    // Designated initializers must follow the declaration order of BatchProfileParams; a field out
    // of order does not compile.
    return {.dataLimit = t.dataLimit,
            .dataUnit = t.dataUnit,
            .timeLimit = t.activePeriod,
            .timeUnit = t.activePeriodUnit,
            .totalValidity = t.totalValidity,
            .validityUnit = t.validityUnit,
            .uploadSpeed = t.uploadSpeed,
            .downloadSpeed = t.downloadSpeed,
            .targetEngine = engine};
}

// The same limits for creating the profile at once on a connected router. Values and units go over
// as the template has them; the conversions of dataLimitBytes and uptimeText are not applied here.
HotspotProfileRequest profileRequestOf(const CardTemplate& t, const QString& engine)
{
    HotspotProfileRequest request;
    request.dataLimit = double(t.dataLimit);
    request.dataUnit = t.dataUnit;
    request.downloadSpeed = t.downloadSpeed;
    request.profileName = t.cardName;
    request.targetEngine = engine;
    request.timeLimit = double(t.activePeriod);
    request.timeUnit = t.activePeriodUnit;
    request.uploadSpeed = t.uploadSpeed;
    request.totalValidity = double(t.totalValidity);
    request.validityUnit = t.validityUnit;
    return request;
}

// The cards of one run, in sequence order, with their rows.
struct BuiltBatch {
    // These hold the PINs in plain form for the caller, while the rows take the hash. Both vectors
    // are moved out by the runs, which is why the background stage has its own list.
    std::vector<Voucher> cards;
    std::vector<VouchersCompanion> rows;
    // The background stage's own copy, made on the worker too.
    std::shared_ptr<const std::vector<Voucher>> pushed;
};

// A worker's answer crosses to the UI thread as a pointer: a future hands out copies.
using BuiltBatchPtr = std::shared_ptr<BuiltBatch>;

// Builds card and row of a PIN side by side, so that position i in both vectors is the same card
// with sequence number i + 1. An empty PIN list gives empty vectors and a non-null, empty pushed
// list.
BuiltBatch buildBatch(const std::vector<PinRecord>& pins, const CardTemplate& t, const QString& batchId, const QDateTime& at,
                      bool syncPending, const QString& engine, bool onlinePool)
{
    BuiltBatch batch;
    batch.cards.reserve(pins.size());
    batch.rows.reserve(pins.size());
    const DartDateTime createdAt = DartDateTime::fromQDateTime(at);
    // A template without a sale price gives cards priced 0.
    const double price = t.salePrice.value_or(0.0);
    std::int64_t sequence = 0;
    for (const PinRecord& pin : pins) {
        // Raised before use, so the first card is number 1. pushBatch and queueBatch count
        // positions from 0 instead: position 0 is card 1.
        ++sequence;
        Voucher v;
        v.id = pin.username;
        v.username = pin.username;
        v.password = pin.password;
        v.profileId = t.id;
        v.profileName = t.cardName;
        v.createdAt = createdAt;
        v.status = VoucherStatus::available;
        v.batchName = batchId;
        v.saleType = SaleType::none;
        v.price = price;
        v.sequenceNumber = sequence;
        v.provisioningEngine = engine;
        batch.cards.push_back(std::move(v));

        // The row gets the hashed PIN, not pin.password: the plain password stays in the Voucher
        // only.
        VouchersCompanion row = VouchersCompanion::insert(batchId, pin.username, pin.hashedPin, t.cardName);
        row.price = price;
        row.sequenceNumber = sequence;
        row.syncPending = syncPending;
        row.provisioningEngine = engine;
        // Only pool cards are assigned to the online hub's shop; rows of a printed run keep what
        // insert() gave these two fields.
        if (onlinePool) {
            row.status = 0;
            row.assignedShopId = QString::fromLatin1(kOnlineHubShopId);
        }
        batch.rows.push_back(std::move(row));
    }
    // Copied before the caller moves cards away. The copy is const and shared, so passing it on to
    // the background stage costs no further copy.
    batch.pushed = std::make_shared<const std::vector<Voucher>>(batch.cards);
    return batch;
}

// The PINs of an online pool run and its cards, in one worker job: the stored names go to the
// worker and die there, and nothing of the batch is copied or freed on the UI thread.
QCoro::Task<BuiltBatchPtr> makePoolBatch(PinGenParams pinParams, CardTemplate t, QString batchId, QDateTime at,
                                         QString engine)
{
    // The parameters are moved into the job's closure, so the worker holds its own values and
    // refers to nothing in this coroutine.
    co_return co_await runWorkerJob([pinParams = std::move(pinParams), t = std::move(t), batchId = std::move(batchId), at,
                                     engine = std::move(engine)] {
        const std::vector<PinRecord> pins = PinBatchGenerator::generate(pinParams);
        // Waiting for the router until it confirms each card.
        return std::make_shared<BuiltBatch>(buildBatch(pins, t, batchId, at, true, engine, true));
    });
}

// The PINs of a printed run with their sheet entries, drawn in one worker job (the stored names
// die there); their hashes are made while the sheets are painted.
struct DrawnBatch {
    // Shared because the hashing reads these PINs while the run keeps them to clean error texts
    // until the cards exist.
    std::shared_ptr<const DrawnPins> pins;
    std::vector<PdfCardEntry> sheetCards;
};

// Draws the PINs and numbers the sheet entries from 1 in drawing order. The printed number matches
// the stored one only while the hashed records reach buildBatch in this same order.
QCoro::Task<std::shared_ptr<DrawnBatch>> drawBatch(PinGenParams pinParams)
{
    co_return co_await runWorkerJob([pinParams = std::move(pinParams)] {
        auto drawn = std::make_shared<DrawnBatch>();
        auto pins = std::make_shared<DrawnPins>(PinBatchGenerator::draw(pinParams));
        drawn->sheetCards.reserve(pins->pins.size());
        std::int64_t sequence = 0;
        for (const QString& pin : pins->pins)
            drawn->sheetCards.push_back({pin, pin, ++sequence});
        // Moved only after the loop, which still reads the PINs through this pointer.
        drawn->pins = std::move(pins);
        return drawn;
    });
}

// The cards and rows of hashed PINs, on a worker; the records die there.
QCoro::Task<BuiltBatchPtr> buildLater(std::vector<PinRecord> records, CardTemplate t, QString batchId, QDateTime at,
                                      QString engine)
{
    co_return co_await runWorkerJob([records = std::move(records), t = std::move(t), batchId = std::move(batchId), at,
                                     engine = std::move(engine)] {
        // Waiting for the router until it confirms each card.
        return std::make_shared<BuiltBatch>(buildBatch(records, t, batchId, at, true, engine, false));
    });
}

// As ProductionEngineService::withoutPins, for PINs that are not cards yet.
QString withoutDrawnPins(QString text, const std::vector<QString>& pins, const QString& batchId)
{
    // The number put in is the position plus one, as buildBatch would number the card: a text
    // naming the third PIN shows the batch id followed by #3. Empty PINs are skipped, since an
    // empty search string would match everywhere.
    for (std::size_t i = 0; i < pins.size(); ++i)
        if (!pins[i].isEmpty() && text.contains(pins[i]))
            text.replace(pins[i], batchId + QLatin1Char('#') + QString::number(i + 1));
    return text;
}

// The queued job carries the plain password, which the later provisioning needs and the stored row
// does not have.
std::vector<BatchSyncVoucher> queuedCards(const std::vector<Voucher>& cards, const QString& engine)
{
    std::vector<BatchSyncVoucher> queued;
    queued.reserve(cards.size());
    for (const Voucher& v : cards)
        queued.push_back({v.username, v.password, engine});
    return queued;
}

// An empty error means success. On failure paths is empty, so a caller never has to remove part of
// a set.
struct SavedFiles {
    QStringList paths;
    QString error;
};

// Writes every document owner-only; on the first failure removes what it wrote.
SavedFiles saveDocuments(const QString& folder, const std::vector<QByteArray>& documents, const QStringList& names)
{
    // `names` needs at least as many entries as `documents`, because names.at(i) is read for each
    // one. With no documents the folder is still created and the result is an empty success.
    SavedFiles saved;
    if (!QDir().mkpath(folder)) {
        saved.error = QStringLiteral("Could not create the folder ") + folder;
        return saved;
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // The batch id inside the name comes from the card name and may hold a slash; safeFileName
        // keeps such a name from pointing into another folder.
        const QString path = QDir(folder).filePath(ProductionEngineService::safeFileName(names.at(qsizetype(i))));
        QFile file(path);
        // The order matters: permissions are narrowed before the first byte is written, so the
        // PINs are never written to a file that kept wider ones. flush() belongs to the test
        // because a buffered write can succeed and fail only when it reaches the disk.
        const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                        file.write(documents[i]) == documents[i].size() && file.flush();
        // Read before close(), which can reset the error text. The close in turn comes before the
        // removal, because some platforms refuse to delete an open file.
        const QString why = file.errorString();
        file.close();
        if (!ok) {
            saved.error = QStringLiteral("Could not save ") + path + QStringLiteral(": ") + why;
            // The failing file is not in saved.paths yet, so it is removed by itself, before the
            // ones finished earlier.
            QFile::remove(path);
            for (const QString& written : std::as_const(saved.paths))
                QFile::remove(written);
            saved.paths.clear();
            return saved;
        }
        saved.paths << path;
    }
    return saved;
}

// Best effort: a file that cannot be removed is passed over, and an empty list does nothing.
void removeFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        QFile::remove(path);
}

// Everything the background stage of a run uses, owned by it.
struct PushStage {
    // The shared pointers keep router and repository alive for the whole stage. The voucher
    // provider is only watched: it can vanish during any suspension, so test it again after a
    // co_await.
    std::shared_ptr<CardRouterOperations> router;
    std::shared_ptr<LocalDataRepository> repository;
    QPointer<VoucherProvider> vouchers;
    // Must not be null, since cards() dereferences it unchecked. Both runs fill it from
    // BuiltBatch::pushed.
    std::shared_ptr<const std::vector<Voucher>> cardList;
    QString batchId;
    QString engine;
    QString actor;
    CardTemplate cardTemplate;

    const std::vector<Voucher>& cards() const { return *cardList; }
};

// What a push achieved: why it stopped, if it did, and which cards the router confirmed.
struct PushOutcome {
    // Empty when the push ran to its end. A value makes the background stage queue the rest, even
    // if some cards were confirmed.
    std::optional<QString> failure;
    std::vector<bool> onRouter;  // by position in the batch
    int confirmed = 0;
};

// Pushes the batch in slices. Each card counts the moment the router confirms it; after each
// slice, and where a slice broke off, the confirmed cards are marked synced, so that a push cut
// short leaves exactly the cards the router has marked.
QCoro::Task<PushOutcome> pushBatch(const PushStage& stage, bool report)
{
    const std::vector<Voucher>& cards = stage.cards();
    PushOutcome out;
    out.onRouter.assign(cards.size(), false);
    if (report)
        CardPushProgress::instance().started(stage.batchId, stage.cardTemplate.cardName, int(cards.size()));
    try {
        for (std::size_t offset = 0; offset < cards.size(); offset += ProductionEngineService::kPushSlice) {
            if (offset > 0)
                co_await WakeableDelay::sleep(ProductionEngineService::kSlicePause);
            const std::size_t end = std::min(cards.size(), offset + ProductionEngineService::kPushSlice);
            QStringList confirmedHere;
            // Carries the error out of the handler: co_await is not allowed inside a catch block,
            // and the confirmed cards must still be marked before the push gives up.
            std::optional<QString> failure;
            try {
                co_await stage.router->pushCards(
                    std::vector<Voucher>(cards.begin() + std::ptrdiff_t(offset), cards.begin() + std::ptrdiff_t(end)),
                    stage.engine, [&out, &confirmedHere, &cards, &stage, offset, report](std::size_t i) {
                        // The router counts within its slice, the flags within the batch: index 3
                        // in the slice that starts at 50 is position 53. An index beyond the batch
                        // or a second confirmation of the same card is ignored, so `confirmed`
                        // equals the number of set flags.
                        const std::size_t at = offset + i;
                        if (at >= cards.size() || out.onRouter[at])
                            return;
                        out.onRouter[at] = true;
                        ++out.confirmed;
                        confirmedHere << cards[at].username;
                        if (report)
                            CardPushProgress::instance().advanced(stage.batchId, out.confirmed);
                    });
            } catch (...) {
                failure = ProductionEngineService::withoutPins(currentError(), cards);
            }
            // Runs after a failed slice too. If 20 cards of a slice were confirmed before the
            // error, these 20 are marked here and queueBatch leaves them out.
            if (!confirmedHere.isEmpty())
                co_await stage.repository->markVouchersSynced(stage.batchId, confirmedHere);
            if (failure) {
                out.failure = failure;
                co_return out;
            }
        }
        // Reached only when no slice threw; an early stop returns above and leaves the rest of the
        // batch waiting.
        co_await stage.repository->markBatchSynced(stage.batchId);
    } catch (...) {
        out.failure = ProductionEngineService::withoutPins(currentError(), cards);
    }
    co_return out;
}

// The cards the router did not confirm wait for it: they are stored waiting already; one
// provisioning job holds them.
QCoro::Task<void> queueBatch(const PushStage& stage, const PushOutcome& pushed, bool refreshStock)
{
    // A push that never began has an empty onRouter, and the size test then counts every card as
    // waiting. That is how local mode and a missing connection queue the whole batch.
    std::vector<Voucher> waiting;
    const std::vector<Voucher>& cards = stage.cards();
    for (std::size_t i = 0; i < cards.size(); ++i)
        if (i >= pushed.onRouter.size() || !pushed.onRouter[i])
            waiting.push_back(cards[i]);
    try {
        co_await stage.repository->queueOfflineBatchSync(stage.actor, stage.batchId, queuedCards(waiting, stage.engine),
                                                         stage.cardTemplate.cardName,
                                                         profileParamsOf(stage.cardTemplate, stage.engine));
    } catch (...) {
        // The two runs part here. A pool run passes the error to onlineBackground, which logs it;
        // a printed run logs it here and goes on, so that its report and its printing still
        // happen.
        if (stage.actor == kOnlineHubActor)
            throw;
        engineLog(QStringLiteral("ENGINE WARNING: Could not queue offline sync for ") + stage.batchId + QStringLiteral(": ") +
                  ProductionEngineService::withoutPins(currentError(), stage.cards()));
    }
    if (refreshStock && stage.vouchers)
        detach(stage.vouchers->refreshInventoryFromDb());
}

// `files` and `names` run in parallel, one pair per sheet document. The names are the unaltered
// document names, while the paths went through safeFileName. `allowed` was decided when the run
// began, so a later change of user does not alter it.
struct PrintJob {
    QStringList files;
    QStringList names;
    bool allowed = false;
    QString languageCode;
};

// The steps depend on each other: push or queue first, then progress and report, then printing,
// which needs the final confirmed count. Nobody awaits this detached coroutine, so its errors end
// in the log. The parameters are taken by value because the closure that starts it is gone after
// the first suspension.
QCoro::Task<void> productionBackground(PushStage stage, bool localMode, QPointer<ProductionRun> run, PrintJob print)
{
    const int total = int(stage.cards().size());
    try {
        PushOutcome pushed;
        if (localMode)
            pushed.failure = ProductionEngineService::kLocalModeSkipped;
        else if (!stage.router || !stage.router->isConnected())
            pushed.failure = ProductionEngineService::kNotConnected;
        else {
            pushed = co_await pushBatch(stage, true);
            if (pushed.failure)
                engineLog(QStringLiteral("ENGINE WARNING: Router push failed (") + *pushed.failure +
                          QStringLiteral("). Queuing for retry."));
            else
                engineLog(QStringLiteral("ENGINE: Router sync complete. syncPending cleared."));
        }
        // Local mode and a missing connection come this way too: they count as failures with a
        // fixed reason, so their cards are queued like those of a broken push.
        if (pushed.failure)
            co_await queueBatch(stage, pushed, true);
        else if (stage.vouchers)
            detach(stage.vouchers->refreshInventoryFromDb());
        CardPushProgress& progress = CardPushProgress::instance();
        // pushBatch opens the progress entry, but a push that was skipped never got there. Opening
        // it here gives finished() an entry to close, with 0 cards confirmed.
        if (!progress.find(stage.batchId))
            progress.started(stage.batchId, stage.cardTemplate.cardName, total);
        progress.finished(stage.batchId, pushed.confirmed);
        if (run)
            run->reportPush(PushReport{pushed.failure, stage.batchId, pushed.confirmed, total});

        if (!print.allowed) {
            engineLog(QStringLiteral("ENGINE: Printing skipped for ") + stage.batchId +
                      QStringLiteral(": no permission to print cards; the sheets stay saved."));
            co_return;
        }
        std::shared_ptr<PrintSink> sink = PrintSink::instance();
        if (!sink) {
            engineLog(QStringLiteral("ENGINE: No printer available; the sheets of ") + stage.batchId + QStringLiteral(" stay saved."));
            co_return;
        }
        // From here on `run` is the printer's order and hides the ProductionRun handle of the same
        // name; anything for the handle must come before this line.
        PrintRun run;
        run.batchId = stage.batchId;
        run.profileName = stage.cardTemplate.cardName;
        run.cardCount = total;
        // With 120 cards and 50 confirmed the printer is told that 70 are not on the router.
        run.notOnRouter = total - pushed.confirmed;
        run.languageCode = print.languageCode;
        run.files = print.files;
        run.documentNames = print.names;
        co_await sink->printRun(std::move(run));
    } catch (...) {
        engineLog(QStringLiteral("ENGINE ERROR: Background task failed: ") + ProductionEngineService::withoutPins(currentError(), stage.cards()));
    }
}

// The pool's counterpart of productionBackground: it neither opens a progress entry nor refreshes
// the stock after queueing, and it has no print step. A failed queueing arrives here as an
// exception and is logged.
QCoro::Task<void> onlineBackground(PushStage stage)
{
    try {
        PushOutcome pushed;
        if (!stage.router || !stage.router->isConnected())
            pushed.failure = ProductionEngineService::kNotConnected;
        else
            pushed = co_await pushBatch(stage, false);
        if (pushed.failure)
            co_await queueBatch(stage, pushed, false);
    } catch (...) {
        engineLog(QStringLiteral("ONLINE ENGINE ERROR: Background push failed: ") +
                  ProductionEngineService::withoutPins(currentError(), stage.cards()));
    }
}

// The background stage starts on the next turn of the event loop, so that the caller has its
// cards, and has said so, before the push reports.
template <typename Stage>
void startLater(Stage stage)
{
    // The zero timer lets the current call finish first. The stage closure is mutable and moves
    // its captures into the coroutine's parameters, so it can be called once only, and the
    // coroutine does not depend on the closure staying alive. With the application object as
    // context, the stage starts on that object's thread.
    QTimer::singleShot(0, QCoreApplication::instance(), [stage = std::move(stage)]() mutable { detach(stage()); });
}

}  // namespace

ProductionEngineService::ProductionEngineService(std::shared_ptr<CardRouterOperations> router, VoucherProvider* vouchers,
                                                 PermissionCheck may, std::shared_ptr<LocalDataRepository> repository)
    : m_router(std::move(router)), m_vouchers(vouchers), m_repository(std::move(repository)), m_may(std::move(may))
{
}

// Looked up anew on each call when none was given, so the locator needs its repository by the time
// of a run, not when the service is built. The runs call it inside their try block, so a failed
// lookup is logged like other errors.
std::shared_ptr<LocalDataRepository> ProductionEngineService::repository() const
{
    return m_repository ? m_repository : getIt().getShared<LocalDataRepository>();
}

QString ProductionEngineService::cardsFolder() const
{
    if (!m_cardsFolder.isEmpty())
        return m_cardsFolder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kiv/Cards");
}

// Only blanks are replaced; other characters of the card name, a slash included, stay in the id.
// Whatever turns the id into a file name must therefore use safeFileName.
QString ProductionEngineService::productionBatchId(const QString& cardName, const QDateTime& at, const QString& hex8)
{
    QString name = cardName;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("BTCH_") + name + QLatin1Char('_') + at.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
           at.toString(QStringLiteral("HHmmss")) + QLatin1Char('_') + hex8;
}

QString ProductionEngineService::qrHotspotHost(const std::optional<QString>& stored)
{
    // value_or covers a setting that was never stored; the test below covers one that is stored
    // but blank, or only a scheme.
    const QString host = hotspotHostOf(stored.value_or(kDefaultHotspotHost));
    return host.isEmpty() ? kDefaultHotspotHost : host;
}

// Trimming comes first, because the scheme is matched at the very start only. Slashes are removed
// twice: before the "/login" test, so that "/login/" is recognised, and after it, for what stood
// in front. "host//login/" becomes "host//login", then "host/", then "host".
QString ProductionEngineService::hotspotHostOf(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    QString host = address.trimmed();
    host.remove(scheme);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (host.endsWith(QStringLiteral("/login")))
        host.chop(6);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host.trimmed();
}

// `index` counts from 1. The second of three documents ends in "_Cards_Part2of3.pdf"; a single one
// gets no part number.
QString ProductionEngineService::documentName(const QString& batchId, int index, int total)
{
    if (total <= 1)
        return batchId + QStringLiteral("_Cards.pdf");
    return batchId + QStringLiteral("_Cards_Part") + QString::number(index) + QStringLiteral("of") + QString::number(total) +
           QStringLiteral(".pdf");
}

// Replaces one character by one, so the length stays the same: "../x" becomes "___x". Dots after
// the first other character stay, which keeps the ".pdf" ending.
QString ProductionEngineService::safeFileName(const QString& name)
{
    QString safe = name;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f ||
            c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    for (qsizetype i = 0; i < safe.size() && safe.at(i) == QLatin1Char('.'); ++i)
        safe[i] = QLatin1Char('_');
    return safe;
}

// Units are powers of 1024 and compared without regard to case: 1.5 GB gives 1610612736. An
// unknown unit counts as bytes, a value of zero or less gives 0, and a fraction of a byte is cut
// off.
std::int64_t ProductionEngineService::dataLimitBytes(double value, const QString& unit)
{
    if (value <= 0)
        return 0;
    const QString u = unit.toUpper();
    double factor = 1;
    if (u == QStringLiteral("KB"))
        factor = 1024.0;
    else if (u == QStringLiteral("MB"))
        factor = 1024.0 * 1024.0;
    else if (u == QStringLiteral("GB"))
        factor = 1024.0 * 1024.0 * 1024.0;
    else if (u == QStringLiteral("TB"))
        factor = 1024.0 * 1024.0 * 1024.0 * 1024.0;
    return std::int64_t(value * factor);
}

// Splits the value into whole units and a rounded rest in the next smaller unit: 1.5 hours gives
// "1h30m", 2.25 days "2d6h", 1.5 weeks "1w4d". A rest that rounds to 0 is left out. Months count
// as 30 days, so 1.5 gives "45d". Zero, negative values, "open" and unknown units give "0s".
QString ProductionEngineService::uptimeText(double value, const QString& unit)
{
    const QString u = unit.toLower();
    if (value <= 0 || u == QStringLiteral("open"))
        return QStringLiteral("0s");
    const double whole = std::floor(value);
    const double fraction = value - whole;
    const auto part = [&](const char* bigUnit, double per, const char* smallUnit) {
        QString text = QString::number(std::int64_t(whole)) + QLatin1String(bigUnit);
        const std::int64_t rest = std::llround(fraction * per);
        if (rest >= 1)
            text += QString::number(rest) + QLatin1String(smallUnit);
        return text;
    };
    if (u == QStringLiteral("hours"))
        return part("h", 60, "m");
    if (u == QStringLiteral("days"))
        return part("d", 24, "h");
    if (u == QStringLiteral("weeks"))
        return part("w", 7, "d");
    if (u == QStringLiteral("months"))
        return QString::number(std::llround(value * 30)) + QStringLiteral("d");
    return QStringLiteral("0s");
}

// Searches for usernames and replaces every occurrence. A text that names no card comes back
// unchanged, and the runs rely on this: they compare before and after to decide whether the
// original exception may go on. A card without a sequence number shows as #0.
QString ProductionEngineService::withoutPins(QString text, const std::vector<Voucher>& cards)
{
    for (const Voucher& v : cards)
        if (!v.username.isEmpty() && text.contains(v.username))
            text.replace(v.username, v.batchName + QLatin1Char('#') + QString::number(v.sequenceNumber.value_or(0)));
    return text;
}

QCoro::Task<std::vector<Voucher>> ProductionEngineService::executeProductionRun(ProductionRun& run)
{
    // The run may go before this does: its parameters are copied now and it is told only while
    // it is there.
    QPointer<ProductionRun> handle = &run;
    const ProductionRunParams params = run.params();
    // These checks stand before the try block, so a refusal reaches the caller as thrown and
    // writes no engine error to the log.
    if (!DeviceCapabilities::isPcPlatform())
        throw UnsupportedError(kPreviewRefusal);
    if (!may(SystemPermission::canGenerateVouchers))
        throw StateError(kNoPermission);
    const bool mayPrint = may(SystemPermission::canPrintCards);
    const CardTemplate t = params.cardTemplate;
    const QString engine = params.provisioningEngine;
    // Local copies for the background stage, which must not reach back into the service. The run
    // itself still reads m_renderer and cardsFolder() after suspensions, so the service has to
    // live until this task is done.
    std::shared_ptr<CardRouterOperations> router = m_router;
    QPointer<VoucherProvider> vouchers = m_vouchers;
    std::shared_ptr<LocalDataRepository> repo;
    // Declared outside the try block for the handler: cards, drawnPins and batchId clean the error
    // text, and files lists what must be deleted.
    std::vector<Voucher> cards;
    std::shared_ptr<const DrawnPins> drawnPins;
    QString batchId;
    QStringList files;
    try {
        repo = repository();
        engineLog(QStringLiteral("ENGINE: Limits for the router: data ") +
                  QString::number(dataLimitBytes(double(t.dataLimit), t.dataUnit)) + QStringLiteral(" bytes, uptime ") +
                  uptimeText(double(t.activePeriod), t.activePeriodUnit) + QStringLiteral(", ") +
                  QString::number(params.cardsPerPage) + QStringLiteral(" cards per page asked"));

        // A missing or failing profile does not stop the batch. No PIN has been drawn yet at this
        // point, so these texts are logged without withoutPins.
        if (!params.localMode && router && router->isConnected()) {
            try {
                if (!co_await router->createHotspotProfile(profileRequestOf(t, engine)))
                    engineLog(QStringLiteral("ENGINE WARNING: Router rejected profile creation for \"") + t.cardName +
                              QStringLiteral("\" (engine: ") + engine +
                              QStringLiteral("). Continuing batch — profile may already exist on router."));
            } catch (...) {
                engineLog(QStringLiteral("ENGINE WARNING: createHotspotProfile threw: ") + currentError() +
                          QStringLiteral(". Proceeding with batch generation in degraded mode."));
            }
        }

        // One moment serves both the batch id and the creation time of the cards, so the two
        // cannot disagree.
        const QDateTime at = clock().now().toLocalTime();
        batchId = productionBatchId(t.cardName, at, randomHex8());
        std::shared_ptr<DrawnBatch> drawn =
            co_await drawBatch({t.passwordType, int(t.passwordLength), params.count, co_await repo->getAllVoucherUsernames()});
        drawnPins = drawn->pins;
        // The sheets need the PINs, not their hashes: the hashing starts now and fills the cores
        // around the sheets' painting, which goes first (PinBatchGenerator::hash).
        QCoro::Task<std::vector<PinRecord>> hashing = PinBatchGenerator::hash(drawnPins);

        // The layout, the template's values, the host and the logo come made (ProductionRunBuilder).
        PdfVoucherBatchParams pdf = params.printLayout;
        pdf.batchId = batchId;
        pdf.cards = std::move(drawn->sheetCards);
        std::vector<QByteArray> documents;
        std::vector<PinRecord> records;
        // Keeps the first error until the hashing has been awaited, which a catch block could not
        // do. When sheets and hashing both fail, the sheets' error is the one reported.
        std::exception_ptr failure;
        try {
            documents = co_await (m_renderer ? m_renderer(std::move(pdf))
                                             : IsolatedPdfEngine::generateVoucherBatchPaginated(std::move(pdf)));
        } catch (...) {
            failure = std::current_exception();
        }
        // Waited for also when the sheets failed: no hashing task outlives the run.
        try {
            records = co_await std::move(hashing);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);
        BuiltBatchPtr batch = co_await buildLater(std::move(records), t, batchId, at, engine);
        // The cards go to the caller; batch->pushed is a separate list and stays whole for the
        // background stage.
        cards = std::move(batch->cards);

        QStringList names;
        for (std::size_t i = 0; i < documents.size(); ++i)
            names << documentName(batchId, int(i) + 1, int(documents.size()));
        // The folder is read here, before the job starts, so the worker never touches the service.
        // `names` is copied because the print step needs it again.
        const SavedFiles saved = co_await runWorkerJob(
            [folder = cardsFolder(), documents, names] { return saveDocuments(folder, documents, names); });
        if (!saved.error.isEmpty())
            throw StateError(saved.error);
        // From here until the rows are stored, the handler deletes these files, so a failed save
        // leaves no sheets for cards that do not exist.
        files = saved.paths;

        co_await repo->saveGeneratedBatch(std::move(batch->rows), QStringLiteral("system"), batchId);
        files.clear();  // stored: the sheets are the batch's now
        if (handle)
            handle->reportSheetsSaved(saved.paths);

        if (vouchers)
            co_await vouchers->refreshInventoryFromDb();
        // Tested again because the provider may have gone while the refresh was awaited.
        if (vouchers)
            vouchers->notifyListeners();

        // Filled by position, so this list must follow the field order of PushStage. batchId,
        // engine and actor are all strings, and a swap among them would still compile.
        PushStage stage{router, repo, vouchers, batch->pushed, batchId, engine, QStringLiteral("system"), t};
        startLater([stage = std::move(stage), localMode = params.localMode, handle,
                    print = PrintJob{saved.paths, names, mayPrint, params.languageCode}]() mutable {
            return productionBackground(std::move(stage), localMode, handle, std::move(print));
        });
        co_return std::move(cards);
    } catch (...) {
        // Empty unless saving the batch failed: before that no sheets are recorded, afterwards
        // they belong to the stored batch.
        removeFiles(files);
        const QString original = currentError();
        // Until the cards are built only the drawn PINs are known, so they are used for cleaning
        // the text; later the cards themselves serve.
        const QString error = cards.empty() && drawnPins ? withoutDrawnPins(original, drawnPins->pins, batchId)
                                                          : withoutPins(original, cards);
        engineLog(QStringLiteral("ProductionEngine ERROR: ") + error);
        // Rethrowing keeps the exception's type for the caller. Only a text that had to be changed
        // becomes a StateError, because the original would still carry the PIN.
        if (error == original)
            throw;
        throw StateError(error);
    }
}

QCoro::Task<std::vector<Voucher>> ProductionEngineService::executeOnlineProductionRun(CardTemplate t, int count)
{
    if (!DeviceCapabilities::isPcPlatform())
        throw UnsupportedError(kPreviewRefusal);
    if (!may(SystemPermission::canGenerateVouchers))
        throw StateError(kNoPermission);
    std::shared_ptr<CardRouterOperations> router = m_router;
    QPointer<VoucherProvider> vouchers = m_vouchers;
    std::vector<Voucher> cards;
    try {
        // No sheets means nothing to clean up on disk, so the repository and the batch id can stay
        // local to the try block.
        std::shared_ptr<LocalDataRepository> repo = repository();
        const QString batchId = ClockIdSource::instance().nextId(QStringLiteral("ONL_"));
        const QDateTime at = clock().now().toLocalTime();
        if (router && router->isConnected()) {
            try {
                // The answer is not looked at and an exception is only logged: the pool cards are
                // made and stored either way.
                co_await router->createHotspotProfile(profileRequestOf(t, kUserManager));
            } catch (...) {
                engineLog(QStringLiteral("ONLINE ENGINE: Profile ensure warning (non-fatal): ") + currentError());
            }
        }
        BuiltBatchPtr batch = co_await makePoolBatch(
            {t.passwordType, int(t.passwordLength), count, co_await repo->getAllVoucherUsernames()}, t, batchId, at,
            kUserManager);
        cards = std::move(batch->cards);
        // The cards are stored before any push starts, so they are in the database even if the
        // router cannot be reached.
        co_await repo->saveGeneratedBatch(std::move(batch->rows), kOnlineHubActor, batchId);
        engineLog(QStringLiteral("ONLINE ENGINE: ") + QString::number(cards.size()) + QStringLiteral(" cards stored in ") + batchId);
        if (vouchers)
            co_await vouchers->refreshInventoryFromDb();
        // This copy of the stage carries kOnlineHubActor, which makes queueBatch rethrow a
        // queueing error to onlineBackground.
        startLater([stage = PushStage{router, repo, vouchers, batch->pushed, batchId, kUserManager, kOnlineHubActor, t}]() mutable {
            return onlineBackground(std::move(stage));
        });
        co_return std::move(cards);
    } catch (...) {
        const QString original = currentError();
        const QString error = withoutPins(original, cards);
        engineLog(QStringLiteral("ONLINE ENGINE ERROR: ") + error);
        if (error == original)
            throw;
        throw StateError(error);
    }
}

}  // namespace kiv
