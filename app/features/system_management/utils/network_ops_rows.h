#pragma once
// The rows of the live session monitor: each live hotspot session joined with its local card,
// the card template its router profile belongs to, the access point it is attached to and the
// template's limits next to its usage; and the router's failed logins of the last day folded
// into one row per user. Pure and synchronous, so that a refresh of thousands of sessions runs
// on a worker over copies.

#include "core/data/local/tables/vouchers_table.h"
#include "core/domain/cards/card_template.h"
#include "core/models/active_session.h"
#include "core/network/gateway_result.h"
#include "core/services/watchdog_session.h"
#include "features/cards/utils/session_template_resolver.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

struct NetworkOpsSession {
    QString sessionId;
    QString username;  // for the console's own cards, the card PIN
    QString ip;
    QString mac;            // empty when the router gave none
    QString routerProfile;  // empty when none
    QString apName;         // may be empty
    std::int64_t uptimeSeconds = 0;
    double downKbps = 0;
    double upKbps = 0;
    // With a template its one-line label, else the router profile or "Unknown".
    QString cardType;
    QString templateName;  // empty without a template
    double dataLimitMb = 0;
    double usedMb = 0;
    std::int64_t activeLimitSec = 0;
    std::int64_t validitySec = 0;
    std::optional<std::int64_t> serial;  // the local card's sequence number
    // A card template was resolved; a local card alone does not count.
    bool matched = false;
    QString provisioningEngine = QStringLiteral("usermanager");
    std::optional<QDateTime> loginTime;

    bool operator==(const NetworkOpsSession&) const = default;
};

struct NetworkOpsFailedAuth {
    QString user;    // "Unknown" when the log names none
    QString modem;   // the access point text of the latest attempt, "Gateway" when none
    QDateTime lastAttempt;
    int attempts = 0;

    bool operator==(const NetworkOpsFailedAuth&) const = default;
};

// One row: `apName` is the fleet's access point of the session (read on the UI thread).
NetworkOpsSession enrichSession(const ActiveSession& session, const TemplateByName& templates,
                                const VoucherByUsername& cards, const QString& apName);
// One row per session, in the list's order; `apNames` runs beside `sessions`.
std::vector<NetworkOpsSession> buildNetworkOpsSessions(const std::vector<ActiveSession>& sessions,
                                                       const std::vector<QString>& apNames,
                                                       const std::vector<VoucherRecord>& cards,
                                                       const std::vector<CardTemplate>& templates);
// The router's log entries as one row per user, newest attempt first.
std::vector<NetworkOpsFailedAuth> buildFailedAuthRows(const RouterRows& logEntries);
// The watchdog's view of a monitored row; the validity runs from the login time, else from now
// less the uptime.
WatchdogSession toWatchdogSession(const NetworkOpsSession& row, const QDateTime& now);

}  // namespace kiv
