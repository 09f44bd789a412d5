/*
 * Draws one row of the inactivity list from the model's roles, and gives its height. The kind role
 * picks the branch: a heading is a single text, while a shop's line is laid out from both ends,
 * with the badge measured first and the name and address sharing what is left between it and the
 * icon. Positions are worked out for left to right and mirrored just before drawing.
 */
#include "inactivity_alert_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "features/clients_registry/models/inactivity_alerts_model.h"
#include "widgets/ui_font.h"

#include <QPainter>

namespace kiv {

void InactivityAlertDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QColor color = index.data(InactivityAlertsModel::ColorRole).value<QColor>();
    const bool rtl = option.direction == Qt::RightToLeft;
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    if (index.data(InactivityAlertsModel::KindRole).toInt() == InactivityAlertsModel::heading) {
        painter->setFont(uiFont(11, QFont::Bold, 1.2));
        painter->setPen(color);
        painter->drawText(option.rect.adjusted(4, 8, -4, 0), int(Qt::AlignBottom | (rtl ? Qt::AlignRight : Qt::AlignLeft)),
                          text);
        // This early way out needs its own restore to balance the save above.
        painter->restore();
        return;
    }

    // The line's box, a little apart from the next.
    const QRectF box = QRectF(option.rect).adjusted(0.5, 3.5, -0.5, -3.5);
    // The box gives up 3.5 pixels above and below, so in a row of 52 it is 45 high and
    // neighbouring boxes stand 7 apart.
    painter->setPen(QPen(withAlpha(color, 0.30), 1));
    painter->setBrush(AppColors::surface);
    painter->drawRoundedRect(box, 10, 10);

    // Laid out left to right, then mirrored for right to left.
    const QRect inner = option.rect.adjusted(12, 0, -12, 0);
    const auto place = [&](QRect r) {
        // Reflects a rectangle within the row: in a row from 0 to 299, an icon at 12 to 29 moves
        // to 0 + 299 - 29 = 270, again 12 from the edge.
        return rtl ? QRect(option.rect.left() + option.rect.right() - r.right(), r.top(), r.width(), r.height()) : r;
    };
    const int cy = option.rect.center().y();
    const QFont nameFont = uiFont(13, QFont::Bold);
    const QFont addressFont = uiFont(12, QFont::Normal);
    const QFont badgeFont = uiFont(12, QFont::Bold);

    const QString days = index.data(InactivityAlertsModel::DaysRole).toString();
    const QFontMetrics badgeMetrics(badgeFont);
    const int badgeWidth = badgeMetrics.horizontalAdvance(days) + 16;
    const QRect badge = place(QRect(inner.right() - badgeWidth + 1, cy - 11, badgeWidth, 22));

    const QRect shopIcon(inner.left(), cy - 9, 18, 18);
    const int textLeft = shopIcon.right() + 9;
    // In a row 300 wide with a badge of 46, the text runs from 38 and is 287 - 46 - 8 - 38 = 195
    // wide: 83 for the name, then the pin, then 85 for the address. A row too narrow gives 0
    // rather than a negative width.
    const int textWidth = std::max(0, inner.right() - badgeWidth - 8 - textLeft);
    // Three parts name, four parts address (with its pin).
    const int nameWidth = textWidth * 3 / 7;
    const QRect name(textLeft, option.rect.top(), nameWidth, option.rect.height());
    const QRect pin(name.right() + 8, cy - 8, 16, 16);
    const QRect address(pin.right() + 5, option.rect.top(), std::max(0, textLeft + textWidth - pin.right() - 5),
                        option.rect.height());

    MaterialIcons::icon(QStringLiteral("storefront"), color).paint(painter, place(shopIcon));
    painter->setFont(nameFont);
    painter->setPen(AppColors::onSurface);
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter->drawText(place(name), int(start), QFontMetrics(nameFont).elidedText(text, Qt::ElideRight, name.width()));
    MaterialIcons::icon(QStringLiteral("location_on"), AppColors::onSurfaceMuted).paint(painter, place(pin));
    painter->setFont(addressFont);
    painter->setPen(AppColors::onSurfaceMuted);
    painter->drawText(place(address), int(start),
                      QFontMetrics(addressFont)
                          .elidedText(index.data(InactivityAlertsModel::AddressRole).toString(), Qt::ElideRight,
                                      address.width()));

    painter->setPen(Qt::NoPen);
    painter->setBrush(withAlpha(color, 0.12));
    painter->drawRoundedRect(QRectF(badge), 11, 11);
    painter->setFont(badgeFont);
    painter->setPen(color);
    // The count and its "d" stay in this order in both directions.
    painter->setLayoutDirection(Qt::LeftToRight);
    // The badge rectangle was mirrored when it was made, so it is not passed through place again.
    painter->drawText(badge, Qt::AlignCenter, days);
    painter->restore();
}

QSize InactivityAlertDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const bool heading = index.data(InactivityAlertsModel::KindRole).toInt() == InactivityAlertsModel::heading;
    // InactivityAlertsPanel::fitList adds up these same two constants; other heights here would
    // leave its list too short or too tall.
    return {200, heading ? kHeadingHeight : kLineHeight};
}

}  // namespace kiv
