#pragma once
// The console's shared tab strip: a rounded track with one segment per tab, the selected one
// filled in the theme's colour. By its width W and tab count n it takes one of three layouts
// (see core/layout/slicer_layout.h): wide (icon beside label), stacked (icon over label; narrow,
// at most four tabs) or a scrolling track (narrow, more tabs) that keeps the selected tab in the
// middle of its view. The strip keeps no selection of its own: a tap emits changed(index) and
// the page passes the selected index back in. From the keyboard, the arrow keys ask for the tab
// beside the selected one in the direction pressed (mirrored right to left), Home and End for the
// first and the last; the focused strip rings its selected tab.

#include "core/layout/slicer_layout.h"
#include "widgets/selection_fade.h"

#include <QColor>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <vector>

namespace kiv {

struct KivSlicerTabItem {
    QString label;
    QString icon;  // a Material Symbols name
};

enum class KivSlicerTheme { crimsonRed, royalBlue, emeraldGreen };

struct KivSlicerColors {
    QColor selected;
    QColor unselected;
    QColor trackBackground;
    QColor trackBorder;
};

// The theme's four colours; on a dark page the unselected ink lightens in every theme and only
// crimson turns its track navy.
KivSlicerColors kivSlicerColors(KivSlicerTheme theme, bool onDark);

class KivSegmentedSlicer : public QWidget {
    Q_OBJECT
public:
    KivSegmentedSlicer(std::vector<KivSlicerTabItem> items, int selectedIndex, KivSlicerTheme theme,
                       QWidget* parent = nullptr);

    void setItems(std::vector<KivSlicerTabItem> items);
    const std::vector<KivSlicerTabItem>& items() const { return m_items; }
    // An index outside the list selects none (and leaves the track's scroll alone).
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_fade.selected(); }
    void setTheme(KivSlicerTheme theme);
    KivSlicerTheme theme() const { return m_theme; }
    void setOnDark(bool onDark);
    bool onDark() const { return m_onDark; }
    // Smaller sizes for phone layouts and tight headers.
    void setDense(bool dense);
    bool dense() const { return m_dense; }
    // Label size of dense stacked segments (two lines); without it one line scaled to fit.
    void setStackedLabelSize(std::optional<double> size);
    std::optional<double> stackedLabelSize() const { return m_stackedLabelSize; }

    KivSlicerColors colors() const { return kivSlicerColors(m_theme, m_onDark); }
    SlicerLayout currentLayout() const { return m_layout; }
    // Where segment `index` is drawn now (mirrored right to left, shifted by the track's scroll).
    QRectF segmentRect(int index) const;
    int segmentAt(const QPointF& point) const;
    // The scrolling track: its least tab width, its scroll and the scroll's limit.
    double minimumTabWidth() const;
    double scrollOffset() const { return m_offset; }
    double maxScrollOffset() const;
    bool isScrollAnimating() const { return m_scroll.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Tests: selection and scroll changes happen at once.
    static void setAnimationsEnabled(bool on);

signals:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();
    // Segment rectangles in left-to-right content coordinates (the track's before scrolling).
    void computeSegments();
    double trackTabWidth(const KivSlicerTabItem& item) const;
    QRectF innerArea() const;
    void setOffset(double offset);
    void revealSelected(bool animate);
    void paintSegment(class QPainter& p, int index, const QRectF& r) const;

    std::vector<KivSlicerTabItem> m_items;
    KivSlicerTheme m_theme;
    bool m_onDark = false;
    bool m_dense = false;
    std::optional<double> m_stackedLabelSize;

    SlicerLayout m_layout = SlicerLayout::wide;
    bool m_layoutKnown = false;
    // A track that appeared on a later tab reveals it once its real width is known (shown).
    bool m_revealPending = false;
    std::vector<QRectF> m_segments;
    double m_contentWidth = 0;
    double m_offset = 0;
    SelectionFade m_fade;
    QVariantAnimation m_scroll;
    std::optional<QPointF> m_pressAt;
    double m_pressOffset = 0;
    bool m_dragged = false;
};

}  // namespace kiv
