#pragma once
// Drag to scroll for the page inside the preview frame: a phone scrolls by dragging, so every
// scroll area of the page scrolls under the mouse as under a finger, including the ones that
// screens add later. Wheel and scrollbars keep working.

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;

namespace kiv {

class KivPreviewScrollBehavior : public QObject {
    Q_OBJECT
public:
    // Applies to the scroll areas in `root`'s window, now and as they appear, while this lives.
    explicit KivPreviewScrollBehavior(QWidget* root, QObject* parent = nullptr);
    ~KivPreviewScrollBehavior() override;

    static void applyTo(QAbstractScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_root;
};

}  // namespace kiv
