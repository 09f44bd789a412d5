#pragma once
// A scroll bar that keeps the picture of its last paint and shows it again while nothing it draws
// has changed: its size, range, value, page, orientation, direction, state, palette and style. The
// style draws a groove and handle with gradients, and Qt's painter hands each such fill to its
// thread pool and waits for it; a table or page that is laid out again repaints its scroll bars
// with it, for every key typed, with nothing about them changed. Under the mouse or while pressed
// it paints as any scroll bar does, so hovering and dragging look as before.

#include <QPixmap>
#include <QScrollBar>

namespace kiv {

class CachedScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit CachedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QSize size;
        qreal ratio = 0;
        int minimum = 0;
        int maximum = 0;
        int pageStep = 0;
        int position = 0;
        int state = 0;
        int orientation = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        const void* style = nullptr;
        bool operator==(const Look&) const = default;
    };
    Look m_look;
    QPixmap m_picture;
};

}  // namespace kiv
