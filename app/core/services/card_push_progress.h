#pragma once
// How far the cards of a batch have come on their way to the router: the push that follows a
// production run and each replay of the batch by the provisioning queue. A card counts only
// once the router confirmed it. Process-wide, because a push outlives the page that started it:
// the cards hub shows it while it is open, and a floating message does when no page shows it.

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace kiv {

class ProvisioningQueueService;

struct CardPushState {
    QString batchId;
    QString profileName;  // the blueprint's card name
    int onRouter = 0;     // confirmed by the router
    int total = 0;        // cards of the batch
    bool replay = false;  // the queue's replay, not the run's own push
    bool running = true;

    int pending() const { return total > onRouter ? total - onRouter : 0; }
};

class CardPushProgress : public QObject {
    Q_OBJECT
public:
    static CardPushProgress& instance();
    // Tests: forgets every push and viewer.
    static void resetForTests();

    // A push of `total` cards, `onRouter` of them on the router already, starts.
    void started(const QString& batchId, const QString& profileName, int total, int onRouter = 0, bool replay = false);
    void advanced(const QString& batchId, int onRouter);
    void finished(const QString& batchId, int onRouter);
    // A replay of a queued job of `jobTotal` cards has pushed `done` of them. A batch this
    // process pushed before keeps its total: the job holds only the cards it still lacked.
    void replayed(const QString& batchId, const QString& profileName, int done, int jobTotal, bool running);
    // The queue's replays are followed from now on.
    void follow(ProvisioningQueueService& queue);

    std::optional<CardPushState> find(const QString& batchId) const;
    // The push that runs now, else the one that changed last; none before the first.
    std::optional<CardPushState> latest() const;
    bool isRunning() const;

    // Pages that show the progress themselves; while there is none, a floating message does.
    void addViewer() { ++m_viewers; }
    void removeViewer() { m_viewers = m_viewers > 0 ? m_viewers - 1 : 0; }
    int viewers() const { return m_viewers; }

signals:
    void changed(const kiv::CardPushState& state);

private:
    CardPushState& entry(const QString& batchId);
    void publish(const CardPushState& state);

    std::vector<CardPushState> m_pushes;  // oldest first; the last one changed last
    int m_viewers = 0;
};

}  // namespace kiv
