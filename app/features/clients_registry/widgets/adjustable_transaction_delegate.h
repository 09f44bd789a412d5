#pragma once
// A row of the adjustment form's transaction list: a dark date chip (day over month), "TX-" and
// the short id over kind · cards (cut short), and the three amount badges at the end; in a
// narrow list the badges go on a line of their own.

#include <QStyledItemDelegate>

namespace kiv {

class AdjustableTransactionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Below this width of the choice the badges take their own line.
    static constexpr int kNarrowWidth = 460;
    void setNarrow(bool narrow) { m_narrow = narrow; }
    bool isNarrow() const { return m_narrow; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_narrow = false;
};

}  // namespace kiv
