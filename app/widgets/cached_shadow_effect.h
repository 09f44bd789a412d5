#pragma once
// A card's drop shadow, blurred once per size. QGraphicsDropShadowEffect renders its widget with
// every child into a pixmap and blurs it on each repaint, also when only a label or a spinner
// inside changed (30 ms a frame for a large card on a small machine). A card's shadow follows its
// outline, which changes only with its size: this effect keeps the shadow it made for a size and
// paints the card itself straight through, clipped to what changed. The shadow is the one
// QGraphicsDropShadowEffect makes with the same colour, offset and blur radius. A new size (a
// card growing by a line of text) blurs only the corners of the card's outline, when its sides are
// straight: the sides' shadow is the same all along.

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPixmap>
#include <QPointF>

namespace kiv {

class CachedShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    CachedShadowEffect(const QColor& colour, QPointF offset, qreal blurRadius, QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;
    // How many times the shadow was made from the card's outline (once per size and pixel ratio).
    int shadowsMade() const { return m_made; }

    // `count` device pixels of rows (or columns) from `at` on.
    struct Sides {
        int at = 0;
        int count = 0;
    };

protected:
    void draw(QPainter* painter) override;

private:
    void makeShadow(const QRectF& source, qreal pixelRatio);
    bool stretchShadow(const QSizeF& size, qreal pixelRatio);
    QImage shadowOf(const QImage& outline, const QRectF& area, QPoint outlineAt, qreal pixelRatio) const;

    QColor m_colour;
    QPointF m_offset;
    qreal m_blurRadius;
    QPixmap m_shadow;
    QPointF m_shadowAt;
    QSizeF m_shadowFor;
    qreal m_pixelRatio = 0;
    int m_made = 0;
    // The last shadow made, with its straight sides taken out, and where they go.
    QImage m_corners;
    QSizeF m_cornersFor;
    Sides m_rows;
    Sides m_columns;
    // The shadow shown is the last one stretched to a new size; it is made again from the card
    // on the next turn.
    bool m_stretched = false;
    bool m_remakeDue = false;
    bool m_remakeAsked = false;
};

}  // namespace kiv
