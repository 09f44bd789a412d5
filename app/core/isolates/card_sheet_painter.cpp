/*
 * Paints A4 pages of cards through a QPainter, with coordinates in points. The constructor
 * computes the grid, layout, colours and images once; paintPage() then builds the fonts for the
 * painter's device, draws the page header if the grid has one, and fills the cells row by row
 * through paintCardWith(). codeChecks() takes its code texts and rooms from the same helpers as
 * the painting, so its verdict describes the codes as printed. Painting changes no member, and
 * painter state is restored after each card and header.
 */
#include "card_sheet_painter.h"

#include "barcode_symbol.h"
#include "card_code_room.h"
#include "card_fonts.h"
#include "image_fit.h"
#include "isolated_pdf_engine.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>

#include <algorithm>

namespace kiv {

namespace {

const QColor kHeaderFill(0xF5, 0xF5, 0xF5);
const QColor kHeaderBorder(0xBD, 0xBD, 0xBD);
const QColor kDarkLabel(0x42, 0x42, 0x42);
const QColor kLightLabel(0x75, 0x75, 0x75);

// Header measures in points. The vertical padding leaves 18 - 2 * 1.5 = 15, enough for the logo of
// 14 and the barcode of 13.
constexpr double kHeaderHeight = 18;
constexpr double kHeaderPadX = 4;
constexpr double kHeaderPadY = 1.5;
constexpr double kLogoWidth = 48;
constexpr double kLogoHeight = 14;
constexpr double kHeaderBarcodeWidth = 200;
constexpr double kHeaderBarcodeHeight = 13;

// A piece of text in one font. The font is borrowed and must outlive the drawing call.
struct Run {
    QString text;
    const QFont* font;
};

// Draws runs side by side as one line whose box is centred on `centre`.
void drawCentredRuns(QPainter& painter, const QPointF& centre, const std::vector<Run>& runs, const QColor& colour)
{
    double width = 0, ascent = 0, descent = 0;
    std::vector<double> advances;
    for (const Run& r : runs) {
        // Measured for the painter's own device, because the same font can have other advances on
        // another device.
        const QFontMetricsF fm(*r.font, painter.device());
        advances.push_back(fm.horizontalAdvance(r.text));
        width += advances.back();
        ascent = std::max(ascent, fm.ascent());
        descent = std::max(descent, fm.descent());
    }
    double x = centre.x() - width / 2;
    // The tallest ascent and descent set one shared baseline, so regular and bold runs line up.
    // With ascent 10, descent 3 and centre 50, it lies at 50 - 6.5 + 10 = 53.5.
    const double baseline = centre.y() - (ascent + descent) / 2 + ascent;
    painter.setPen(colour);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        painter.setFont(*runs[i].font);
        painter.drawText(QPointF(x, baseline), runs[i].text);
        x += advances[i];
    }
}

// A 1-bit code image scaled into a rectangle, pixel for pixel without smoothing or loss. The PDF
// writer paints such an image as a mask in the pen's colour, so its white goes down first.
void drawCode(QPainter& painter, const QRectF& target, const QImage& symbol)
{
    painter.save();
    painter.fillRect(target, Qt::white);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, symbol);
    painter.restore();
}

