/*
 * Paints a picker row from the model's roles and gives it a fixed height. The content box is split
 * by the reading direction into an icon at the leading end, room for a check mark at the trailing
 * end and the text between them. Name and subtitle share that one text box, so the row height and
 * the box's insets decide whether the two lines clear each other.
 */
#include "shop_picker_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/clients_registry/models/shop_picker_model.h"

#include <QPainter>

namespace kiv {

void ShopPickerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const bool selected = index.data(ShopPickerModel::SelectedRole).toBool();
    const bool rtl = option.direction == Qt::RightToLeft;
    if (selected || (option.state & QStyle::State_MouseOver))
        painter->fillRect(option.rect, AppColors::surfaceVariant);
    const QRect r = option.rect.adjusted(12, 6, -12, -6);
    const QRect iconRect = QStyle::alignedRect(option.direction, Qt::AlignLeading | Qt::AlignVCenter, QSize(22, 22), r);
    MaterialIcons::icon(QStringLiteral("storefront"), selected ? AppColors::primary : AppColors::onSurfaceMuted)
        .paint(painter, iconRect);
    // The icon side gives up 34 px (22 of icon and a 12 px gap), the other side 28 (20 of check
    // mark and 8). The check mark's room is kept in unselected rows too, so a name is cut at the
    // same place when its row gets chosen. Right to left, the two insets change sides.
    QRect text = r.adjusted(rtl ? 28 : 34, 0, rtl ? -34 : -28, 0);
    if (selected) {
        const QRect check = QStyle::alignedRect(option.direction, Qt::AlignTrailing | Qt::AlignVCenter, QSize(20, 20), r);
        MaterialIcons::icon(QStringLiteral("check"), AppColors::primary).paint(painter, check);
    }
    const QString subtitle = index.data(ShopPickerModel::SubtitleRole).toString();
    QFont bold = option.font;
    bold.setWeight(QFont::DemiBold);
    painter->setFont(bold);
    painter->setPen(AppColors::onSurface);
    // With a subtitle the name goes to the top of the box and the subtitle to its bottom; alone,
    // the name is centred.
    const Qt::Alignment align = Qt::AlignLeading | (subtitle.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
    const QFontMetrics fm(bold);
    painter->drawText(text, int(QStyle::visualAlignment(option.direction, align)),
                      fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    if (!subtitle.isEmpty()) {
        QFont small = option.font;
        small.setPixelSize(12);
        painter->setFont(small);
        painter->setPen(AppColors::onSurfaceMuted);
        painter->drawText(text, int(QStyle::visualAlignment(option.direction, Qt::AlignLeading | Qt::AlignBottom)),
                          QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, text.width()));
    }
    painter->restore();
}

QSize ShopPickerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Of the 52 px, paint() takes 6 off at the top and bottom, which leaves 40 for the two lines.
    return {option.rect.width(), 52};
}

}  // namespace kiv
