#pragma once
// The operator's actions on a live session from the network operations view: Kick (log the
// session off), Block & Kick (a type=blocked hotspot IP binding for the device's MAC, then the
// kick, and a "block" entry in the watchdog's kick log) and Unblock (the binding removed, the
// entry turned "unblocked"). Each checks the right to kick sessions when it starts and, after
// every wait, whether its view still wants the outcome: a view closed meanwhile gets `gone` and
// the log is left as it was. UI thread only; the router is reached through the session service.

#include "core/services/watchdog_kick.h"
#include "features/system_management/utils/network_ops_rows.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

namespace kiv {

class MikroTikApiService;
class QuotaWatchdogService;
class WatchdogRouterAccess;

class NetworkOpsActions {
public:
    struct Outcome {
        enum class Kind {
            done,
            failed,          // nothing changed; `error` says why
            stillConnected,  // blocked and logged, but the disconnect failed (`error`)
            refused,         // the user may not kick sessions
            gone,            // the view went away meanwhile
        };
        Kind kind = Kind::done;
        QString error;
    };
    // Whether the view that started an action still wants its outcome.
    using Alive = std::function<bool()>;

    NetworkOpsActions(WatchdogRouterAccess& router, MikroTikApiService& session, QuotaWatchdogService& watchdog);

    static bool mayControlSessions();
    // "Kiv Blocked · <user> · <yyyy-MM-ddTHH:mm>" in local time.
    static QString blockComment(const QString& username, const QDateTime& now);

    QCoro::Task<Outcome> kick(NetworkOpsSession row, Alive alive);
    QCoro::Task<Outcome> block(NetworkOpsSession row, Alive alive);
    QCoro::Task<Outcome> unblock(QString mac, WatchdogKickRef entry, Alive alive);

private:
    WatchdogRouterAccess& m_router;
    MikroTikApiService& m_session;
    QuotaWatchdogService& m_watchdog;
};

}  // namespace kiv
