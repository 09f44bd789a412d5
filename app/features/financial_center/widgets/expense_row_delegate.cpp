/*
 * One hidden widget tree, built once in the constructor, stands for all rows: stampFor refills it
 * from an index and returns it, so it holds only the last row asked for. The edit flag governs
 * both the button's visibility and the main action, keeping mouse and keyboard in step.
 */
#include "expense_row_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/financial_center/models/month_expenses_model.h"
#include "features/financial_center/widgets/colour_dot.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

ExpenseRowDelegate::ExpenseRowDelegate(QAbstractItemView* view) : RowStampDelegate(view, MonthExpensesModel::KeyRole)
{
    // The stamp hangs under the view for its style sheet, font and direction; it is never shown.
    m_stamp = new QWidget(view);
    m_stamp->hide();
    auto* row = new QHBoxLayout(m_stamp);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(10);
    m_dot = new QLabel;
    m_dot->setFixedSize(8, 8);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new QLabel;
    m_title->setProperty("role", QStringLiteral("financeRowTitle"));
    // Plain text keeps characters such as < in a label from being read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_dateLine = new QLabel;
    m_dateLine->setProperty("role", QStringLiteral("labelMedium"));
    m_dateLine->setTextFormat(Qt::PlainText);
    // The layout ignores this label's size hint, so a long line does not widen the row or push the
    // amount and button out.
    m_dateLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    texts->addWidget(m_dateLine);
    row->addLayout(texts, 1);
    m_amount = new QLabel;
    m_amount->setProperty("role", QStringLiteral("financeRowAmount"));
    m_amount->setTextFormat(Qt::PlainText);
    row->addWidget(m_amount);
    m_edit = new QPushButton;
    // The same key that mainAction returns; the two must stay equal.
    m_edit->setObjectName(kEdit);
    m_edit->setProperty("role", QStringLiteral("financeEditIcon"));
    m_edit->setIcon(MaterialIcons::icon(QStringLiteral("edit"), AppColors::exportAccent));
    m_edit->setIconSize(QSize(18, 18));
    row->addWidget(m_edit);
}

void ExpenseRowDelegate::setCanEdit(bool canEdit)
{
    if (canEdit == m_canEdit)
        return;
    m_canEdit = canEdit;
    // Showing or hiding the button can change the stamp's size, so the rows are laid out again and
    // not just repainted.
    view()->doItemsLayout();
    view()->viewport()->update();
}

void ExpenseRowDelegate::setEditTooltip(const QString& text)
{
    m_edit->setToolTip(text);
    // The button has only an icon, so the tooltip also serves as its name for screen readers.
    m_edit->setAccessibleName(text);
}

QWidget* ExpenseRowDelegate::stampFor(const QModelIndex& index) const
{
    // The 8 matches the label's fixed size set in the constructor.
    m_dot->setPixmap(colourDot(index.data(MonthExpensesModel::ColourRole).value<QColor>(), 8));
    m_title->setText(index.data().toString());
    m_dateLine->setText(index.data(MonthExpensesModel::DateLineRole).toString());
    m_amount->setText(index.data(MonthExpensesModel::AmountTextRole).toString());
    m_edit->setVisible(m_canEdit);
    return m_stamp;
}

// An empty key while editing is off leaves the row without a main action, just as its button is
// hidden.
QString ExpenseRowDelegate::mainAction(const QModelIndex&) const { return m_canEdit ? kEdit : QString(); }

}  // namespace kiv
