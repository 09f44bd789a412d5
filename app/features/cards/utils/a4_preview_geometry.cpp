/*
 * Turns page measures in points into view pixels through one scale, the sheet's width over the
 * page's width, and fills a single value object with the results. Header and grid follow that
 * scale directly; texts and codes follow `unit`, so they grow with the card's height. Elements
 * keep their places as fractions of a card, and `centreIn` and `boxIn` turn those into pixels for
 * a given cell afterwards.
 */
#include "a4_preview_geometry.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// 5 and "GB" give "5 GB".
QString withUnit(std::int64_t value, const QString& unit) { return QString::number(value) + QLatin1Char(' ') + unit; }

}  // namespace

QColor A4PreviewGeometry::darkened(QColor colour)
{
    // A channel of 255 becomes 165.75 and is rounded to 166.
    const auto dim = [](int channel) { return int(std::lround(channel * 0.65)); };
    return QColor(dim(colour.red()), dim(colour.green()), dim(colour.blue()), 255);
}

QPointF A4PreviewGeometry::centreIn(const QRectF& cell, const A4PreviewElement& e)
{
    // In a cell that starts at 100 and is 200 wide, a fraction of 0.25 lies at 150.
    return {cell.left() + e.at.x() * cell.width(), cell.top() + e.at.y() * cell.height()};
}

QRectF A4PreviewGeometry::boxIn(const QRectF& cell, const A4PreviewElement& e, const QSizeF& size)
{
    const QPointF c = centreIn(cell, e);
    // The box is not held inside the cell: one 20 wide around a centre at 5 starts at -5.
    return {c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()};
}

