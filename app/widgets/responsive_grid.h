#pragma once
// Children in a grid that follows the width class: one column on a mobile width (each child full
// width, 12 below it), the tablet or desktop column count otherwise, each child as wide as
// (width − spacing × (columns − 1)) / columns. It re-lays out only when the class changes.

#include "core/layout/screen_type.h"

#include <QWidget>

#include <optional>

class QGridLayout;

namespace kiv {

class ResponsiveGrid : public QWidget {
    Q_OBJECT
public:
    ResponsiveGrid(int desktopColumns, int tabletColumns, int spacing, int runSpacing, QWidget* parent = nullptr);

    void addChild(QWidget* child);
    int columns() const { return m_columns; }
    // A column count that holds at every width class (none: the class decides), for pages
    // whose phone or narrow form has a grid of its own.
    void setColumnsOverride(std::optional<int> columns);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    int m_desktopColumns;
    int m_tabletColumns;
    int m_spacing;
    int m_runSpacing;
    int m_columns = 0;
    std::optional<ScreenType> m_type;
    std::optional<int> m_override;
    QList<QWidget*> m_children;
    QGridLayout* m_grid;
};

}  // namespace kiv
