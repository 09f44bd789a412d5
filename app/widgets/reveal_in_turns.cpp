#include "reveal_in_turns.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kiv {

std::vector<std::function<void()>> RevealInTurns::showingEach(const std::vector<QWidget*>& parts)
{
    std::vector<std::function<void()>> steps;
    steps.reserve(parts.size());
    for (QWidget* part : parts) {
        // A part waiting for its turn keeps its place: the page is laid out at its final size
        // from the first turn (its scroll bar shown or not for good), and the parts already shown
        // are not laid out again, narrower or wider, as each of the others shows.
        QSizePolicy waiting = part->sizePolicy();
        const bool retains = waiting.retainSizeWhenHidden();
        waiting.setRetainSizeWhenHidden(true);
        part->setSizePolicy(waiting);
        part->hide();
        steps.emplace_back([part = QPointer<QWidget>(part), retains] {
            if (!part)
                return;
            QSizePolicy policy = part->sizePolicy();
            policy.setRetainSizeWhenHidden(retains);
            part->setSizePolicy(policy);
            part->show();
        });
    }
    return steps;
}

RevealInTurns::RevealInTurns(QWidget* owner, std::vector<QWidget*> parts, std::function<void()> whenDone)
    : RevealInTurns(owner, showingEach(parts), std::move(whenDone))
{
}

RevealInTurns::RevealInTurns(QWidget* owner, std::vector<std::function<void()>> steps, std::function<void()> whenDone)
    : QObject(owner), m_owner(owner), m_steps(std::move(steps)), m_whenDone(std::move(whenDone)), m_timer(new QTimer(this))
{
    // A timer, not a posted call: the part shown last is laid out and painted by the posted
    // events before the next one shows.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &RevealInTurns::step);
    owner->installEventFilter(this);
    if (owner->isVisible())
        m_timer->start();
}

void RevealInTurns::step()
{
    if (!m_owner->isVisible()) {
        m_timer->stop();
        return;
    }
    if (m_next < m_steps.size()) {
        // Taken before it runs: a step may end the page, and this object with it.
        const std::function<void()> run = std::move(m_steps[m_next]);
        ++m_next;
        run();
        return;
    }
    ++m_next;
    m_timer->stop();
    m_owner->removeEventFilter(this);
    if (m_whenDone)
        m_whenDone();
}

bool RevealInTurns::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner && event->type() == QEvent::Show && !isDone())
        m_timer->start();
    return QObject::eventFilter(watched, event);
}

}  // namespace kiv
