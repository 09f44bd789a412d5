/*
 * Helpers for drawing a card face: a one-entry background cache, font selection and sizing, text
 * measuring and drawing, and code symbols. A caller builds a font with familyFont and sized, puts
 * it into runs, and gives the same runs to runsSize and drawRuns, so measured and drawn widths
 * agree. Failures to load a font or encode a symbol end here as a fallback, not as an exception.
 */
#include "card_face_painting.h"

#include "core/theme/app_colors.h"
#include "core/isolates/barcode_symbol.h"
#include "core/isolates/card_fonts.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kiv {

const QImage& CardBackgroundImage::at(const std::optional<QString>& path)
{
    const QString p = path.value_or(QString());
    if (p.isEmpty() || !QFileInfo::exists(p)) {
        // Forgetting the path as well as the image makes a file that reappears at the same path
        // count as new, so it is read again.
        m_path.clear();
        m_image = QImage();
    } else if (p != m_path) {
        m_path = p;
        m_image = QImage(p);
    }
    return m_image;
}

QFont CardFacePainting::familyFont(QFont base, const QString& fontFamily)
{
    if (fontFamily == QLatin1String("Default") || !CardFonts::choices().contains(fontFamily))
        return base;
    try {
        const CardFontFaces faces = CardFonts::resolve(fontFamily);
        // Reached only when resolve succeeds, so a font that fails to load leaves base as it came.
        // The fallback families follow the chosen one.
        base.setFamilies(QStringList{faces.regularFamily} + CardFonts::fallbackFamilies());
    } catch (const std::exception&) {
    }
    return base;
}

QFont CardFacePainting::sized(QFont font, double pixelSize, int weight, int dpi)
{
    // Points are pixels times 72 over dpi: 16 pixels at 96 dpi give 12 points. Qt rejects point
    // sizes of zero or less, hence the lower bound of 0.01.
    font.setPointSizeF(std::max(pixelSize, 0.01) * 72.0 / (dpi > 0 ? dpi : 96));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QSizeF CardFacePainting::runsSize(const std::vector<CardTextRun>& runs, double lineHeightFactor)
{
    double w = 0, h = 0;
    for (const CardTextRun& r : runs) {
        const QFontMetricsF fm(r.font);
        w += fm.horizontalAdvance(r.text);
        // With a factor of 1.1, a run of 20 pixels counts as 22 high whatever its font metrics
        // say. No runs give a size of 0 by 0.
        h = std::max(h, lineHeightFactor > 0 ? r.pixelSize * lineHeightFactor : fm.height());
    }
    return {w, h};
}

void CardFacePainting::drawRuns(QPainter& p, const QRectF& box, const std::vector<CardTextRun>& runs, const QColor& colour)
{
    double ascent = 0, descent = 0;
    for (const CardTextRun& r : runs) {
        const QFontMetricsF fm(r.font);
        ascent = std::max(ascent, fm.ascent());
        descent = std::max(descent, fm.descent());
    }
    // Centres the tallest ascent plus the deepest descent. With the centre at 50, ascent 12 and
    // descent 4, the baseline is 50 - 8 + 12 = 54 and the text spans 42 to 58.
    const double baseline = box.center().y() - (ascent + descent) / 2 + ascent;
    double x = box.left();
    const double opacity = p.opacity();
    for (const CardTextRun& r : runs) {
        // Multiplies the painter's own opacity instead of replacing it: 0.5 with a run of 0.6
        // draws at 0.3. The starting value is put back after the loop.
        p.setOpacity(opacity * r.opacity);
        p.setPen(colour);
        p.setFont(r.font);
        p.drawText(QPointF(x, baseline), r.text);
        x += QFontMetricsF(r.font).horizontalAdvance(r.text);
    }
    p.setOpacity(opacity);
}

void CardFacePainting::drawSymbol(QPainter& p, const QRectF& box, const QImage& symbol, double border)
{
    p.fillRect(box, AppColors::paper);
    // The white box is already painted, so a null image from encoded shows as an empty box.
    if (symbol.isNull())
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setRenderHint(QPainter::LosslessImageRendering, true);
    p.drawImage(box.adjusted(border, border, -border, -border), symbol);
    p.restore();
}

QImage CardFacePainting::encoded(bool qr, const QString& data)
{
    try {
        return qr ? BarcodeSymbol::qrCode(data.toUtf8()) : BarcodeSymbol::code128(data.toLatin1());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kiv
