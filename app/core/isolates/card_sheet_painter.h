#pragma once
// Paints the pages of one chunk of a card batch: the page header (a Code 128 of the page's card
// range and its text) and the grid of cards. Works in points with the origin at the page's
// top-left corner, so the same painting serves a PDF writer, a printer and a preview image (the
// caller scales the painter to its device). Safe to use on a worker thread.

#include "a4_grid_layout.h"
#include "card_code_room.h"
#include "card_layout.h"
#include "pdf_voucher_batch_params.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

class QPainter;
class QFont;
class QRectF;

namespace kiv {

class CardSheetPainter {
public:
    explicit CardSheetPainter(PdfVoucherBatchParams params);

    const A4GridLayout& grid() const { return m_grid; }
    int pageCount() const;

    // The card range a page covers: the first entry's sequence number (its position in the
    // chunk when it has none) and the largest positive sequence number on the page.
    struct PageRange {
        std::int64_t first = 0;
        std::int64_t last = 0;
    };
    PageRange pageRange(int pageIndex) const;

    void paintPage(QPainter& painter, int pageIndex) const;
    // One card in a cell; a blank entry paints nothing.
    void paintCard(QPainter& painter, const QRectF& cell, const PdfCardEntry& entry) const;

    // Whether the card codes the sheet prints scan at its resolution: the QR code, then the
    // barcode, each judged on the sample card whose symbol is widest. Samples that throw
    // (data a code cannot hold) throw here too.
    std::vector<CardCodeCheck> codeChecks(const std::vector<PdfCardEntry>& samples) const;

private:
    struct Fonts;
    QString cardBarcodeText(const PdfCardEntry& entry) const;
    Fonts fontsFor(const QPainter& painter) const;
    QFont makeFont(const QPainter& painter, bool bold, double sizePt) const;
    void paintHeader(QPainter& painter, const PageRange& range) const;
    void paintCardWith(QPainter& painter, const Fonts& fonts, const QRectF& cell, const PdfCardEntry& entry) const;

    PdfVoucherBatchParams m_params;
    A4GridLayout m_grid;
    CardLayout m_layout;
    QString m_batchCode;
    QColor m_baseColor;
    QColor m_borderColor;
    QImage m_background;
    QImage m_logo;
};

}  // namespace kiv
