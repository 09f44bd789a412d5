/*
 * Paints a cell wholly from what the model answers for its roles, without the style's own item
 * drawing. paint() fills the cell, resolves font, colour and alignment, and then draws either one
 * centred line or two stacked ones, depending on whether SecondLineRole has text. sizeHint()
 * resolves the font in the same way, so that the width is measured in the weight that is drawn.
 */
#include "risk_table_delegate.h"

#include "features/clients_registry/models/risk_table_model.h"

#include <QPainter>

namespace kiv {

namespace {

constexpr int kPadding = 12;

}  // namespace

void RiskTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QBrush>());

    QFont font = option.font;
    // The model's font may set only some attributes, such as the weight; resolve() takes the rest
    // from the view's font.
    if (const QVariant weighted = index.data(Qt::FontRole); weighted.isValid())
        font = weighted.value<QFont>().resolve(option.font);
    const QColor color = index.data(Qt::ForegroundRole).value<QBrush>().color();
    const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    // Turns the model's leading or trailing alignment into the actual side for the cell's
    // direction.
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(option.direction, alignment & Qt::AlignHorizontal_Mask);
    const QRect box = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString second = index.data(RiskTableModel::SecondLineRole).toString();

    painter->setPen(color);
    painter->setFont(font);
    if (second.isEmpty()) {
        painter->drawText(box, int(horizontal | Qt::AlignVCenter),
                          QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()));
    } else {
        QFont small = font;
        small.setWeight(QFont::Normal);
        // A font sized in points reports a pixel size of -1, so the smaller line is scaled in
        // whichever unit the font uses. 13 px gives 10.4, rounded to 10.
        if (font.pixelSize() > 0)
            small.setPixelSize(std::max(1, qRound(font.pixelSize() * 0.8)));
        else
            small.setPointSizeF(font.pointSizeF() * 0.8);
        const QFontMetrics top(font);
        const QFontMetrics bottom(small);
        const int height = top.height() + bottom.height();
        // The two lines are centred as one block: heights of 18 and 14 in a box 48 high start 8 px
        // below its top.
        const int y = box.top() + (box.height() - height) / 2;
        painter->drawText(QRect(box.left(), y, box.width(), top.height()), int(horizontal | Qt::AlignVCenter),
                          top.elidedText(text, Qt::ElideRight, box.width()));
        painter->setFont(small);
        painter->drawText(QRect(box.left(), y + top.height(), box.width(), bottom.height()),
                          int(horizontal | Qt::AlignVCenter), bottom.elidedText(second, Qt::ElideRight, box.width()));
    }
    painter->restore();
}

QSize RiskTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QFont font = option.font;
    if (const QVariant weighted = index.data(Qt::FontRole); weighted.isValid())
        font = weighted.value<QFont>().resolve(option.font);
    // A text 80 px wide asks for 104, the padding being added on both sides as paint() takes it
    // off.
    return {QFontMetrics(font).horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * kPadding,
            RiskTableModel::kRowHeight};
}

}  // namespace kiv
