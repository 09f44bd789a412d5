/*
 * Draws the page in its own coordinates at zoom 1 and lets the painter's transform apply zoom and
 * pan. The fitted page follows from the widget's size alone; zoom and pan are kept apart from it
 * and survive new inputs and resizing. Wheel and drag events change them through zoomBy and panBy,
 * which clamp the pan and ask for a repaint. Each paint computes the geometry afresh from the
 * stored inputs, prepares what the cards share, then draws shadow, page, header and cards in that
 * order.
 */
#include "a4_sheet_view.h"

#include "card_face_painting.h"
#include "core/theme/app_colors.h"
#include "core/isolates/image_fit.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

constexpr double kSheetRatio = 210.0 / 297.0;
constexpr double kInset = 8;
constexpr double kCardRadius = 3;
constexpr double kCardBorder = 0.5;
constexpr QColor kSheetBorder = AppColors::sheetBorder;
constexpr QColor kHeaderFill = AppColors::sheetHeaderFill;
constexpr QColor kHeaderBorder = AppColors::sheetHeaderBorder;

}  // namespace

A4SheetView::A4SheetView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("a4_sheet"));
    // Card positions count from the sheet's left edge in every language.
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(120, 160);
    setCursor(Qt::OpenHandCursor);
}

void A4SheetView::setInputs(const A4PreviewInputs& inputs)
{
    m_inputs = inputs;
    update();
}

// The tighter side decides. A widget of 316 × 616 leaves 300 × 600 inside the inset; the height
// would allow a width of 424, so the width wins and the sheet is 300 × 424.3. Without room the
// result is empty, and paintEvent then draws nothing.
QRectF A4SheetView::fittedSheet() const
{
    const QRectF room = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    if (room.width() <= 0 || room.height() <= 0)
        return {};
    const double w = std::min(room.width(), room.height() * kSheetRatio);
    const double h = w / kSheetRatio;
    return {room.center().x() - w / 2, room.center().y() - h / 2, w, h};
}

// The pan is in widget pixels and is not scaled by the zoom.
QRectF A4SheetView::sheetRect() const
{
    const QRectF fitted = fittedSheet();
    const QPointF c = fitted.center() + m_pan;
    const QSizeF size = fitted.size() * m_zoom;
    return {c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()};
}

// A background counts as present here when its file exists; the image is not decoded.
A4PreviewGeometry A4SheetView::geometry() const
{
    const QString path = m_inputs.settings.globalBgPath.value_or(QString());
    return A4PreviewGeometry::compute(m_inputs, fittedSheet().width(), !path.isEmpty() && QFileInfo::exists(path));
}

void A4SheetView::zoomBy(double factor, const QPointF& anchor)
{
    // At a zoom limit the value stays the same and the call ends without a repaint. Otherwise the
    // scaling below uses next / m_zoom, not the factor, because clamping may have shortened the
    // step: from 6, a factor of 2 reaches only 8.
    const double next = std::clamp(m_zoom * factor, kMinZoom, kMaxZoom);
    if (next == m_zoom)
        return;
    // Keep the sheet point under the anchor where it is.
    const QPointF centre = fittedSheet().center() + m_pan;
    // With the centre at x = 200, the anchor at 300 and a zoom from 1 to 2, the distance grows
    // from 100 to 200. The centre must move to 100, so the pan becomes -100. The clamp that
    // follows may still shift the sheet under the anchor.
    const QPointF fromCentre = (anchor - centre) * (next / m_zoom);
    m_zoom = next;
    m_pan = anchor - fromCentre - fittedSheet().center();
    clampPan();
    update();
}

void A4SheetView::panBy(const QPointF& delta)
{
    m_pan += delta;
    clampPan();
    update();
}

// Called after each change of zoom, pan or widget size, since all three affect the limits. A sheet
// drawn 800 wide in a 400 wide view may move 200 + 60 = 260 either way; one that fits may move
// only the slack.
void A4SheetView::clampPan()
{
    // The sheet may leave the view by its overhang plus the slack on each side.
    const QSizeF sheet = fittedSheet().size() * m_zoom;
    const double rx = std::max(0.0, (sheet.width() - width()) / 2) + kPanSlack;
    const double ry = std::max(0.0, (sheet.height() - height()) / 2) + kPanSlack;
    m_pan.setX(std::clamp(m_pan.x(), -rx, rx));
    m_pan.setY(std::clamp(m_pan.y(), -ry, ry));
}

