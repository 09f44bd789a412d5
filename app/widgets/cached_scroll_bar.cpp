/*
 * Paints the scroll bar from a kept pixmap, which is rendered again when the collected Look
 * differs from the one it was made for. A value the style comes to depend on has to join Look, or
 * an outdated picture stays on screen.
 */
#include "cached_scroll_bar.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace kiv {

CachedScrollBar::CachedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void CachedScrollBar::paintEvent(QPaintEvent* event)
{
    if (underMouse() || isSliderDown()) {
        // Dropping the picture makes the first paint after hovering or dragging render afresh.
        m_picture = QPixmap();
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const Look look{size(),
                    devicePixelRatioF(),
                    option.minimum,
                    option.maximum,
                    option.pageStep,
                    option.sliderPosition,
                    int(option.state),
                    int(option.orientation),
                    option.direction,
                    palette().cacheKey(),
                    style()};
    if (m_picture.isNull() || look != m_look) {
        // Sized in device pixels to stay sharp: 12 x 200 at ratio 2 gives 24 x 400.
        m_picture = QPixmap(size() * look.ratio);
        m_picture.setDevicePixelRatio(look.ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        m_look = look;
    }
    QPainter(this).drawPixmap(0, 0, m_picture);
}

}  // namespace kiv