// A code on whole printer dots: each module `fit.dotsPerModule` dots, a QR code square and a
// barcode's bars from `top` to `bottom`, its corner on the dot nearest to centring it on
// `centre`, its quiet zone made white as well. A code that scans has its dark modules drawn as
// rectangles on the dot grid, which every renderer fills exactly (an image would be smoothed by
// renderers that interpolate small upscaled images); one too small to scan stays the cheaper
// 1-bit image. Without a fit (wider than its room at one dot a module) the symbol is squeezed
// into `fallback` instead.
void drawOnDots(QPainter& painter, const QImage& symbol, CodeKind kind, const CodeFit& fit, int dpi,
                const QPointF& centre, double top, double bottom, const QRectF& fallback)
{
    if (fit.dotsPerModule <= 0) {
        drawCode(painter, fallback, symbol);
        return;
    }
    // The width covers the modules alone: 29 modules of 0.36 pt make 10.44 pt. The quiet zone is
    // added outside it.
    const double width = symbol.width() * fit.modulePt;
    const double quiet = CodeFit::quietModules(kind) * fit.modulePt;
    QRectF target;
    if (kind == CodeKind::qr) {
        target = QRectF(CodeFit::snapPt(centre.x() - width / 2, dpi), CodeFit::snapPt(centre.y() - width / 2, dpi), width,
                        width);
        painter.fillRect(target.adjusted(-quiet, -quiet, quiet, quiet), Qt::white);
    } else {
        const double y0 = CodeFit::snapPt(top, dpi), y1 = CodeFit::snapPt(bottom, dpi);
        // Top and bottom may snap to the same dot when the bars are very low; the height is then
        // held at one dot so that the bars do not vanish.
        target = QRectF(CodeFit::snapPt(centre.x() - width / 2, dpi), y0, width, std::max(y1 - y0, CodeFit::dotPt(dpi)));
        // Bars need their quiet zone at the left and right only, so nothing is whitened above or
        // below them.
        painter.fillRect(target.adjusted(-quiet, 0, quiet, 0), Qt::white);
    }
    if (!fit.readable) {
        drawCode(painter, target, symbol);
        return;
    }
    // A QR code has as many rows as columns, so a row is one module high. A barcode image has one
    // row, which therefore takes the full height of the bars.
    const double rowPt = target.height() / symbol.height();
    const std::vector<QRect> runs = BarcodeSymbol::darkRuns(symbol);
    // Up to 512 rectangles fit inside the array itself without a heap allocation.
    QVarLengthArray<QRectF, 512> rects;
    rects.reserve(qsizetype(runs.size()));
    for (const QRect& r : runs)
        rects.append(QRectF(target.left() + r.x() * fit.modulePt, target.top() + r.y() * rowPt,
                            r.width() * fit.modulePt, r.height() * rowPt));
    painter.save();
    // A pen would stroke the edges and make the dark modules wider than their dots.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(rects.constData(), int(rects.size()));
    painter.restore();
}

}  // namespace

// The fonts of one sheet, built for a particular painter's device. In `label` and `value`, index 0
// is the data limit, 1 the time limit and 2 the period; paintCardWith() relies on that order.
struct CardSheetPainter::Fonts {
    double scale = 0;  // points per card-height unit times the font scale
    QFont network, pin, label[3], value[3], type;
    QFont headerTitle, headerCards, headerLabel;
};

CardSheetPainter::CardSheetPainter(PdfVoucherBatchParams params) : m_params(std::move(params))
{
    // The argument has been moved from, so everything below reads m_params.
    m_grid = A4GridLayout::compute(m_params.cardHeightPt, m_params.cardWidthPt, m_params.gridCols,
                                   m_params.gridRows, m_params.manualMode, m_params.marginPt, m_params.spacingPt);
    m_layout = CardLayout::parse(m_params.layoutJson);
    m_batchCode = IsolatedPdfEngine::sanitiseBatchId(m_params.batchId);
    // QColor turns invalid when a channel lies outside 0 to 255, hence the clamp.
    const auto channel = [](int v) { return std::clamp(v, 0, 255); };
    m_baseColor = QColor(channel(m_params.colorRed), channel(m_params.colorGreen), channel(m_params.colorBlue));
    // The border is the base colour darkened to 65 %: a channel of 200 becomes 130.
    m_borderColor = QColor::fromRgbF(float(m_baseColor.redF() * 0.65), float(m_baseColor.greenF() * 0.65),
                                     float(m_baseColor.blueF() * 0.65));
    // Bytes that cannot be decoded give a null image, which painting treats like having no image.
    if (!m_params.backgroundBytes.isEmpty())
        m_background = QImage::fromData(m_params.backgroundBytes);
    if (m_params.showLogo && !m_params.logoBytes.isEmpty())
        m_logo = QImage::fromData(m_params.logoBytes);
}