void A4SheetView::paintEvent(QPaintEvent*)
{
    // Counted before the empty check, so a paint that draws nothing counts too.
    ++m_paintCount;
    const QRectF fitted = fittedSheet();
    if (fitted.isEmpty())
        return;
    QPainter p(this);
    p.setLayoutDirection(Qt::LeftToRight);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    const QRectF sheet = sheetRect();
    // From here on the origin is the page's corner and lengths are those of zoom 1, which is why
    // the geometry below takes the fitted width and not the zoomed one.
    p.translate(sheet.topLeft());
    p.scale(m_zoom, m_zoom);
    const QRectF page(0, 0, fitted.width(), fitted.height());
    // Three overlapping rectangles, the widest first, build up the shadow towards the page. The
    // integer division gives shades 7, 9 and 14.
    for (int i = 3; i >= 1; --i)
        p.fillRect(page.translated(0, 2).adjusted(-i, -i, i, i), AppColors::shade(10 / i + 4));
    p.fillRect(page, AppColors::paper);
    // Dividing by the zoom cancels the painter's scale, so this line stays one pixel wide; the
    // header and card borders do grow with the zoom.
    p.setPen(QPen(kSheetBorder, 1 / m_zoom));
    p.drawRect(page);

    // Loaded before the geometry, which needs to know whether there is a picture to use.
    const QImage& bg = m_background.at(m_inputs.settings.globalBgPath);
    const A4PreviewGeometry g =
        A4PreviewGeometry::compute(m_inputs, fitted.width(), !bg.isNull());
    const int dpi = logicalDpiY();

    if (g.headerShown) {
        p.setPen(QPen(kHeaderBorder, 0.8));
        p.setBrush(kHeaderFill);
        p.drawRoundedRect(g.headerBox, 2, 2);
        const QRectF inner = g.headerBox.adjusted(4, 1.5, -4, -1.5);
        const QFont title = CardFacePainting::sized(font(), g.headerTitlePx, 700, dpi);
        const QFont cards = CardFacePainting::sized(font(), g.headerCardsPx, 400, dpi);
        const QFont code = CardFacePainting::sized(font(), g.headerCodePx, 400, dpi);
        const QFontMetricsF tm(title), cm(cards);
        // The wider of the two lines sets where the barcode starts, so neither can run into it.
        const double textWidth = std::max(tm.horizontalAdvance(g.headerTitle), cm.horizontalAdvance(g.headerCards));
        const double textTop = inner.center().y() - (tm.height() + cm.height()) / 2;
        p.setPen(AppColors::paperInk);
        p.setFont(title);
        // drawText takes the baseline at a point, hence the ascent added to the top of the line.
        p.drawText(QPointF(inner.left(), textTop + tm.ascent()), g.headerTitle);
        p.setFont(cards);
        p.drawText(QPointF(inner.left(), textTop + tm.height() + cm.ascent()), g.headerCards);
        double x = inner.left() + textWidth + g.headerGapAfterText;
        const QRectF barcode(x, inner.center().y() - g.headerBarcode.height() / 2, g.headerBarcode.width(), g.headerBarcode.height());
        CardFacePainting::drawSymbol(p, barcode, CardFacePainting::encoded(false, g.headerBarcodeData), 0);
        x = barcode.right() + g.headerGapAfterBarcode;
        p.setFont(code);
        p.setPen(AppColors::paperInk);
        const QFontMetricsF km(code);
        p.drawText(QPointF(x, inner.center().y() - km.height() / 2 + km.ascent()), g.headerCode);
    }

    // Once per paint: the symbols, the fonts and the runs that do not change from card to card.
    const QImage qr = CardFacePainting::encoded(true, A4PreviewGeometry::kQrText);
    const QImage bar = CardFacePainting::encoded(false, A4PreviewGeometry::kBarcodeText);
    const QFont base = CardFacePainting::familyFont(font(), m_inputs.settings.fontFamily);
    // Holds a pointer into g.elements, so g must outlive the list and stay unchanged. Symbol
    // elements keep their place in it without runs, which preserves the drawing order.
    struct Prepared {
        const A4PreviewElement* element;
        std::vector<CardTextRun> runs;
        double lineHeight = 0;
    };
    std::vector<Prepared> prepared;
    for (const A4PreviewElement& e : g.elements) {
        Prepared item{&e, {}, 0};
        if (!e.isText()) {
            prepared.push_back(std::move(item));
            continue;
        }
        const bool labelled =
            e.element == CardElement::data || e.element == CardElement::timelimit || e.element == CardElement::period;
        if (labelled) {
            item.runs = {{e.label, CardFacePainting::sized(base, e.fontPx, 400, dpi), 0.78, e.fontPx},
                         {e.value, CardFacePainting::sized(base, e.fontPx, 700, dpi), 1, e.fontPx}};
            item.lineHeight = CardFacePainting::kLabelledLineHeight;
        } else if (e.element == CardElement::pin) {
            // Only the label is known here; the PIN differs per card and is added in the cell
            // loop.
            item.runs = {{e.label, CardFacePainting::sized(base, e.fontPx, 900, dpi), 1, e.fontPx}};
        } else {
            item.runs = {{e.value, CardFacePainting::sized(base, e.fontPx, 700, dpi), 1, e.fontPx}};
        }
        prepared.push_back(std::move(item));
    }

    for (std::size_t c = 0; c < g.cells.size(); ++c) {
        const QRectF cell = g.cells[c];
        QPainterPath outline;
        outline.addRoundedRect(cell, kCardRadius, kCardRadius);
        p.save();
        // Clips the face, the picture and the elements to the rounded corners.
        p.setClipPath(outline);
        p.fillPath(outline, g.face);
        if (g.backgroundUsed)
            p.drawImage(ImageFit::rectFor(bg.size(), cell, m_inputs.settings.bgFit), bg);
        for (Prepared& item : prepared) {
            const A4PreviewElement& e = *item.element;
            if (e.element == CardElement::qr) {
                const QRectF box = A4PreviewGeometry::boxIn(cell, e, g.qrBox);
                // The code sits 70 px wide in a 90 px square: a 10 px quiet zone on each side.
                const QRectF code = box.adjusted(1, 1, -1, -1);
                // Covers the card's face or picture, so the code stands on plain paper.
                p.fillRect(box, AppColors::paper);
                CardFacePainting::drawSymbol(p, code, qr, code.width() * 10.0 / 90.0);
            } else if (e.element == CardElement::barcode) {
                CardFacePainting::drawSymbol(p, A4PreviewGeometry::boxIn(cell, e, g.barcodeBox), bar, 1);
            } else {
                // Works on a copy, so the shared runs stay as prepared while this card's PIN joins
                // the label. cellPins needs an entry for each cell that shows a PIN.
                std::vector<CardTextRun> runs = item.runs;
                if (e.element == CardElement::pin)
                    runs.front().text = e.label + g.cellPins[int(c)];
                const QSizeF size = CardFacePainting::runsSize(runs, item.lineHeight);
                CardFacePainting::drawRuns(p, A4PreviewGeometry::boxIn(cell, e, size), runs, e.colour);
            }
        }
        // Drops the clip before the border is drawn; otherwise the outer half of its line would be
        // cut off.
        p.restore();
        p.setPen(QPen(g.border, kCardBorder));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    }
}

void A4SheetView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch reports 120. One notch zooms by 1.15, two by 1.3225, and a notch back
    // divides by the same amount.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.15, steps), event->position());
    // Accepted even without a vertical step, so a scrolling parent does not move as well.
    event->accept();
}

void A4SheetView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void A4SheetView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragFrom)
        return;
    const QPointF now = event->position();
    panBy(now - *m_dragFrom);
    // Moves the origin along, as each event pans only by the distance since the last one.
    m_dragFrom = now;
}

void A4SheetView::mouseReleaseEvent(QMouseEvent*)
{
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
}

void A4SheetView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The fitted sheet has changed with the widget, so the old pan may lie outside the new limits.
    clampPan();
}

}  // namespace kiv
