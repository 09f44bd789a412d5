/*
 * Lays out and paints a card whose height depends on its width. Everything is derived from the
 * current data: metrics() turns scale, compact and prominent into sizes and fonts, heightForWidth
 * adds them up, and paintEvent walks down the card in the same steps, so a change to one of these
 * must be made in the other. Wrapped caption lines and rendered icons are cached between paints. A
 * caption width of -1 marks the lines as stale, and setData and event set it when something other
 * than the width could change the wrapping.
 */
#include "financial_kpi_tile.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/ui_font.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kiv {

// The defaults are the sizes of a normal tile at scale 1; metrics() overwrites every one of them.
struct FinancialKpiTile::Metrics {
    double s = 1;
    double padH = 16, padV = 14;
    double stripe = 4;
    double radius = 14;
    double circle = 34, iconPx = 18;
    double gapBelowLabel = 8, gapBelowValue = 4;
    QFont label, value, subtitle, badge;
};

FinancialKpiTile::FinancialKpiTile(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With a fixed vertical policy the layout takes the height from heightForWidth, so a narrower
    // tile may grow by a caption line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

FinancialKpiTile::Metrics FinancialKpiTile::metrics() const
{
    Metrics m;
    // Zero or negative scales count as 1. At scale 1.5 a compact tile gets a circle of 28 * 1.5 =
    // 42 and a vertical padding of 15.
    const double s = m.s = m_data.scale > 0 ? m_data.scale : 1.0;
    m.padH = 16 * s;
    m.padV = (m_data.compact ? 10 : 14) * s;
    m.stripe = 4 * s;
    m.radius = 14 * s;
    m.circle = (m_data.compact ? 28 : 34) * s;
    m.iconPx = (m_data.compact ? 16 : 18) * s;
    m.gapBelowLabel = (m_data.compact ? 6 : 8) * s;
    m.gapBelowValue = 4 * s;
    m.label = uiFont(13 * s, QFont::DemiBold);
    m.value = uiFont((m_data.prominent ? 28 : 22) * s, QFont::Bold);
    m.subtitle = uiFont(11.5 * s, QFont::Normal);
    m.badge = uiFont(11 * s, QFont::Bold);
    return m;
}

QColor FinancialKpiTile::effectiveAccent() const { return m_data.alertText ? AppColors::financeAlert : m_data.accent; }

void FinancialKpiTile::setData(FinancialKpiTileData data)
{
    if (data == m_data)
        return;
    // Only what heightForWidth depends on asks for a new layout. For the subtitle that is its
    // presence, not its wording; a new figure or alert needs just a repaint, since both are fitted
    // into the width available.
    const bool sized = data.label != m_data.label || data.subtitle.has_value() != m_data.subtitle.has_value() ||
                       data.prominent != m_data.prominent || data.scale != m_data.scale || data.compact != m_data.compact;
    // The cached lines are checked against the width alone, so a new text, font size or circle
    // size must discard them here. Both comparisons need the old data and so come before the move.
    if (data.label != m_data.label || data.scale != m_data.scale || data.compact != m_data.compact)
        m_captionWidth = -1;
    m_data = std::move(data);
    setToolTip(m_data.tooltip.value_or(QString()));
    setAccessibleName(m_data.label + QLatin1Char(' ') + m_data.value);
    if (sized)
        updateGeometry();
    update();
}

int FinancialKpiTile::labelLines(int width) const
{
    const Metrics m = metrics();
    // What remains beside the stripe, both paddings, the circle and its gap: a plain 220-wide tile
    // at scale 1 leaves 220 - 4 - 32 - 34 - 8 = 142 for the caption. A longer text counts as two
    // lines, the most that painting shows.
    const double textWidth = std::max(10.0, width - m.stripe - 2 * m.padH - m.circle - 8 * m.s);
    return QFontMetricsF(m.label).horizontalAdvance(m_data.label) > textWidth ? 2 : 1;
}

int FinancialKpiTile::heightForWidth(int width) const
{
    const Metrics m = metrics();
    // The circle sets the least height of the caption row, so a single line does not crop it.
    const double labelHeight = std::max(QFontMetricsF(m.label).lineSpacing() * labelLines(width), m.circle);
    double h = m.padV + labelHeight + m.gapBelowLabel + QFontMetricsF(m.value).height();
    if (m_data.subtitle)
        h += m.gapBelowValue + QFontMetricsF(m.subtitle).lineSpacing();
    // With a figure 30 high, a one-line caption lower than the circle and no subtitle, a plain
    // tile is 14 + 34 + 8 + 30 + 14 = 100.
    return int(std::ceil(h + m.padV));
}

QSize FinancialKpiTile::sizeHint() const { return {220, heightForWidth(220)}; }

QSize FinancialKpiTile::minimumSizeHint() const { return {120, heightForWidth(120)}; }

bool FinancialKpiTile::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        // Either change can alter how the caption wraps while its width stays the same, which the
        // width check in paintEvent would miss.
        m_captionWidth = -1;
        updateGeometry();
    }
    return QWidget::event(event);
}