A4PreviewGeometry A4PreviewGeometry::compute(const A4PreviewInputs& in, double sheetWidthPx, bool backgroundUsable)
{
    const CardSettings& st = in.settings;
    const CardTemplate& t = in.cardTemplate;
    A4PreviewGeometry g;
    const CardPrintGeometry pg = st.printGeometry();
    // Card height is passed before card width here. From this call on, columns, rows, margin and
    // spacing are read from the computed grid and not from the settings, so cells, header and
    // capacity describe the same sheet.
    g.grid = A4GridLayout::compute(pg.cardHeightPt, pg.cardWidthPt, pg.gridCols, pg.gridRows, pg.manualMode, pg.marginPt,
                                   pg.spacingPt);
    g.scale = sheetWidthPx / A4GridLayout::kPageWidthPt;
    g.capacity = g.grid.gridCols * g.grid.gridRows;
    const double s = g.scale;
    const double margin = g.grid.marginPt * s;

    g.headerShown = g.grid.showHeader;
    if (g.headerShown) {
        // With 51 cells the header reads "Cards 1-51" and its barcode holds "PAGEPREVIEW1TO51".
        const QString n = QString::number(g.capacity);
        g.headerBox = QRectF(margin, margin, sheetWidthPx - 2 * margin, kHeaderHeightPt * s);
        g.headerTitle = QStringLiteral("MASTER PAGE SCAN");
        g.headerCards = QStringLiteral("Cards 1-") + n + QStringLiteral("  |  Batch: PREVIEW");
        g.headerBarcodeData = QStringLiteral("PAGEPREVIEW1TO") + n;
        g.headerCode = QStringLiteral("PAGE:PREVIEW:1:") + n;
        g.headerTitlePx = 4.5 * s;
        g.headerCardsPx = 4 * s;
        g.headerCodePx = 3.5 * s;
        g.headerBarcode = QSizeF(200 * s, 13 * s);
        g.headerGapAfterText = 8 * s;
        g.headerGapAfterBarcode = 4 * s;
    }

    const double w = g.grid.cellWidthPt * s;
    const double h = g.grid.cellHeightPt * s;
    const double gap = g.grid.spacingPt * s;
    const double top = g.grid.gridTop() * s;
    // A negative capacity cast to size_t would become a huge number and make reserve throw, hence
    // the floor of 0.
    g.cells.reserve(std::size_t(std::max(g.capacity, 0)));
    for (int i = 0; i < g.grid.gridRows; ++i) {
        for (int j = 0; j < g.grid.gridCols; ++j) {
            // Counts row by row, so cells and PINs share one index: with 3 columns, row 2 and
            // column 1 give 7. Cells beyond the last run's PINs get the placeholder.
            const int index = i * g.grid.gridCols + j;
            g.cells.emplace_back(margin + j * (w + gap), top + i * (h + gap), w, h);
            g.cellPins << (index < in.pins.size() ? in.pins[index] : kPlaceholderPin);
        }
    }

    // The code and font sizes of the settings are multiplied by this: in a cell 150 pixels high, a
    // size of 10 becomes 15 pixels.
    g.unit = h / 100.0;
    g.backgroundUsed = backgroundUsable;
    const QColor cardColour = QColor::fromRgba(t.cardColor);
    // A preset slot or a usable background gives a white face; the border keeps the darkened card
    // colour in either case.
    g.face = t.kivTemplateId || backgroundUsable ? QColor(Qt::white) : cardColour;
    g.border = darkened(cardColour);

    // std::clamp needs its lower bound not to exceed the upper one, so the 18 pixel floor gives
    // way in small cells: at a height of 10 both bounds are 9.5. At a height of 100, a size of 12
    // is raised to 18.
    const double q = std::clamp(st.qrSizePt * g.unit, std::min(kQrFloorPx, 0.95 * h), 0.95 * h);
    g.qrBox = QSizeF(q + 2, q + 2);
    // Here the upper bound is raised instead, so the barcode box keeps at least 8 by 4 pixels even
    // where the cell is smaller. The width aims at four times the height, but each is limited by
    // its own side of the cell.
    const double barHeight = std::clamp(st.barcodeSizePt * g.unit, 4.0, std::max(4.0, 0.85 * h));
    const double barWidth = std::clamp(4 * st.barcodeSizePt * g.unit, 8.0, std::max(8.0, 0.95 * w));
    g.barcodeBox = QSizeF(barWidth, barHeight);

    const CardLayout layout = CardLayout::parseWhole(st.layoutJson);
    const CardPrintOptions& o = in.options;
    // The font scale applies to texts alone; the code boxes above do not use it.
    const auto text = [&](double sizePt) { return sizePt * g.unit * st.fontScale; };
    for (CardElement e : kAllCardElements) {
        A4PreviewElement el;
        el.element = e;
        const CardElementPlacement& p = layout.at(e);
        el.at = QPointF(p.x, p.y);
        el.colour = QColor::fromRgba(p.color);
        // Stays true for the PIN, which has no print option and is therefore listed each time.
        bool shown = true;
        switch (e) {
        case CardElement::network:
            shown = o.network;
            el.value = t.networkName;
            el.fontPx = text(st.networkFontPt);
            break;
        case CardElement::pin:
            el.label = QStringLiteral("PIN: ");
            el.fontPx = text(st.pinFontPt);
            break;
        case CardElement::data:
            shown = o.dataLimit;
            el.label = QStringLiteral("Data Limit: ");
            el.value = withUnit(t.dataLimit, t.dataUnit);
            el.fontPx = text(st.dataFontPt);
            break;
        // "Time Limit" shows the active period, while "Period" below shows the total validity.
        case CardElement::timelimit:
            shown = o.timeLimit;
            el.label = QStringLiteral("Time Limit: ");
            el.value = withUnit(t.activePeriod, t.activePeriodUnit);
            el.fontPx = text(st.timeLimitFontPt);
            break;
        case CardElement::period:
            shown = o.period;
            el.label = QStringLiteral("Period: ");
            el.value = withUnit(t.totalValidity, t.validityUnit);
            el.fontPx = text(st.periodFontPt);
            break;
        case CardElement::type:
            shown = o.cardType;
            el.value = QString::number(t.cardType);
            el.fontPx = text(st.typeFontPt);
            break;
        // The codes carry no text or font size; their sizes are in `qrBox` and `barcodeBox`.
        case CardElement::qr: shown = o.qr; break;
        case CardElement::barcode: shown = o.barcode; break;
        }
        if (shown)
            g.elements.push_back(std::move(el));
    }
    return g;
}

}  // namespace kiv