int CardSheetPainter::pageCount() const
{
    const int capacity = m_grid.pageCapacity();
    // Division rounded up: 45 cards at 20 a page give (45 + 19) / 20 = 3 pages, and no cards give
    // 0. The capacity must be at least 1.
    return int((m_params.cards.size() + std::size_t(capacity) - 1) / std::size_t(capacity));
}

CardSheetPainter::PageRange CardSheetPainter::pageRange(int pageIndex) const
{
    const std::size_t capacity = std::size_t(m_grid.pageCapacity());
    const std::size_t begin = std::size_t(pageIndex) * capacity;
    const std::size_t end = std::min(m_params.cards.size(), begin + capacity);
    PageRange range;
    // A page beyond the last card keeps the range's initial values.
    if (begin >= end)
        return range;
    // A first card without a number takes its position counted from 1: with 20 cards a page, the
    // page at index 2 starts at 41.
    range.first = m_params.cards[begin].sequenceNumber.value_or(std::int64_t(begin) + 1);
    range.last = range.first;
    for (std::size_t i = begin; i < end; ++i) {
        // The end is the highest number on the page, not the last card's. Missing numbers count as
        // 0 and are passed over, so 5, none, 9, 7 gives 5 to 9.
        const auto n = m_params.cards[i].sequenceNumber.value_or(0);
        if (n > 0 && n > range.last)
            range.last = n;
    }
    return range;
}

QFont CardSheetPainter::makeFont(const QPainter& painter, bool bold, double sizePt) const
{
    const QString family = bold ? m_params.boldFontFamily : m_params.regularFontFamily;
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    // The fallback families come last, so they are consulted only for characters the card's own
    // family lacks.
    font.setFamilies(QStringList{family.isEmpty() ? QStringLiteral("Helvetica") : family}
                     + CardFonts::fallbackFamilies());
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Without hinting, glyph widths scale evenly, so text keeps its proportions at any device
    // resolution.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Sizes are points on the sheet; the device may count more dots per inch than the sheet.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    // Qt multiplies a point size by dpi / 72, and this factor cancels that. On a 300 dpi device 12
    // pt is set as 2.88, which comes out as 12 painter units. The floor of 0.01 is there because
    // Qt rejects sizes of zero or less.
    font.setPointSizeF(std::max(sizePt, 0.01) * 72.0 / (dpi > 0 ? dpi : 72));
    return font;
}

CardSheetPainter::Fonts CardSheetPainter::fontsFor(const QPainter& painter) const
{
    Fonts f;
    // Font settings are hundredths of the card's height: with a height of 150 and a font scale of
    // 1, setting 18 becomes 27 pt.
    f.scale = m_grid.cellHeightPt / 100.0 * m_params.fontScale;
    const double sizes[3] = {m_params.dataFontPt, m_params.timeLimitFontPt, m_params.periodFontPt};
    f.network = makeFont(painter, true, m_params.networkFontPt * f.scale);
    f.pin = makeFont(painter, true, m_params.pinFontPt * f.scale);
    for (int i = 0; i < 3; ++i) {
        f.label[i] = makeFont(painter, false, sizes[i] * f.scale);
        f.value[i] = makeFont(painter, true, sizes[i] * f.scale);
    }
    f.type = makeFont(painter, true, m_params.typeFontPt * f.scale);
    // Header fonts are fixed in points, since the header keeps its height whatever the card size.
    f.headerTitle = makeFont(painter, true, 4.5);
    f.headerCards = makeFont(painter, false, 4.0);
    f.headerLabel = makeFont(painter, false, 3.5);
    return f;
}

