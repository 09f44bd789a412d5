#pragma once
// A view's refresh that runs at most once per turn of the event loop and only while the view is
// shown: a change marks it stale, and a hidden view catches up when it is shown again. Several
// changes in one turn cost one refresh.

#include <QObject>

#include <functional>

class QWidget;

namespace kiv {

class ShownRefresh : public QObject {
public:
    ShownRefresh(QWidget* owner, std::function<void()> refresh);

    void markStale();
    // While held (the page is still showing its parts), a change only marks the view stale;
    // the refresh runs once released.
    void setHeld(bool held);
    // The view was just drawn from the current state: nothing to do until the next change.
    void markFresh() { m_stale = false; }
    bool isStale() const { return m_stale; }
    // How many refreshes ran.
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_owner;
    std::function<void()> m_refresh;
    bool m_stale = true;
    bool m_scheduled = false;
    bool m_held = false;
    int m_count = 0;
};

}  // namespace kiv
