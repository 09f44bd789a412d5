#pragma once
// The simulated A4 sheet: the page header, the grid of cards and each card's face, drawn from
// A4PreviewGeometry. The sheet is as large as fits at 210 : 297, centred; the wheel zooms from
// 0.3× to 8× about the pointer and a drag pans up to 60 px past the sheet's edges. It always
// runs left to right. The background file is looked for once per paint, and the symbols are
// encoded once per paint.

#include "features/cards/utils/a4_preview_geometry.h"
#include "features/cards/widgets/card_face_painting.h"

#include <QImage>
#include <QWidget>

namespace kiv {

class A4SheetView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.3;
    static constexpr double kMaxZoom = 8.0;
    static constexpr double kPanSlack = 60;

    explicit A4SheetView(QWidget* parent = nullptr);

    void setInputs(const A4PreviewInputs& inputs);
    const A4PreviewInputs& inputs() const { return m_inputs; }

    // The sheet at zoom 1, centred, and where it is drawn now.
    QRectF fittedSheet() const;
    QRectF sheetRect() const;
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    // Zooms by `factor` keeping the point under `anchor` still; pans by a delta. Both clamped.
    void zoomBy(double factor, const QPointF& anchor);
    void panBy(const QPointF& delta);
    // The geometry of the sheet as drawn at zoom 1.
    A4PreviewGeometry geometry() const;
    int paintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void clampPan();

    A4PreviewInputs m_inputs;
    double m_zoom = 1;
    QPointF m_pan;
    std::optional<QPointF> m_dragFrom;
    CardBackgroundImage m_background;
    int m_paintCount = 0;
};

}  // namespace kiv
