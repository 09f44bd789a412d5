#pragma once
// Shows a page's costly parts one per turn of the event loop, once the page is shown: the first
// show of a page with charts and tables lays out and paints each part for the first time, which
// done all at once holds the loop for a long while. The parts are hidden until their turn, in
// their places; the rest of the page is usable meanwhile. `whenDone` runs in the turn after the
// last part shows.
// A page may also build its costly parts in their turns (steps), so that its first turn holds only
// its frame.

#include <QObject>

#include <functional>
#include <vector>

class QTimer;
class QWidget;

namespace kiv {

class RevealInTurns : public QObject {
public:
    RevealInTurns(QWidget* owner, std::vector<QWidget*> parts, std::function<void()> whenDone);
    RevealInTurns(QWidget* owner, std::vector<std::function<void()>> steps, std::function<void()> whenDone);

    // Hides each part now and answers the steps that show them, one part a step: for a page whose
    // steps show some parts and build others.
    static std::vector<std::function<void()>> showingEach(const std::vector<QWidget*>& parts);

    bool isDone() const { return m_next > m_steps.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step();

    QWidget* m_owner;
    std::vector<std::function<void()>> m_steps;
    std::function<void()> m_whenDone;
    QTimer* m_timer;
    std::size_t m_next = 0;
};

}  // namespace kiv
