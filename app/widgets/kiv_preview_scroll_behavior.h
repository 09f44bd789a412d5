#pragma once
// Drag to scroll for the page inside the preview frame: a phone scrolls by dragging, so a press
// and drag anywhere in a scroll area of the page (a label, a card, the empty space) moves it as a
// finger would, including the scroll areas that screens add later. A press without a drag stays
// a click; wheel and scrollbars keep working.

#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractScrollArea;

namespace kiv {

class KivPreviewScrollBehavior : public QObject {
    Q_OBJECT
public:
    // Applies to the scroll areas in `root`'s window while this lives.
    explicit KivPreviewScrollBehavior(QWidget* root, QObject* parent = nullptr);
    ~KivPreviewScrollBehavior() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Drag {
        QPointer<QAbstractScrollArea> area;
        QPointer<QWidget> pressed;
        QPoint start;
        int startH = 0;
        int startV = 0;
        bool dragging = false;
    };

    QPointer<QWidget> m_root;
    Drag m_drag;
    bool m_lettingGo = false;
};

}  // namespace kiv
