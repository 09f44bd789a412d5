#pragma once
// The card designer's drawing surface: the card face, 5 mm guides, the four millimetre rulers and
// the printed elements, each movable with the pointer. Always left to right, so that an element's
// x counts from the card's left edge in every language. A drag repaints only this widget and
// reports once, when the pointer is released.

#include "core/domain/cards/card_settings.h"
#include "features/cards/utils/card_canvas_geometry.h"
#include "features/cards/utils/card_design_layout.h"
#include "features/cards/widgets/card_face_painting.h"
#include "features/cards/widgets/card_preview_panel.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace kiv {

class CardDesignerCanvas : public QWidget {
    Q_OBJECT
public:
    explicit CardDesignerCanvas(QWidget* parent = nullptr);

    void setInputs(const CardDesignerInputs& inputs);
    void setSettings(const CardSettings& settings);
    void setElements(const CardDesignLayout& elements);
    const CardDesignLayout& elements() const { return m_elements; }
    CardDesignLayout& elements() { return m_elements; }

    CardCanvasGeometry cardGeometry() const;
    // The drawn box of an element (empty when it is not drawn), and the topmost element at a point.
    QRectF elementRect(const QString& key) const;
    QString elementAt(const QPointF& point) const;
    // The text of a text element as drawn.
    QString elementText(const QString& key) const;
    bool isDrawn(const QString& key) const;
    // Paints done since construction: a drag repaints this widget alone.
    int paintCount() const { return m_paintCount; }

    QSize sizeHint() const override { return {480, 320}; }
    QSize minimumSizeHint() const override { return {120, 90}; }

Q_SIGNALS:
    // A drag ended: the layout moved and is to be reported.
    void dragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Element;
    std::vector<Element> elementsToDraw() const;
    void endDrag();

    CardDesignerInputs m_inputs;
    CardSettings m_settings;
    CardDesignLayout m_elements;
    QString m_dragKey;
    QPointF m_lastPointer;
    bool m_dragMoved = false;
    int m_paintCount = 0;
    CardBackgroundImage m_background;
};

}  // namespace kiv