void CardSheetPainter::paintPage(QPainter& painter, int pageIndex) const
{
    const Fonts fonts = fontsFor(painter);
    const PageRange range = pageRange(pageIndex);
    if (m_grid.showHeader) {
        painter.save();
        const double m = m_grid.marginPt;
        const QRectF box(m, m, A4GridLayout::kPageWidthPt - 2 * m, kHeaderHeight);
        painter.setPen(QPen(kHeaderBorder, 0.8));
        painter.setBrush(kHeaderFill);
        painter.drawRoundedRect(box, 2, 2);

        // The vertical middle shared by everything in the header; `x` below runs from left to
        // right as the parts are placed.
        const double centreY = box.top() + kHeaderPadY + (kHeaderHeight - 2 * kHeaderPadY) / 2;
        double x = box.left() + kHeaderPadX;
        if (!m_logo.isNull()) {
            const QRectF logoBox(x, centreY - kLogoHeight / 2, kLogoWidth, kLogoHeight);
            painter.drawImage(ImageFit::rectFor(m_logo.size(), logoBox, QStringLiteral("contain")), m_logo);
            // The full logo width is reserved even if the fitted image is narrower, so the
            // barcode's place does not depend on the logo's shape.
            x += kLogoWidth;
        } else {
            const QString title = QStringLiteral("MASTER PAGE SCAN");
            // The batch id is cut to 24 characters here to limit the width; the label at the right
            // carries it whole.
            const QString cards = QStringLiteral("Cards ") + QString::number(range.first) + QLatin1Char('-')
                + QString::number(range.last) + QStringLiteral("  |  Batch: ") + m_params.batchId.left(24);
            const QFontMetricsF tm(fonts.headerTitle, painter.device()), cm(fonts.headerCards, painter.device());
            // The two lines are stacked and centred as one block.
            const double height = tm.ascent() + tm.descent() + cm.ascent() + cm.descent();
            const double top = centreY - height / 2;
            painter.setPen(kDarkLabel);
            painter.setFont(fonts.headerTitle);
            painter.drawText(QPointF(x, top + tm.ascent()), title);
            painter.setPen(kLightLabel);
            painter.setFont(fonts.headerCards);
            painter.drawText(QPointF(x, top + tm.ascent() + tm.descent() + cm.ascent()), cards);
            x += std::max(tm.horizontalAdvance(title), cm.horizontalAdvance(cards));
        }
        x += 8;
        // For cards 21 to 40 this reads "PAGE", the batch code, then "21TO40".
        const QString barcodeText = QStringLiteral("PAGE") + m_batchCode + QString::number(range.first)
            + QStringLiteral("TO") + QString::number(range.last);
        const QRectF barcodeBox(x, centreY - kHeaderBarcodeHeight / 2, kHeaderBarcodeWidth, kHeaderBarcodeHeight);
        const QImage barcode = BarcodeSymbol::code128(barcodeText.toLatin1());
        // The whole box is whitened, because drawOnDots() whitens only the symbol and its quiet
        // zone, which may be narrower.
        painter.fillRect(barcodeBox, Qt::white);
        drawOnDots(painter, barcode, CodeKind::code128,
                   CodeFit::of(CodeKind::code128, barcode.width(), kHeaderBarcodeWidth, m_params.dpi), m_params.dpi,
                   barcodeBox.center(), barcodeBox.top(), barcodeBox.bottom(), barcodeBox);
        x += kHeaderBarcodeWidth + 4;
        const QString label = QStringLiteral("PAGE:") + m_params.batchId + QLatin1Char(':')
            + QString::number(range.first) + QLatin1Char(':') + QString::number(range.last);
        const QFontMetricsF lm(fonts.headerLabel, painter.device());
        // Centring on x plus half the text's width makes the label start exactly at x.
        drawCentredRuns(painter, QPointF(x + lm.horizontalAdvance(label) / 2, centreY), {{label, &fonts.headerLabel}},
                        kLightLabel);
        painter.restore();
    }

    const int cols = m_grid.gridCols, rows = m_grid.gridRows;
    const double w = m_grid.cellWidthPt, h = m_grid.cellHeightPt, gap = m_grid.spacingPt;
    const double printable = A4GridLayout::kPageWidthPt - 2 * m_grid.marginPt;
    // The block of columns is centred between the margins: three cells of 100 with gaps of 6 take
    // 312, so a printable width of 552 leaves 120 on each side.
    const double left = m_grid.marginPt + (printable - (cols * w + (cols - 1) * gap)) / 2;
    const std::size_t first = std::size_t(pageIndex) * std::size_t(m_grid.pageCapacity());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::size_t i = first + std::size_t(r * cols + c);
            // The last page may be partly filled. Returning here is fine for the painter, as no
            // saved state is pending.
            if (i >= m_params.cards.size())
                return;
            const QRectF cell(left + c * (w + gap), m_grid.gridTop() + r * (h + gap), w, h);
            paintCardWith(painter, fonts, cell, m_params.cards[i]);
        }
    }
}

