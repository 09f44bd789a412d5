#pragma once
// Runs a list of steps in turns of the event loop of their own: the first at once, each next one
// on the second turn of a 0 ms timer after it. On the first turn the timer can still come before
// the paint that the last step asked for (its layout is handled first), so that a step and the
// paint before it would hold one turn together (a dashboard's figures: the matrix, then the
// charts, then the ledger). A new list replaces the steps of the last one that still wait: it
// draws the same parts from newer figures.

#include <QObject>

#include <deque>
#include <functional>
#include <vector>

class QTimer;

namespace kiv {

class StepsInTurns : public QObject {
public:
    explicit StepsInTurns(QObject* parent);

    void run(std::vector<std::function<void()>> steps);
    // No step waits.
    bool isIdle() const { return m_steps.empty(); }

private:
    void step();

    std::deque<std::function<void()>> m_steps;
    QTimer* m_timer;
    // The timer's next turn only lets the last step's layout and paint pass.
    bool m_waitATurn = false;
};

}  // namespace kiv
