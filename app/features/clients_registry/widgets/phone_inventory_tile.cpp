/*
 * Paints a profile's stock as a small tile of fixed height: the band with the name, the count, its
 * caption and a pill for the cards in shops. The base box holds the data and texts, and paintEvent
 * goes down the tile with a running y. Every rectangle is centred across the width, so nothing
 * needs mirroring for right-to-left layouts.
 */
#include "phone_inventory_tile.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace kiv {

PhoneInventoryTile::PhoneInventoryTile(InventoryBoxData data, const InventoryBoxTexts& texts, int width, QWidget* parent)
    : InventoryBox(std::move(data), texts, width, QStringLiteral("inventory_tile"), parent)
{
    setFixedSize(m_width, kHeight);
}

// Follows the painting order and gives the unelided texts. A low profile adds no string, because
// here it changes only the painting.
QStringList PhoneInventoryTile::shownTexts() const
{
    return {m_data.profileName, QString::number(m_data.available), m_texts.available,
            m_texts.inShops + QStringLiteral(": ") + QString::number(m_data.withShop)};
}

void PhoneInventoryTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_data.colour;
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The low flag changes the border only; the band, count and pill take whatever colour the data
    // carries.
    p.setPen(m_data.low ? QPen(AppColors::stockLowBorder, 1.5) : QPen(AppColors::outline, 1));
    p.setBrush(AppColors::surface);
    p.drawRoundedRect(box, 12, 12);

    constexpr int band = 28;
    QPainterPath bandPath;
    // The rounded shape runs down to 39.5 and the cut removes all of it below 28, so the lower
    // corners go and the band ends in a straight edge.
    bandPath.addRoundedRect(QRectF(1.5, 1.5, width() - 3, band + 10), 10, 10);
    QPainterPath cut;
    cut.addRect(QRectF(0, band, width(), 20));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(bandPath.subtracted(cut));
    const QFont nameFont = sized(12, QFont::Bold);
    p.setFont(nameFont);
    p.setPen(AppColors::onAccent);
    const QRect nameRect(6, 1, width() - 12, band);
    p.drawText(nameRect, Qt::AlignCenter, QFontMetrics(nameFont).elidedText(m_data.profileName, Qt::ElideRight, nameRect.width()));

    int y = band + 6;
    const QFont countFont = sized(24, QFont::Bold);
    const int countHeight = QFontMetrics(countFont).height();
    p.setFont(countFont);
    p.setPen(colour);
    p.drawText(QRect(4, y, width() - 8, countHeight), Qt::AlignCenter, QString::number(m_data.available));
    y += countHeight;
    const QFont caption = sized(11, QFont::Normal);
    p.setFont(caption);
    p.setPen(AppColors::neutral);
    const int captionHeight = QFontMetrics(caption).height();
    p.drawText(QRect(4, y, width() - 8, captionHeight), Qt::AlignCenter, m_texts.available);
    y += captionHeight + 4;

    // The pill, its text scaled down until it fits.
    const QString inShops = m_texts.inShops + QStringLiteral(": ") + QString::number(m_data.withShop);
    const int room = width() - 20;
    int pixels = 11;
    QFont pill = sized(pixels, QFont::DemiBold);
    // On a 120 px tile the room is 100 and the text may take 88. If it measures 100 at size 11, 91
    // at 10 and 82 at 9, the loop stops at 9 and the pill is 82 + 14 = 96 px wide. It stops at 7
    // in any case, and text still too long is then elided.
    while (pixels > 7 && QFontMetrics(pill).horizontalAdvance(inShops) > room - 12)
        pill = sized(--pixels, QFont::DemiBold);
    const int pillWidth = std::min(room, QFontMetrics(pill).horizontalAdvance(inShops) + 14);
    const QRect pillRect((width() - pillWidth) / 2, y, pillWidth, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(colour, 0.12));
    p.drawRoundedRect(pillRect, 10, 10);
    p.setFont(pill);
    p.setPen(colour);
    p.drawText(pillRect, Qt::AlignCenter, QFontMetrics(pill).elidedText(inShops, Qt::ElideRight, pillRect.width() - 6));
}

}  // namespace kiv