// The text of a card's barcode, shared by painting and codeChecks(). A card without a sequence
// number is encoded as 0.
QString CardSheetPainter::cardBarcodeText(const PdfCardEntry& entry) const
{
    return QStringLiteral("CARD") + m_batchCode + QString::number(entry.sequenceNumber.value_or(0));
}

std::vector<CardCodeCheck> CardSheetPainter::codeChecks(const std::vector<PdfCardEntry>& samples) const
{
    // The widest symbol among the samples decides, since more modules need more room. A count of
    // 0, from a code switched off or an empty sample list, produces no check. An encoding failure
    // reaches the caller as an exception.
    int qrModules = 0, barModules = 0;
    for (const PdfCardEntry& e : samples) {
        if (m_params.showQr)
            qrModules = std::max(qrModules, BarcodeSymbol::qrCode(IsolatedPdfEngine::loginUrl(
                                                                      m_params.hotspotDns, e.username, e.password)
                                                                      .toUtf8())
                                                .width());
        if (m_params.showBarcode)
            barModules = std::max(barModules, BarcodeSymbol::code128(cardBarcodeText(e).toLatin1()).width());
    }
    const QSizeF cell(m_grid.cellWidthPt, m_grid.cellHeightPt);
    std::vector<CardCodeCheck> checks;
    if (qrModules > 0)
        checks.push_back(CardCodeRoom::checkQr(qrModules, m_params.qrSizePt, cell, m_params.dpi));
    if (barModules > 0)
        checks.push_back(CardCodeRoom::checkBarcode(barModules, m_params.barcodeSizePt, cell, m_params.dpi));
    return checks;
}

// Builds the fonts anew on each call; paintPage() builds them once and shares them among its
// cards.
void CardSheetPainter::paintCard(QPainter& painter, const QRectF& cell, const PdfCardEntry& entry) const
{
    paintCardWith(painter, fontsFor(painter), cell, entry);
}

