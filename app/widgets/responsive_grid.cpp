/*
 * Places child widgets in a grid whose column count depends on the screen type or on an override.
 * Each change ends in relayout, which does nothing while m_type matches the current type; addChild
 * and setColumnsOverride therefore clear m_type first.
 */
#include "responsive_grid.h"

#include "widgets/view_size.h"

#include <QGridLayout>

namespace kiv {

ResponsiveGrid::ResponsiveGrid(int desktopColumns, int tabletColumns, int spacing, int runSpacing, QWidget* parent)
    : QWidget(parent), m_desktopColumns(desktopColumns), m_tabletColumns(tabletColumns), m_spacing(spacing),
      m_runSpacing(runSpacing), m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
}

void ResponsiveGrid::addChild(QWidget* child)
{
    m_children << child;
    child->setParent(this);
    m_type.reset();
    relayout();
}

void ResponsiveGrid::setColumnsOverride(std::optional<int> columns)
{
    // A count below 1 means no override; zero would make relayout divide by zero.
    if (columns && *columns < 1)
        columns.reset();
    if (m_override == columns)
        return;
    m_override = columns;
    m_type.reset();
    relayout();
}

void ResponsiveGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ResponsiveGrid::relayout()
{
    const ScreenType type = screenTypeOf(this);
    if (m_type == type)
        return;
    m_type = type;
    for (QWidget* child : m_children)
        m_grid->removeWidget(child);
    // QGridLayout keeps its column count when it empties. Going from 4 columns to 2, the last two
    // would otherwise hold their stretch and take half the width.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnStretch(c, 0);
    const bool mobile = type == ScreenType::mobile && !m_override;
    m_columns = m_override ? *m_override : mobile ? 1 : type == ScreenType::tablet ? m_tabletColumns : m_desktopColumns;
    m_grid->setHorizontalSpacing(mobile ? 0 : m_spacing);
    m_grid->setVerticalSpacing(mobile ? 12 : m_runSpacing);
    // With 3 columns, child 5 goes to row 1, column 2.
    for (int i = 0; i < m_children.size(); ++i)
        m_grid->addWidget(m_children[i], i / m_columns, i % m_columns);
    // Equal stretch gives every column the same share of the width left after the spacing.
    for (int c = 0; c < m_columns; ++c)
        m_grid->setColumnStretch(c, 1);
}

}  // namespace kiv
