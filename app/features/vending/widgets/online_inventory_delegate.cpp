/*
 * Draws a table cell from the model's roles and turns a click on the edit icon into a signal.
 * paint() switches on the column: type, cost, stock and action have drawings of their own, and the
 * remaining columns share a form of two lines. Nothing is mirrored automatically here, so each
 * position is worked out for both text directions. paint() and editorEvent() take the edit area
 * from the same function, which keeps the icon and its clickable square together.
 */
#include "online_inventory_delegate.h"

#include "core/models/keyed_rows_model.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/vending/models/online_inventory_model.h"
#include "widgets/rounded_fill.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kiv {

namespace {

using M = OnlineInventoryModel;

QFont sized(QFont font, int pixels, int weight)
{
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Colour of the lower line in the period columns; the total column falls to the default.
QColor periodInk(int column)
{
    switch (column) {
    case M::TodayColumn: return AppColors::vendingTeal;
    case M::MonthColumn: return AppColors::vendingNavy;
    case M::YearColumn: return AppColors::onSurfaceSecondary;
    default: return AppColors::vendingAmount;
    }
}

// A 32 px square about the middle of the cell, the same for both text directions.
QRect editRect(const QRect& cell) { return QRect(cell.center().x() - 16, cell.center().y() - 16, 32, 32); }

}  // namespace

QSize OnlineInventoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The height is fixed because the section computes the table's height as rows times
    // kRowHeight.
    return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
}

void OnlineInventoryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Pen, font and render hint are changed below; the restore at the end keeps them from leaking
    // into the next cell.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Content stays 8 px from the sides, while the line on top uses the full rect so that it runs
    // unbroken across neighbouring cells.
    const QRect cell = option.rect.adjusted(8, 0, -8, 0);
    const bool rtl = option.direction == Qt::RightToLeft;
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    p->setPen(AppColors::outline);
    p->drawLine(option.rect.topLeft(), option.rect.topRight());
    const QString main = index.data(Qt::DisplayRole).toString();
    const QString second = index.data(M::SecondLineRole).toString();
    const int column = index.column();
    const QFont base = option.font;
    switch (column) {
    case M::TypeColumn: {
        const QColor tint = index.data(M::CardColourRole).value<QColor>();
        QRect tile(rtl ? cell.right() - 36 : cell.left(), cell.center().y() - 18, 36, 36);
        QColor fill = tint;
        fill.setAlphaF(0.14f);
        paintRoundedFill(*p, tile, 8, fill);
        MaterialIcons::icon(QStringLiteral("wifi"), tint).paint(p, tile.adjusted(8, 8, -8, -8));
        // 46 px are the 36 px tile and a gap of 10.
        const QRect text = rtl ? cell.adjusted(0, 0, -46, 0) : cell.adjusted(46, 0, 0, 0);
        p->setPen(AppColors::onSurface);
        p->setFont(sized(base, 13, 700));
        // The two lines meet at the middle: in a cell 64 px high the name stands on the bottom of
        // the upper 32 px, and the detail hangs from 34 px down. The mask keeps left or right from
        // `start` and drops its vertical centring, which would clash with the bottom alignment.
        p->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignBottom | (start & Qt::AlignHorizontal_Mask),
                    p->fontMetrics().elidedText(main, Qt::ElideRight, text.width()));
        p->setPen(AppColors::onSurfaceMuted);
        p->setFont(sized(base, 11, 400));
        p->drawText(text.adjusted(0, text.height() / 2 + 2, 0, 0), Qt::AlignTop | (start & Qt::AlignHorizontal_Mask),
                    p->fontMetrics().elidedText(second, Qt::ElideRight, text.width()));
        break;
    }
    case M::CostColumn: {
        p->setPen(AppColors::vendingAmount);
        p->setFont(sized(base, 13, 700));
        // Without a second line the cost is centred in the whole cell instead of sitting in its
        // upper half.
        const bool two = !second.isEmpty();
        p->drawText(two ? cell.adjusted(0, 0, 0, -cell.height() / 2) : cell,
                    (two ? Qt::AlignBottom : Qt::AlignVCenter) | (start & Qt::AlignHorizontal_Mask), main);
        if (two) {
            p->setPen(AppColors::warningStrong);
            p->setFont(sized(base, 10, 500));
            p->drawText(cell.adjusted(0, cell.height() / 2 + 2, 0, 0), Qt::AlignTop | (start & Qt::AlignHorizontal_Mask),
                        p->fontMetrics().elidedText(second, Qt::ElideRight, cell.width()));
        }
        break;
    }
    case M::StockColumn: {
        const bool low = index.data(M::LowStockRole).toBool();
        // The font has to be set before the measuring below, because the badge's width comes from
        // the text in this font.
        p->setFont(sized(base, 11, 600));
        // The 34 px hold 26 at the icon's side (8 before it, 14 for the icon, 4 after it), 6 at
        // the other end and 2 to spare.
        const int w = p->fontMetrics().horizontalAdvance(main) + 34;
        QRect badge(rtl ? cell.right() - w : cell.left(), cell.center().y() - 12, w, 24);
        paintRoundedFill(*p, badge, 12, low ? AppColors::vendingLowStock : AppColors::vendingInStock);
        const QColor ink = low ? AppColors::vendingLowStockInk : AppColors::vendingNavy;
        const QRect icon(rtl ? badge.right() - 22 : badge.left() + 8, badge.center().y() - 7, 14, 14);
        MaterialIcons::icon(low ? QStringLiteral("warning") : QStringLiteral("check_circle"), ink).paint(p, icon);
        p->setPen(ink);
        p->drawText(rtl ? badge.adjusted(6, 0, -26, 0) : badge.adjusted(26, 0, -6, 0), Qt::AlignCenter, main);
        break;
    }
    case M::ActionColumn: {
        // An inset of 6 px leaves a 20 px icon in the 32 px square, so the clickable area is
        // larger than the drawing.
        MaterialIcons::icon(QStringLiteral("edit"), AppColors::cardsAccent).paint(p, editRect(option.rect).adjusted(6, 6, -6, -6));
        break;
    }
    default: {
        // The total column stands out by a coloured count and a bold amount.
        const bool total = column == M::TotalColumn;
        p->setPen(total ? AppColors::vendingTeal : AppColors::onSurface);
        p->setFont(sized(base, 12, 700));
        p->drawText(cell.adjusted(0, 0, 0, -cell.height() / 2), Qt::AlignBottom | (start & Qt::AlignHorizontal_Mask), main);
        p->setPen(periodInk(column));
        p->setFont(sized(base, 11, total ? 700 : 400));
        p->drawText(cell.adjusted(0, cell.height() / 2 + 2, 0, 0), Qt::AlignTop | (start & Qt::AlignHorizontal_Mask), second);
        break;
    }
    }
    p->restore();
}

bool OnlineInventoryDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                          const QModelIndex& index)
{
    // Answering false leaves the event unhandled here, so the view goes on with its usual
    // treatment.
    if (index.column() != M::ActionColumn)
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A left release within the icon's square counts; elsewhere in the cell it does nothing.
        // The key, unlike the row number, still names the same template after rows move.
        if (mouse->button() == Qt::LeftButton && editRect(option.rect).contains(mouse->position().toPoint())) {
            emit editRequested(index.data(KeyedRowsModel::KeyRole).toString());
            return true;
        }
    }
    return false;
}

}  // namespace kiv
