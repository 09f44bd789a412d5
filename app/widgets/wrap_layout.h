#pragma once
// A row that wraps: items in their size hints from the start, on as many lines as the width needs,
// each line centred vertically. With space between, a line's spare width goes evenly between its
// items (an item alone on its line stays at the start). Mirrors right to left.

#include <QLayout>
#include <QList>

namespace kiv {

class WrapLayout : public QLayout {
public:
    WrapLayout(int spacing, int runSpacing, bool spaceBetween = false, QWidget* parent = nullptr);
    ~WrapLayout() override;

    // New gaps between items and between lines; lays out again.
    void setGaps(int spacing, int runSpacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // The number of lines at the last layout (tests).
    int lineCount() const { return m_lines; }

private:
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_runSpacing;
    bool m_spaceBetween;
    mutable int m_lines = 0;
};

}  // namespace kiv
