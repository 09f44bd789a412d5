#pragma once
// A painted segmented switch ("Amount" / "Qty"): n equal segments in reading order (the first at
// the start edge, on the right in Arabic) over a track, with a dark thumb under the selected one
// that slides over 260 ms (in-out cubic) when the selection changes. It never changes its own
// selection: a tap on another segment emits `changed(index)`, and the creator sets the index.

#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

namespace kiv {

class SharedSegmentedToggle : public QWidget {
    Q_OBJECT
public:
    SharedSegmentedToggle(QStringList options, int selectedIndex, bool phone, QWidget* parent = nullptr);

    void setOptions(QStringList options);
    QStringList options() const { return m_options; }
    int selectedIndex() const { return m_selected; }
    // Slides the thumb to the new segment.
    void setSelectedIndex(int index);
    // The thumb's place from -1 (left) to +1 (right) as painted now (moves during the slide).
    double thumbPosition() const { return m_thumb; }
    // The segment under a point, or -1.
    int segmentAt(const QPoint& point) const;
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double targetPosition() const;
    int segmentWidth() const;

    QStringList m_options;
    int m_selected;
    bool m_phone;
    double m_thumb = 0;
    QVariantAnimation m_slide;
};

}  // namespace kiv
