#pragma once
// Paints a cell of the reports' tables from the model's roles: the row's fill, the text in its
// colour, weight and alignment (cut with an ellipsis), a smaller second line, italics, a badge
// behind the text and an outlined button with a forward arrow.

#include "widgets/text_layout_cache.h"

#include <QStyledItemDelegate>

namespace kiv {

class ReportTableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Inset of the text at both sides.
    void setPadding(int padding) { m_padding = padding; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_padding = 14;
    // The cells' texts laid out (and cut) once, not on every paint.
    mutable TextLayoutCache m_text;
};

}  // namespace kiv