QPixmap FinancialKpiTile::iconPixmap(const QString& name, const QColor& colour, int size) const
{
    // Colour with its alpha and the pixel size are part of the key, so a changed accent or scale
    // gets its own pixmap instead of a wrong cached one.
    const QString key = name + QLatin1Char('/') + colour.name(QColor::HexArgb) + QLatin1Char('/') + QString::number(size);
    auto it = m_icons.constFind(key);
    if (it == m_icons.constEnd())
        it = m_icons.insert(key, MaterialIcons::icon(name, colour).pixmap(size, size));
    return *it;
}

namespace {

// Up to `lines` lines of `text` in `width`, the last one ending in an ellipsis when cut.
QStringList wrapped(const QString& text, const QFont& font, double width, int lines)
{
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int start = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        start = line.textStart();
        if (i == lines - 1) {
            // The last allowed line takes all the remaining text, not just the layout's next
            // piece; otherwise the rest would vanish without an ellipsis.
            out << QFontMetricsF(font).elidedText(text.mid(start), Qt::ElideRight, width);
            break;
        }
        // A line broken at a space still contains that space, which would shift the text when
        // aligned.
        out << text.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

}  // namespace

void FinancialKpiTile::paintEvent(QPaintEvent*)
{
    const Metrics m = metrics();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor accent = effectiveAccent();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The card, its tint and the start stripe.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // One path serves the fill, the tint, the clip and the border. Its box is inset by half a
    // pixel so that the one-pixel border stays inside the widget.
    QPainterPath shape;
    shape.addRoundedRect(box, m.radius, m.radius);
    p.fillPath(shape, AppColors::surface);
    QColor tint = accent;
    tint.setAlpha(18);
    p.fillPath(shape, tint);
    p.save();
    // Clipping makes the straight stripe follow the rounded corners; the restore lifts the clip
    // before the border is drawn.
    p.setClipPath(shape);
    const QRectF stripe = rtl ? QRectF(box.right() - m.stripe, box.top(), m.stripe, box.height())
                              : QRectF(box.left(), box.top(), m.stripe, box.height());
    p.fillRect(stripe, accent);
    p.restore();
    QColor border = accent;
    border.setAlpha(60);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    // Inner area, between the stripe and the far inset; x runs from the start side.
    const double innerLeft = rtl ? box.left() + m.padH : box.left() + m.stripe + m.padH;
    const double innerWidth = box.width() - m.stripe - 2 * m.padH;
    // Turns a distance from the start side into a left edge. In an inner width of 180, a 140-wide
    // item at offset 0 starts at innerLeft, or at innerLeft + 40 when right to left.
    auto startX = [&](double offset, double width) { return rtl ? innerLeft + innerWidth - offset - width : innerLeft + offset; };
    // The painter mirrors AlignLeft to the right in a right-to-left widget: the start side.
    const Qt::Alignment textAlign = Qt::AlignLeft | Qt::AlignVCenter;
    double y = box.top() + m.padV;

    // Caption and the icon circle at its end.
    const int lines = labelLines(width());
    const double lineSpacing = QFontMetricsF(m.label).lineSpacing();
    const double captionHeight = std::max(lineSpacing * lines, m.circle);
    const double labelWidth = std::max(10.0, innerWidth - m.circle - 8 * m.s);
    p.setFont(m.label);
    p.setPen(AppColors::onSurfaceSecondary);
    // Wrapping is repeated only after a width change or a reset to -1, not on each repaint.
    if (m_captionWidth != int(labelWidth)) {
        m_captionLines = wrapped(m_data.label, m.label, labelWidth, 2);
        m_captionWidth = int(labelWidth);
    }
    const QStringList& caption = m_captionLines;
    double ly = y + (captionHeight - lineSpacing * caption.size()) / 2;
    for (const QString& line : caption) {
        p.drawText(QRectF(startX(0, labelWidth), ly, labelWidth, lineSpacing), textAlign, line);
        ly += lineSpacing;
    }
    const QRectF circle(startX(innerWidth - m.circle, m.circle), y + (captionHeight - m.circle) / 2, m.circle, m.circle);
    QColor circleTint = accent;
    circleTint.setAlpha(36);
    p.setPen(Qt::NoPen);
    p.setBrush(circleTint);
    p.drawEllipse(circle);
    if (!m_data.icon.isEmpty()) {
        const int px = int(std::lround(m.iconPx));
        const QPixmap icon = iconPixmap(m_data.icon, accent, px);
        p.drawPixmap(QPointF(circle.center().x() - px / 2.0, circle.center().y() - px / 2.0), icon);
    }
    y += captionHeight + m.gapBelowLabel;

    // The figure, shrunk (never enlarged) to fit beside the badge.
    double badgeWidth = 0;
    const QFontMetricsF badgeMetrics(m.badge);
    const double badgeIcon = 13 * m.s;
    // The badge may take at most 55% of the inner width: of 180 that is 99, which leaves 180 - 99
    // - 8 = 73 for the figure at scale 1.
    if (m_data.alertText)
        badgeWidth = std::min(innerWidth * 0.55, badgeMetrics.horizontalAdvance(*m_data.alertText) + badgeIcon + 16 * m.s);
    const double valueRoom = std::max(10.0, innerWidth - (badgeWidth > 0 ? badgeWidth + 8 * m.s : 0));
    QFont valueFont = m.value;
    // Measured with the unshrunk font, so a long figure keeps the row height that heightForWidth
    // reserved.
    const double valueHeight = QFontMetricsF(m.value).height();
    const double natural = QFontMetricsF(valueFont).horizontalAdvance(m_data.value);
    // Scales the size by the ratio of room to need: 22 points, 200 wide in a room of 150, become
    // 16.5. It stops at 4 points, and the width is measured again below because glyph widths need
    // not scale exactly.
    if (natural > valueRoom)
        valueFont.setPointSizeF(std::max(4.0, valueFont.pointSizeF() * valueRoom / natural));
    const double valueWidth = std::min(valueRoom, QFontMetricsF(valueFont).horizontalAdvance(m_data.value));
    p.setFont(valueFont);
    p.setPen(m_data.alertText ? AppColors::financeAlert : AppColors::financeFigure);
    // Digits read left to right in both directions.
    p.save();
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(QRectF(startX(0, valueWidth), y, valueWidth, valueHeight), Qt::AlignLeft | Qt::AlignVCenter, m_data.value);
    p.restore();
    if (m_data.alertText) {
        const double bh = badgeMetrics.height() + 6 * m.s;
        // Follows the figure as actually drawn, not the room it was allowed, so a short figure has
        // its badge close by.
        const QRectF badge(startX(valueWidth + 8 * m.s, badgeWidth), y + (valueHeight - bh) / 2, badgeWidth, bh);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::financeAlert);
        p.drawRoundedRect(badge, bh / 2, bh / 2);
        const int px = int(std::lround(badgeIcon));
        const QPixmap warn = iconPixmap(QStringLiteral("warning"), AppColors::onAccent, px);
        const double iconX = rtl ? badge.right() - 6 * m.s - px : badge.left() + 6 * m.s;
        p.drawPixmap(QPointF(iconX, badge.center().y() - px / 2.0), warn);
        p.setFont(m.badge);
        p.setPen(AppColors::onAccent);
        // The 12 is 6 before the icon, 2 after it and 4 at the end. An uncapped badge at scale 1
        // is the text plus 29, leaving the text 4 to spare, so the ellipsis appears only when the
        // 55% limit applies.
        const double textWidth = badgeWidth - px - 12 * m.s;
        const QRectF textRect(rtl ? badge.left() + 4 * m.s : iconX + px + 2 * m.s, badge.top(), textWidth, bh);
        p.drawText(textRect, textAlign, badgeMetrics.elidedText(*m_data.alertText, Qt::ElideRight, textWidth));
    }
    y += valueHeight;

    if (m_data.subtitle) {
        y += m.gapBelowValue;
        p.setFont(m.subtitle);
        p.setPen(AppColors::onSurfaceMuted);
        const QFontMetricsF fm(m.subtitle);
        // The line spans the whole inner width, so it needs no startX; the alignment alone puts it
        // on the start side.
        p.drawText(QRectF(innerLeft, y, innerWidth, fm.lineSpacing()), textAlign,
                   fm.elidedText(*m_data.subtitle, Qt::ElideRight, innerWidth));
    }
}

}  // namespace kiv
