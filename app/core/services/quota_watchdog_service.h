#pragma once
// Enforces the limits of a card's template on its live sessions, beyond what the router's
// profile enforces: a session that used up its data, outlived its card's validity since login
// or reached its active-period limit is disconnected, its router user removed so that it cannot
// log in again, its card's life ended in the database, and the kick entered in a log (newest
// first, at most 500 entries, in memory only) for the network operations view.
// Passes run on the UI event loop and may overlap; a session being kicked is not kicked twice.

#include "core/services/watchdog_kick.h"
#include "core/services/watchdog_session.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace kiv {

class WatchdogRouterAccess;

class QuotaWatchdogService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLogEntries = 500;

    // `router` must outlive the watchdog, or be taken away with setRouterAccess(nullptr).
    explicit QuotaWatchdogService(WatchdogRouterAccess* router, QObject* parent = nullptr);

    void setRouterAccess(WatchdogRouterAccess* router) { m_router = router; }

    // Starts one enforcement pass over the sessions of one state cycle, without waiting.
    void evaluateSessions(QList<WatchdogSession> sessions);
    // The pass itself; yields the number of sessions kicked.
    QCoro::Task<int> enforce(QList<WatchdogSession> sessions);

    QList<WatchdogKickRef> kickLog() const { return m_log; }
    // Puts an entry at the top of the log (the oldest beyond 500 goes); the operator's blocks.
    void pushKick(WatchdogKick entry) { pushEntry(std::move(entry)); }
    // Puts `replacement` where `old` (by identity) is; nothing when `old` is no longer there.
    void replaceLogEntry(const WatchdogKickRef& old, WatchdogKick replacement);
    // Session ids whose disconnect is being awaited.
    QSet<QString> inFlight() const { return m_inFlight; }

    // The reason and text of a session over its limits (data, then validity, then time).
    struct Breach {
        QString reason;
        QString text;
    };
    static std::optional<Breach> breachOf(const WatchdogSession& session, const QDateTime& now);

signals:
    void changed();

private:
    void pushEntry(WatchdogKick entry);
    // Removes the card's router user, then records the end of the card's life; in the background.
    void purgeInBackground(WatchdogSession session, QString reason);

    WatchdogRouterAccess* m_router;
    QList<WatchdogKickRef> m_log;
    QSet<QString> m_inFlight;
};

}  // namespace kiv
