#pragma once
// Turns a batch of cards into printable PDF: A4 sheets laid out by A4GridLayout, in chunks of
// whole pages holding at most 500 cards (one page when a page holds more), each chunk rendered
// into its own document on a worker thread. Chunks render in parallel on the thread pool; the
// documents come back in card order.

#include "pdf_voucher_batch_params.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <vector>

namespace kiv {

class IsolatedPdfEngine {
public:
    static constexpr int kMaxCardsPerChunk = 500;

    // One document per chunk, in card order; none for no cards. Fonts are registered here, on
    // the calling (UI) thread; the background file is read on a worker. Fails with the error of
    // the first chunk that fails.
    static QCoro::Task<std::vector<QByteArray>> generateVoucherBatchPaginated(PdfVoucherBatchParams params);

    // Renders one chunk on a worker thread.
    static QFuture<QByteArray> dispatchPdfIsolate(PdfVoucherBatchParams params);
    // Renders every card of params.cards into one document (blocking; any thread).
    static QByteArray generateVoucherPdf(const PdfVoucherBatchParams& params);

    // Cards per chunk for a page capacity: whole pages, at most 500 cards unless one page holds
    // more.
    static int chunkSize(int pageCapacity);
    // The batch code of the page and card barcodes: letters, digits and "-" only, the last 20.
    static QString sanitiseBatchId(const QString& batchId);
    // The hotspot login link of a card's QR code: blanks removed, values form-encoded.
    static QString loginUrl(const QString& hotspotDns, const QString& username, const QString& password);
};

}  // namespace kiv
