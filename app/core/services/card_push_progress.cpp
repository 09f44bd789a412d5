#include "card_push_progress.h"

#include "core/services/provisioning_queue_service.h"

#include <QPointer>

#include <algorithm>

namespace kiv {

namespace {
constexpr std::size_t kKept = 20;  // finished pushes remembered for a late look-up

QPointer<CardPushProgress>& current()
{
    static QPointer<CardPushProgress> progress;
    return progress;
}
}  // namespace

CardPushProgress& CardPushProgress::instance()
{
    QPointer<CardPushProgress>& p = current();
    if (!p)
        p = new CardPushProgress;  // lives as long as the process
    return *p;
}

void CardPushProgress::resetForTests()
{
    QPointer<CardPushProgress>& p = current();
    if (!p)
        return;
    p->m_pushes.clear();
    p->m_viewers = 0;
}

CardPushState& CardPushProgress::entry(const QString& batchId)
{
    auto it = std::find_if(m_pushes.begin(), m_pushes.end(), [&](const CardPushState& s) { return s.batchId == batchId; });
    if (it != m_pushes.end()) {
        // The one changed last goes to the end.
        std::rotate(it, it + 1, m_pushes.end());
        return m_pushes.back();
    }
    if (m_pushes.size() >= kKept) {
        auto done = std::find_if(m_pushes.begin(), m_pushes.end(), [](const CardPushState& s) { return !s.running; });
        m_pushes.erase(done != m_pushes.end() ? done : m_pushes.begin());
    }
    m_pushes.push_back(CardPushState{batchId, {}, 0, 0, false, true});
    return m_pushes.back();
}

void CardPushProgress::publish(const CardPushState& state) { emit changed(state); }

void CardPushProgress::started(const QString& batchId, const QString& profileName, int total, int onRouter, bool replay)
{
    CardPushState& s = entry(batchId);
    s.profileName = profileName;
    s.total = total;
    s.onRouter = std::clamp(onRouter, 0, total);
    s.replay = replay;
    s.running = true;
    publish(s);
}

void CardPushProgress::advanced(const QString& batchId, int onRouter)
{
    CardPushState& s = entry(batchId);
    s.onRouter = std::clamp(onRouter, 0, std::max(s.total, onRouter));
    publish(s);
}

void CardPushProgress::finished(const QString& batchId, int onRouter)
{
    CardPushState& s = entry(batchId);
    s.onRouter = std::clamp(onRouter, 0, std::max(s.total, onRouter));
    s.running = false;
    publish(s);
}

void CardPushProgress::replayed(const QString& batchId, const QString& profileName, int done, int jobTotal, bool running)
{
    const std::optional<CardPushState> before = find(batchId);
    CardPushState& s = entry(batchId);
    if (!before || before->total < jobTotal) {
        s.total = jobTotal;
        s.onRouter = done;
    } else {
        s.onRouter = std::min(before->total, before->total - jobTotal + done);
    }
    if (!profileName.isEmpty())
        s.profileName = profileName;
    s.replay = true;
    s.running = running;
    publish(s);
}

void CardPushProgress::follow(ProvisioningQueueService& queue)
{
    connect(&queue, &ProvisioningQueueService::replayProgress, this, &CardPushProgress::replayed, Qt::UniqueConnection);
}

std::optional<CardPushState> CardPushProgress::find(const QString& batchId) const
{
    auto it = std::find_if(m_pushes.begin(), m_pushes.end(), [&](const CardPushState& s) { return s.batchId == batchId; });
    if (it == m_pushes.end())
        return std::nullopt;
    return *it;
}

std::optional<CardPushState> CardPushProgress::latest() const
{
    auto running = std::find_if(m_pushes.rbegin(), m_pushes.rend(), [](const CardPushState& s) { return s.running; });
    if (running != m_pushes.rend())
        return *running;
    if (m_pushes.empty())
        return std::nullopt;
    return m_pushes.back();
}

bool CardPushProgress::isRunning() const
{
    return std::any_of(m_pushes.begin(), m_pushes.end(), [](const CardPushState& s) { return s.running; });
}

}  // namespace kiv
