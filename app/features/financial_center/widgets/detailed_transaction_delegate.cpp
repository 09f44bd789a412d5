/*
 * Paints a whole cell in one pass: the row's stripe first, then a badge, an amount or an elided
 * text depending on the column. The base class's paint is not called, so only what is drawn here
 * appears. The income role picks the colours of badge and amount, and the option's direction
 * decides which side counts as the start.
 */
#include "detailed_transaction_delegate.h"

#include "core/theme/app_colors.h"
#include "features/financial_center/models/detailed_transactions_model.h"
#include "widgets/ui_font.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kiv {

void DetailedTransactionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    // The view uses one painter for many cells, so font, pen, hint and direction must be put back.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(option.rect, index.row() % 2 == 1 ? AppColors::analyticsStripe : AppColors::surface);
    const bool income = index.data(DetailedTransactionsModel::IncomeRole).toBool();
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect r = option.rect.adjusted(10, 0, -10, 0);
    const bool rtl = option.direction == Qt::RightToLeft;
    // Makes drawText mirror AlignLeft and AlignRight in a right-to-left view; the badge's
    // rectangle is not mirrored by this and is placed by hand.
    painter->setLayoutDirection(option.direction);
    switch (index.column()) {
    case DetailedTransactionsModel::type: {
        const QFont font = uiFont(11, QFont::Bold);
        const int w = QFontMetrics(font).horizontalAdvance(text) + 16;
        const int h = 22;
        // QRect::right() is the last pixel inside, hence the + 1: from left 10 and width 100 it is
        // 109, and a 50-wide badge starts at 60.
        const int x = rtl ? r.right() - w + 1 : r.left();
        const QRectF badge(x, r.center().y() - h / 2.0, w, h);
        QPainterPath path;
        path.addRoundedRect(badge, 6, 6);
        painter->fillPath(path, income ? AppColors::analyticsIncomeBadge : AppColors::analyticsExpenseBadge);
        painter->setFont(font);
        painter->setPen(income ? AppColors::analyticsIncomeInk : AppColors::analyticsExpenseInk);
        painter->drawText(badge, Qt::AlignCenter, text);
        break;
    }
    case DetailedTransactionsModel::amount: {
        painter->setFont(uiFont(13, QFont::Bold));
        painter->setPen(income ? AppColors::analyticsIncome : AppColors::analyticsExpense);
        painter->drawText(r, int(Qt::AlignVCenter | Qt::AlignRight), text);
        break;
    }
    default: {
        const QFont font = uiFont(12.5, index.column() == DetailedTransactionsModel::date ? QFont::DemiBold : QFont::Normal);
        painter->setFont(font);
        painter->setPen(AppColors::analyticsMonthInk);
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width());
        painter->drawText(r, int(Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine), shown);
        break;
    }
    }
    painter->restore();
}

}  // namespace kiv
