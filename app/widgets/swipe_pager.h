#pragma once
// A sideways swipe over a stack of pages turns to the next or the previous page, as a tab view
// does under a finger: a touch drawn across (more across than down, at least kMinTravel), or a
// trackpad's sideways two-finger scroll. A drag with a real mouse selects and scrolls as usual.
// Right to left, a swipe to the right turns to the next page. Off while disabled.

#include <QObject>
#include <QPoint>
#include <QPointer>

class QStackedWidget;
class QWidget;

namespace kiv {

class SwipePager : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinTravel = 60;

    explicit SwipePager(QStackedWidget* pages);
    ~SwipePager() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool over(QObject* watched) const;
    // A travel of `dx` by `dy`: a turn when it is a swipe; true when the page changed.
    bool swipe(int dx, int dy);

    QPointer<QStackedWidget> m_pages;
    bool m_enabled = false;
    bool m_pressed = false;
    QPoint m_start;
    QPoint m_scrolled;
    bool m_scrollTurned = false;
    QPointer<QWidget> m_lastWheelReceiver;
};

}  // namespace kiv
