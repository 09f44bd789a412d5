#pragma once
// The segmented pane switcher of narrow views: one segment per item (icon over label), all of
// equal width. The bar keeps no selection of its own: a tap reports the segment's index (also
// the selected one's), and the owner passes the selected index back in. The change of look
// animates over 180 ms.

#include "widgets/selection_fade.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

namespace kiv {

struct MobilePaneItem {
    QString icon;  // a Material Symbols name
    QString label;
};

class MobilePaneBar : public QWidget {
    Q_OBJECT
public:
    MobilePaneBar(std::vector<MobilePaneItem> items, int selectedIndex, QColor accent, QWidget* parent = nullptr);

    void setItems(std::vector<MobilePaneItem> items);
    const std::vector<MobilePaneItem>& items() const { return m_items; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_fade.selected(); }
    QColor accent() const { return m_accent; }

    // Where segment `index` is drawn (mirrored right to left).
    QRect segmentRect(int index) const;
    // The segment at a point, or -1.
    int segmentAt(const QPoint& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Tests: the look changes at once.
    static void setAnimationsEnabled(bool on);

signals:
    void segmentTapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The press is taken, so that the release (the tap) comes back here also through the
    // phone preview's scene, which hands a release only to the item that took the press.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The bar's height: one line taller while a label needs a second line at this width.
    int barHeight() const;
    QFont labelFont(bool selected) const;

    std::vector<MobilePaneItem> m_items;
    QColor m_accent;
    SelectionFade m_fade;
};

}  // namespace kiv
