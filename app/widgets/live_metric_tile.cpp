/*
 * Draws the metric tiles and the metallic band behind them, and works out which form a tile should
 * take. A caller asks LiveMetricCompactScope::of whether a tile sits under a scope, passes the
 * answer to liveMetricTileFormFor and hands the result to setForm. The form fixes the tile's
 * height and its paint layout, while setData changes only what is drawn. Painting computes
 * positions from left to right and mirrors them for right-to-left layouts.
 */
#include "live_metric_tile.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

namespace kiv {

namespace {
// Height in pixels of the line under the band. Layout code rounds it up to 3, while painting uses
// the exact 2.5.
constexpr double kBandUnderline = 2.5;

// A font of the widget's family at a pixel size, shrunk until the text fits the width when asked.
QFont tileSizedFont(const QFont& base, double pixelSize, int weight, const QString& text, int width, bool fit)
{
    QFont f = base;
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(QFont::Weight(weight));
    if (fit) {
        // Steps down by half a pixel, but font sizes are whole, so a real change takes about two
        // rounds: from 13 the sizes set are 13, 13, 12, 12 and so on. The last pass runs at 6.5,
        // which rounds to 7, so text that is still too wide at 7 px stays too wide.
        for (double size = pixelSize; size > 6 && QFontMetrics(f).horizontalAdvance(text) > width; size -= 0.5)
            f.setPixelSize(qMax(1, qRound(size)));
    }
    return f;
}

void drawTileIconBox(QPainter& p, const QRect& box, const LiveMetricTile::Data& d, int iconSize)
{
    QColor tint = d.accent;
    tint.setAlphaF(0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(box, 6, 6);
    const QPixmap icon = MaterialIcons::icon(d.icon, d.accent).pixmap(iconSize, iconSize);
    // QRect::center rounds down when the side is even, hence the extra pixel. In a 24 px box the
    // centre is at offset 11, and 11 - 7 + 1 puts a 14 px icon 5 px from both sides.
    p.drawPixmap(box.center() - QPoint(iconSize / 2, iconSize / 2) + QPoint(1, 1), icon);
}

void drawTileBar(QPainter& p, const QRectF& track, const LiveMetricTile::Data& d, bool rtl)
{
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::outlineStrong);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    QRectF fill = track;
    // Values outside 0 to 1 are clamped: 1.4 fills the track and -0.2 leaves it empty.
    fill.setWidth(track.width() * std::clamp(d.barValue, 0.0, 1.0));
    // In right-to-left layouts the bar grows from the right end.
    if (rtl)
        fill.moveRight(track.right());
    p.setBrush(d.barColor);
    p.drawRoundedRect(fill, track.height() / 2, track.height() / 2);
}
}  // namespace

LiveMetricTile::LiveMetricTile(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Repaints without a new layout pass, because the size hints depend on the form and not on the
// data.
void LiveMetricTile::setData(Data data)
{
    m_data = std::move(data);
    setAccessibleName(m_data.label + QStringLiteral(" ") + m_data.value);
    updateTip();
    update();
}

void LiveMetricTile::setForm(Form form)
{
    if (m_form == form)
        return;
    m_form = form;
    updateTip();
    // The vertical size policy is Fixed, so the parent layout must ask for the new height, for
    // example 46 after 90.
    updateGeometry();
    update();
}

void LiveMetricTile::updateTip()
{
    // The compact row does not paint the caption, so the tooltip carries it; the other forms show
    // it in the pill and clear the tooltip.
    setToolTip(m_form == Form::compactRow ? m_data.label + QStringLiteral(" - ") + m_data.caption : QString());
}

int LiveMetricTile::tileHeight() const
{
    switch (m_form) {
    case Form::regular:
        return 90;
    case Form::compact:
        return compactHeightFor(false);
    case Form::compactRow:
        return compactHeightFor(true);
    }
    return 90;
}

QSize LiveMetricTile::sizeHint() const { return {m_form == Form::regular ? 140 : 90, tileHeight()}; }
QSize LiveMetricTile::minimumSizeHint() const { return {40, tileHeight()}; }

void LiveMetricTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrors a left-to-right rectangle when the layout runs the other way: in a tile 100 px wide,
    // a 22 px box at x = 6 moves to x = 72.
    const auto visual = [&](const QRect& r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
    // Half the 1.2 px pen width, so that the outer half of the border is not cut off at the
    // widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    QLinearGradient face(card.topLeft(), card.bottomLeft());
    face.setColorAt(0, AppColors::tileTop);
    face.setColorAt(1, AppColors::tileBottom);
    p.setPen(QPen(AppColors::tileEdge, 1.2));
    p.setBrush(face);
    p.drawRoundedRect(card, 10, 10);

    const Qt::Alignment leading = Qt::AlignLeading | Qt::AlignVCenter;
    if (m_form == Form::compactRow) {
        const int pad = 6;
        const QRect iconBox(pad, (height() - 22) / 2, 22, 22);
        drawTileIconBox(p, visual(iconBox), m_data, 13);
        // QRect::right is the last pixel inside the box, 27 here, so 1 is added to get past it and
        // 6 for the gap: the text starts at 34.
        const int textLeft = iconBox.right() + 1 + 6;
        const int textWidth = width() - textLeft - pad;
        const QFont valueFont = tileSizedFont(font(), 13, QFont::Black, m_data.value, textWidth, true);
        const QFont labelFont = tileSizedFont(font(), 9.5, QFont::Normal, m_data.label, textWidth, true);
        const int valueH = QFontMetrics(valueFont).height();
        const int labelH = QFontMetrics(labelFont).height();
        const int barH = m_data.showBar ? 4 : 0;
        // Centres value, label and bar as one block. The bar's 4 px are a 2 px gap and the 2 px
        // track drawn below.
        int y = (height() - valueH - labelH - barH) / 2;
        p.setFont(valueFont);
        p.setPen(AppColors::onSurface);
        p.drawText(visual(QRect(textLeft, y, textWidth, valueH)), leading, m_data.value);
        y += valueH;
        p.setFont(labelFont);
        p.setPen(AppColors::tileLabel);
        p.drawText(visual(QRect(textLeft, y, textWidth, labelH)), leading, m_data.label);
        if (m_data.showBar)
            drawTileBar(p, QRectF(visual(QRect(textLeft, y + labelH + 2, textWidth, 2))), m_data, rtl);
        return;
    }

    const bool compact = m_form == Form::compact;
    const int pad = compact ? 8 : 10;
    const int inner = width() - 2 * pad;
    const int box = compact ? 20 : 24;
    drawTileIconBox(p, visual(QRect(pad, pad, box, box)), m_data, compact ? 12 : 14);

    // The caption pill at the trailing end of the top row; it may shrink.
    QFont pillFont = font();
    pillFont.setPixelSize(compact ? 9 : 10);
    pillFont.setWeight(QFont::DemiBold);
    const QFontMetrics pm(pillFont);
    // Text width plus 6 px on both sides, capped so the pill stays 4 px clear of the icon box. A
    // regular tile 140 px wide has 120 px inside, which leaves at most 120 - 24 - 4 = 92 for the
    // pill.
    const int pillW = qMin(pm.horizontalAdvance(m_data.caption) + 12, inner - box - 4);
    const QRect pill = visual(QRect(width() - pad - pillW, pad + (box - pm.height() - 2) / 2, pillW, pm.height() + 2));
    // Live wins when both flags are set; the text colour below follows the same order.
    const QColor pillFill = m_data.isLive ? AppColors::pillLive : (m_data.isWarning ? AppColors::pillWarning : AppColors::pillPlain);
    const QColor pillText = m_data.isLive ? AppColors::pillLiveText
                                          : (m_data.isWarning ? AppColors::pillWarningText : AppColors::pillPlainText);
    p.setPen(Qt::NoPen);
    p.setBrush(pillFill);
    p.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    p.setFont(pillFont);
    p.setPen(pillText);
    p.drawText(pill, Qt::AlignCenter, pm.elidedText(m_data.caption, Qt::ElideRight, pill.width() - 6));

    // Compact tiles shrink value and label to the width, while regular ones keep their size and
    // are elided when drawn.
    const QFont valueFont = tileSizedFont(font(), compact ? 14 : 18, QFont::Black, m_data.value, inner, compact);
    const QFont labelFont = tileSizedFont(font(), compact ? 10 : 11.5, QFont::Normal, m_data.label, inner, compact);
    const int valueH = QFontMetrics(valueFont).height();
    const int labelH = QFontMetrics(labelFont).height();
    const int barBlock = m_data.showBar ? (compact ? 4 : 5.5) : 0;
    // Stacked up from the bottom edge, so the value moves up when there is a bar. In a compact
    // tile 70 px high with a bar, the label ends at 70 - 8 - 4 = 58 and the bar takes 60 to 62,
    // where the padding begins.
    int y = height() - pad - barBlock - labelH - (compact ? 1 : 3) - valueH;
    p.setFont(valueFont);
    p.setPen(AppColors::onSurface);
    const QFontMetrics vm(valueFont);
    p.drawText(visual(QRect(pad, y, inner, valueH)), leading, compact ? m_data.value : vm.elidedText(m_data.value, Qt::ElideRight, inner));
    y += valueH + (compact ? 1 : 3);
    p.setFont(labelFont);
    p.setPen(AppColors::tileLabel);
    const QFontMetrics lm(labelFont);
    p.drawText(visual(QRect(pad, y, inner, labelH)), leading, compact ? m_data.label : lm.elidedText(m_data.label, Qt::ElideRight, inner));
    if (m_data.showBar) {
        const double barH = compact ? 2 : 2.5;
        // visualRect works in whole pixels, so the track is mirrored at 3 px high and then trimmed
        // to 2 or 2.5.
        drawTileBar(p, QRectF(visual(QRect(pad, y + labelH + (compact ? 2 : 3), inner, 3))).adjusted(0, 0, 0, barH - 3), m_data, rtl);
    }
}

LiveMetricsBanner::LiveMetricsBanner(QWidget* content, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("live_metrics_banner"));
    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(content);
    setPhoneLayout(false, false);
}

void LiveMetricsBanner::setPhoneLayout(bool phone, bool landscape)
{
    // Landscape is tested first and gives the tightest spacing even when phone is false.
    const int v = landscape ? 4 : (phone ? 7 : 12);
    const int h = landscape || phone ? 10 : 14;
    m_gap = landscape ? 2 : 3;
    // The bottom margin also keeps the content off the gap and the line. The regular layout gives
    // 12 + 3 + 3 = 18, a phone 7 + 3 + 3 = 13 and landscape 4 + 2 + 3 = 9.
    m_layout->setContentsMargins(h, v, h, v + m_gap + int(std::ceil(kBandUnderline)));
    update();
}

void LiveMetricsBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int line = int(std::ceil(kBandUnderline));
    // Must leave out the same gap and rounded line height that setPhoneLayout adds to the bottom
    // margin, or the content would no longer sit evenly in the band. The strip between band and
    // line is left unpainted.
    const QRectF band(0, 0, width(), height() - m_gap - line);
    QLinearGradient steel(band.topLeft(), band.bottomRight());
    steel.setColorAt(0, AppColors::bandSteel1);
    steel.setColorAt(0.35, AppColors::bandSteel2);
    steel.setColorAt(0.7, AppColors::bandSteel3);
    steel.setColorAt(1, AppColors::bandSteel4);
    p.fillRect(band, steel);
    p.fillRect(QRectF(0, 0, width(), 1), AppColors::bandTopBorder);
    p.fillRect(QRectF(0, band.bottom() - 1, width(), 1), AppColors::bandBottomBorder);
    p.fillRect(QRectF(0, height() - kBandUnderline, width(), kBandUnderline), AppColors::bandUnderline);
}

LiveMetricCompactScope::LiveMetricCompactScope(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("live_metric_compact_scope"));
}

// Walks up from the parent, so a scope does not count as being under itself and null gives false.
// The answer holds for the present parents only: ask after the widget has been put in its place.
bool LiveMetricCompactScope::of(const QWidget* widget)
{
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<const LiveMetricCompactScope*>(w))
            return true;
    return false;
}

LiveMetricTile::Form liveMetricTileFormFor(bool compactScope, bool phoneLandscape)
{
    // Without a scope the tile stays regular, even in a phone lying sideways.
    if (!compactScope)
        return LiveMetricTile::Form::regular;
    return phoneLandscape ? LiveMetricTile::Form::compactRow : LiveMetricTile::Form::compact;
}

}  // namespace kiv
