/*
 * Splits a card batch into page-aligned chunks and renders each as a separate PDF on the thread
 * pool. The batch coroutine first resolves the fonts and reads the background, because every chunk
 * copies those values from the shared parameters. It then starts all chunks and awaits them in
 * card order, keeping the first error until the last one has finished. Each worker owns its
 * parameters and paints through its own CardSheetPainter, and the finished bytes pass through
 * PdfSubsetFontNames. The remaining helpers build the batch code and the login link.
 */
#include "isolated_pdf_engine.h"

#include "a4_grid_layout.h"
#include "card_fonts.h"
#include "card_sheet_painter.h"
#include "pdf_subset_font_names.h"

#include "core/observability/debug_log.h"
#include "core/utils/worker_job.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtConcurrent/QtConcurrent>

#include <stdexcept>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("PDF_ENGINE");

// An unset or empty path, or a file that does not open, gives empty bytes instead of an error, so
// a missing background does not stop the batch here.
QByteArray readBackground(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Form encoding of a query value: unreserved characters stay, a blank is "+", the rest
// percent-encoded as UTF-8.
QString formEncode(const QString& value)
{
    QString out;
    // Works byte by byte on the UTF-8 form, so one character can give several escapes: "é" becomes
    // "%C3%A9".
    for (const char c : value.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.'
            || u == '_' || u == '~')
            out += QLatin1Char(char(u));
        else if (u == ' ')
            out += QLatin1Char('+');
        else
            out += QLatin1Char('%') + QString::number(u, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    return out;
}

}  // namespace

// A capacity of 51 gives 51 * 9 = 459 cards, the most whole pages that fit in 500. A capacity of
// 600 gives 600, a single page, and 0 or less counts as 1, which gives 500.
int IsolatedPdfEngine::chunkSize(int pageCapacity)
{
    const int p = std::max(pageCapacity, 1);
    return p > kMaxCardsPerChunk ? p : p * (kMaxCardsPerChunk / p);
}

QString IsolatedPdfEngine::sanitiseBatchId(const QString& batchId)
{
    QString code;
    for (const QChar c : batchId) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-')
            code += c;
    }
    // The tail is kept, not the head, and the cut comes after filtering, so dropped characters do
    // not use up the 20.
    return code.size() > 20 ? code.right(20) : code;
}

QString IsolatedPdfEngine::loginUrl(const QString& hotspotDns, const QString& username, const QString& password)
{
    // Blanks go before the encoding, so "12 34" reaches the link as "1234" and not as "12+34".
    const auto noBlanks = [](QString s) { return s.remove(QLatin1Char(' ')); };
    return QStringLiteral("http://") + hotspotDns.toLower() + QStringLiteral("/login?username=")
        + formEncode(noBlanks(username)) + QStringLiteral("&password=") + formEncode(noBlanks(password));
}

QByteArray IsolatedPdfEngine::generateVoucherPdf(const PdfVoucherBatchParams& params)
{
    const CardSheetPainter sheet(params);
    QByteArray bytes;
    {
        // Declaration order matters: the painter is destroyed before the writer and the writer
        // before the buffer, also when an error is thrown. The block closes all three before the
        // bytes are read below.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);  // device units are points
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                         QPageLayout::Point));
        writer.setCreator(QStringLiteral("Kiv"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("The PDF writer could not start a document");
        const int pages = sheet.pageCount();
        for (int page = 0; page < pages; ++page) {
            // Beginning the painter already opens the first page, so a new one is asked for only
            // from the second page on.
            if (page > 0 && !writer.newPage())
                throw std::runtime_error("The PDF writer could not add a page");
            sheet.paintPage(painter, page);
        }
        if (!painter.end())
            throw std::runtime_error("The PDF writer could not finish the document");
    }
    return PdfSubsetFontNames::apply(bytes);
}

QFuture<QByteArray> IsolatedPdfEngine::dispatchPdfIsolate(PdfVoucherBatchParams params)
{
    // The parameters move into the job, so the worker does not depend on the caller's copy staying
    // alive.
    return QtConcurrent::run([params = std::move(params)] { return generateVoucherPdf(params); });
}

QCoro::Task<std::vector<QByteArray>> IsolatedPdfEngine::generateVoucherBatchPaginated(PdfVoucherBatchParams params)
{
    const CardFontFaces faces = CardFonts::resolve(params.fontFamily);
    params.regularFontFamily = faces.regularFamily;
    params.boldFontFamily = faces.boldFamily;
    // The job holds its own copy of the path and does not refer to the coroutine's parameters.
    auto readJob = [path = params.globalBgPath] { return readBackground(path); };
    params.backgroundBytes = co_await runWorkerJob(std::move(readJob));

    std::vector<QByteArray> documents;
    if (params.cards.empty())
        co_return documents;

    // Needed before splitting: the page capacity decides where a chunk may end without leaving a
    // page partly filled in the middle of the batch.
    const A4GridLayout grid = A4GridLayout::compute(params.cardHeightPt, params.cardWidthPt, params.gridCols,
                                                    params.gridRows, params.manualMode, params.marginPt,
                                                    params.spacingPt);
    const std::size_t chunk = std::size_t(chunkSize(grid.pageCapacity()));
    const std::size_t total = params.cards.size();

    // Moved out so that copying the parameters for each chunk does not copy the whole card list
    // too. The total is taken before this, and each chunk gets its own slice.
    std::vector<PdfCardEntry> cards = std::move(params.cards);
    std::vector<QFuture<QByteArray>> running;
    for (std::size_t start = 0; start < total; start += chunk) {
        // The last chunk may be short: 1000 cards in chunks of 459 end at 459, 918 and 1000.
        const std::size_t end = std::min(start + chunk, total);
        logLine(kTag, QStringLiteral("Paginated chunk %1: cards %2\u2013%3 of %4")
                          .arg(running.size() + 1)
                          .arg(start + 1)
                          .arg(end)
                          .arg(total));
        PdfVoucherBatchParams part = params;
        part.cards.assign(cards.begin() + std::ptrdiff_t(start), cards.begin() + std::ptrdiff_t(end));
        running.push_back(dispatchPdfIsolate(std::move(part)));
    }
    // After a failure the other chunks are still waited for: no worker may outlive the call
    // (it would go on painting while its caller, or the whole program, winds down).
    std::exception_ptr failure;
    for (std::size_t k = 0; k < running.size(); ++k) {
        try {
            // Awaiting by index, not by completion, keeps the documents in card order. It also
            // makes the reported error that of the earliest failed chunk, even if a later one
            // failed sooner.
            QByteArray document = co_await awaitWorkerJob(running[k]);
            // Once a chunk has failed the result is an exception, so later documents are awaited
            // but not kept.
            if (!failure) {
                documents.push_back(std::move(document));
                logLine(kTag, QStringLiteral("Chunk %1 done: %2 bytes.").arg(k + 1).arg(documents.back().size()));
            }
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return documents;
}

}  // namespace kiv
