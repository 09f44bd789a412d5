#pragma once
// Paints an expense row of the financial settings dialog over a MonthExpensesModel: the dot in
// the category colour, the category label over "Jun 5 • description", the amount in red and,
// when corrections are allowed, the edit icon, reported by the expense's id (kEdit). Enter and
// Space on the current row press it.

#include "widgets/row_stamp_delegate.h"

class QLabel;
class QPushButton;

namespace kiv {

class ExpenseRowDelegate : public RowStampDelegate {
    Q_OBJECT
public:
    static inline const QString kEdit = QStringLiteral("expense_edit");

    explicit ExpenseRowDelegate(QAbstractItemView* view);

    void setCanEdit(bool canEdit);
    bool canEdit() const { return m_canEdit; }
    void setEditTooltip(const QString& text);

protected:
    QWidget* stampFor(const QModelIndex& index) const override;
    QString mainAction(const QModelIndex& index) const override;
    bool sizesByStamp() const override { return true; }

private:
    QWidget* m_stamp = nullptr;
    QLabel* m_dot = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_dateLine = nullptr;
    QLabel* m_amount = nullptr;
    QPushButton* m_edit = nullptr;
    bool m_canEdit = false;
};

}  // namespace kiv