void CardSheetPainter::paintCardWith(QPainter& painter, const Fonts& fonts, const QRectF& cell,
                                     const PdfCardEntry& entry) const
{
    // A card without a password leaves its cell blank, without even a border.
    if (entry.password.isEmpty())
        return;
    const double w = cell.width(), h = cell.height();
    painter.save();
    QPainterPath outline;
    outline.addRoundedRect(cell, 3, 3);
    // Keeps the fill, the background image, the texts and the codes inside the rounded corners.
    // Intersecting respects a clip the caller has already set.
    painter.setClipPath(outline, Qt::IntersectClip);
    // A chosen background puts white beneath it instead of the base colour, which also shows when
    // the image could not be decoded.
    const bool white = m_params.hasPresetSlot || m_params.globalBgPath.has_value();
    painter.fillRect(cell, white ? QColor(Qt::white) : m_baseColor);
    if (!m_background.isNull())
        painter.drawImage(ImageFit::rectFor(m_background.size(), cell, m_params.bgFit), m_background);

    const auto centreOf = [&](CardElement e) {
        const CardElementPlacement& p = m_layout.at(e);
        return QPointF(cell.left() + p.x * w, cell.top() + p.y * h);
    };
    const auto colourOf = [&](CardElement e) { return QColor::fromRgba(m_layout.at(e).color); };
    const auto text = [&](CardElement e, std::vector<Run> runs, double sizePt) {
        // The size comes from the settings, not from the layout's font size. A size of 0 hides the
        // element; without this test it would be drawn in makeFont()'s tiny minimum size.
        if (sizePt > 0)
            drawCentredRuns(painter, centreOf(e), runs, colourOf(e));
    };
    const auto value = [](std::int64_t n, const QString& unit) { return QString::number(n) + QLatin1Char(' ') + unit; };

    if (m_params.showNetwork && m_params.networkName && !m_params.networkName->isEmpty())
        text(CardElement::network, {{*m_params.networkName, &fonts.network}}, m_params.networkFontPt * fonts.scale);
    // The PIN has no show flag, so only a size of 0 or less leaves it out.
    text(CardElement::pin, {{QStringLiteral("PIN: ") + entry.password, &fonts.pin}}, m_params.pinFontPt * fonts.scale);
    if (m_params.showData)
        text(CardElement::data,
             {{QStringLiteral("Data Limit: "), &fonts.label[0]},
              {value(m_params.dataLimit, m_params.dataUnit), &fonts.value[0]}},
             m_params.dataFontPt * fonts.scale);
    if (m_params.showTimeLimit)
        text(CardElement::timelimit,
             {{QStringLiteral("Time Limit: "), &fonts.label[1]},
              {value(m_params.activePeriod, m_params.activePeriodUnit), &fonts.value[1]}},
             m_params.timeLimitFontPt * fonts.scale);
    if (m_params.showPeriod)
        text(CardElement::period,
             {{QStringLiteral("Period: "), &fonts.label[2]},
              {value(m_params.totalValidity, m_params.validityUnit), &fonts.value[2]}},
             m_params.periodFontPt * fonts.scale);
    if (m_params.showType)
        text(CardElement::type, {{QString::number(m_params.cardType), &fonts.type}}, m_params.typeFontPt * fonts.scale);

    if (m_params.showQr) {
        const double q = CardCodeRoom::qrSidePt(m_params.qrSizePt, h);
        const QPointF c = centreOf(CardElement::qr);
        const QRectF symbol(c.x() - q / 2, c.y() - q / 2, q, q);
        // The padded square is the room that checkQr() reckons with. The code and its quiet zone
        // may use all of it, while the fallback stays within the inner symbol square.
        const QRectF square = symbol.adjusted(-CardCodeRoom::kPaddingPt, -CardCodeRoom::kPaddingPt,
                                              CardCodeRoom::kPaddingPt, CardCodeRoom::kPaddingPt);
        painter.fillRect(square, Qt::white);
        const QString url = IsolatedPdfEngine::loginUrl(m_params.hotspotDns, entry.username, entry.password);
        const QImage qr = BarcodeSymbol::qrCode(url.toUtf8());
        // The two zeros are the top and bottom of a barcode, which a QR code does not use.
        drawOnDots(painter, qr, CodeKind::qr, CodeFit::of(CodeKind::qr, qr.width(), square.width(), m_params.dpi),
                   m_params.dpi, c, 0, 0, symbol);
    }
    if (m_params.showBarcode) {
        const QSizeF b = CardCodeRoom::barcodeBoxPt(m_params.barcodeSizePt, w, h);
        const QPointF c = centreOf(CardElement::barcode);
        const QRectF box(c.x() - b.width() / 2, c.y() - b.height() / 2, b.width(), b.height());
        painter.fillRect(box, Qt::white);
        const QImage barcode = BarcodeSymbol::code128(cardBarcodeText(entry).toLatin1());
        // Keeps a white strip above and below the bars. Across, the fit gets the full box width,
        // as in checkBarcode(), because the quiet zone already lies within it.
        const double pad = CardCodeRoom::kPaddingPt;
        drawOnDots(painter, barcode, CodeKind::code128,
                   CodeFit::of(CodeKind::code128, barcode.width(), box.width(), m_params.dpi), m_params.dpi, c,
                   box.top() + pad, box.bottom() - pad, box.adjusted(pad, pad, -pad, -pad));
    }
    // Drops the clip before the border is drawn. The pen is centred on the outline, so the clip
    // would cut off its outer 0.25 pt.
    painter.restore();

    painter.save();
    painter.setPen(QPen(m_borderColor, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(cell, 3, 3);
    painter.restore();
}

}  // namespace kiv
