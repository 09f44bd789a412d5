/*
 * Paints each heading section from the model's header data instead of the style's: fill, font,
 * colour, side and title, cut to the section. Clicking and highlighting are switched off, so the
 * headings are plain titles.
 */
#include "risk_table_header.h"

#include "widgets/ui_font.h"

#include <QPainter>

namespace kiv {

RiskTableHeader::RiskTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setFont(uiFont(12, QFont::Bold));
}

void RiskTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // A header view can exist before a model is set on it, and the lambda below dereferences the
    // model.
    if (!model())
        return;
    const auto role = [&](int r) { return model()->headerData(logicalIndex, Qt::Horizontal, r); };
    painter->save();
    painter->fillRect(rect, role(Qt::BackgroundRole).value<QBrush>());
    QFont font = this->font();
    if (const QVariant weighted = role(Qt::FontRole); weighted.isValid())
        font = weighted.value<QFont>().resolve(font);
    painter->setFont(font);
    painter->setPen(role(Qt::ForegroundRole).value<QBrush>().color());
    const auto alignment = Qt::Alignment(role(Qt::TextAlignmentRole).toInt());
    // The same 12 px as the cell delegate's padding, so that titles line up with the text of their
    // columns.
    const QRect box = rect.adjusted(12, 0, -12, 0);
    painter->drawText(box, int(QStyle::visualAlignment(layoutDirection(), alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                      QFontMetrics(font).elidedText(role(Qt::DisplayRole).toString(), Qt::ElideRight, box.width()));
    painter->restore();
}

}  // namespace kiv
