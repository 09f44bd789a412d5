/*
 * Paints a small chip around a text that the caller has already worded. The synced flag is fixed
 * at construction and decides the colour, the icon and the object name; later only the text
 * changes. Since the size policy is fixed, the chip's width follows the text through sizeHint.
 */
#include "sync_chip.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/ui_font.h"

#include <QPainter>
#include <QStyle>

namespace kiv {

namespace {

constexpr int kIcon = 14;

}  // namespace

SyncChip::SyncChip(bool synced, QWidget* parent) : QWidget(parent), m_synced(synced)
{
    setObjectName(synced ? QStringLiteral("sync_chip_synced") : QStringLiteral("sync_chip_waiting"));
    setFont(uiFont(11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor SyncChip::colour() const { return m_synced ? AppColors::success : AppColors::notSynced; }

// The number itself is not used: the text alone is shown and compared. A new text needs a new
// width, hence updateGeometry before the repaint.
void SyncChip::setCount(qint64, const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

// The 40 px beside the text are 8 before the icon, 14 for it, 6 between and 12 at the end.
QSize SyncChip::sizeHint() const { return {fontMetrics().horizontalAdvance(m_text) + kIcon + 26, 26}; }

void SyncChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour(), border = colour();
    fill.setAlphaF(0.08);
    border.setAlphaF(0.25);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QRect icon(8, (height() - kIcon) / 2, kIcon, kIcon);
    MaterialIcons::icon(m_synced ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off"), colour())
        .paint(&p, QStyle::visualRect(layoutDirection(), rect(), icon));
    p.setPen(colour());
    // Starts at 28 and ends 6 px before the edge. At the hinted width that is 6 px more than the
    // text needs. visualRect mirrors this and the icon for right to left.
    const QRect text(8 + kIcon + 6, 0, width() - kIcon - 20, height());
    p.drawText(QStyle::visualRect(layoutDirection(), rect(), text), Qt::AlignVCenter | Qt::AlignLeading, m_text);
}

}  // namespace kiv
