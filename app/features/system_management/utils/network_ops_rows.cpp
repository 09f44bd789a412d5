/*
 * Joins live sessions with templates and local cards into flat rows, and turns those rows into the
 * watchdog's input. buildNetworkOpsSessions prepares the two lookup tables once and runs
 * enrichSession for each session; toWatchdogSession later reads a finished row and needs no
 * tables. Failed logins take a separate path, folded per user by the log parser and then sorted
 * here.
 */
#include "network_ops_rows.h"

#include "core/network/router_os_log_parser.h"

#include <algorithm>

namespace kiv {

NetworkOpsSession enrichSession(const ActiveSession& session, const TemplateByName& templates,
                                const VoucherByUsername& cards, const QString& apName)
{
    // The template and the local card are resolved together but may each be absent, so the two
    // blocks below are independent: a row can carry a serial while `matched` stays false.
    const SessionTemplateResolution resolved = resolveSessionTemplate(session, templates, cards);
    NetworkOpsSession row;
    row.sessionId = session.id;
    row.username = session.username;
    row.ip = session.ipAddress;
    row.mac = session.macAddress.value_or(QString());
    row.routerProfile = session.profile.value_or(QString());
    row.apName = apName;
    row.uptimeSeconds = session.uptime.count();
    row.downKbps = session.downloadSpeed / 1000.0;
    row.upKbps = session.uploadSpeed / 1000.0;
    // Both directions count towards the data limit, in units of 1,048,576 bytes: 1,048,576 in and
    // 524,288 out make 1.5.
    row.usedMb = double(session.bytesIn + session.bytesOut) / 1'048'576.0;
    row.loginTime = session.loginTime;
    // Only this branch sets the limits and `matched`. Otherwise the limits stay 0 and templateName
    // stays empty, which the filter relies on.
    if (resolved.cardTemplate) {
        const TemplateLimits limits = computeLimitsFromTemplate(*resolved.cardTemplate);
        row.cardType = limits.label;
        row.templateName = resolved.cardTemplate->cardName;
        row.dataLimitMb = limits.dataLimitMb;
        row.activeLimitSec = limits.activePeriodSeconds;
        row.validitySec = limits.validitySeconds;
        row.matched = true;
    } else {
        row.cardType = row.routerProfile.isEmpty() ? QStringLiteral("Unknown") : row.routerProfile;
    }
    if (resolved.voucher) {
        row.serial = resolved.voucher->sequenceNumber;
        // An empty engine on the card must not overwrite the row's default.
        if (!resolved.voucher->provisioningEngine.isEmpty())
            row.provisioningEngine = resolved.voucher->provisioningEngine;
    }
    return row;
}

std::vector<NetworkOpsSession> buildNetworkOpsSessions(const std::vector<ActiveSession>& sessions,
                                                       const std::vector<QString>& apNames,
                                                       const std::vector<VoucherRecord>& cards,
                                                       const std::vector<CardTemplate>& templates)
{
    // Built once before the loop, so that each session costs lookups and not a scan of all cards
    // and templates.
    const TemplateByName byName = buildTemplateByName(templates);
    const VoucherByUsername byUser = buildVoucherByUsername(cards);
    std::vector<NetworkOpsSession> rows;
    rows.reserve(sessions.size());
    // The index ties a session to its access point name. A shorter `apNames` is allowed, and the
    // sessions past its end get an empty name.
    for (std::size_t i = 0; i < sessions.size(); ++i)
        rows.push_back(enrichSession(sessions[i], byName, byUser, i < apNames.size() ? apNames[i] : QString()));
    return rows;
}

std::vector<NetworkOpsFailedAuth> buildFailedAuthRows(const RouterRows& logEntries)
{
    const auto folded = RouterOsLogParser::dedupeFailedLogins(logEntries);
    std::vector<NetworkOpsFailedAuth> rows;
    for (const auto& [user, entry] : folded)
        rows.push_back(NetworkOpsFailedAuth{user, entry.modem, entry.ts, entry.count});
    // The stable sort keeps users with the same last attempt in the order in which the folded
    // result lists them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const NetworkOpsFailedAuth& a, const NetworkOpsFailedAuth& b) { return a.lastAttempt > b.lastAttempt; });
    return rows;
}

WatchdogSession toWatchdogSession(const NetworkOpsSession& row, const QDateTime& now)
{
    WatchdogSession w;
    w.sessionId = row.sessionId;
    w.username = row.username;
    w.macAddress = row.mac;
    w.templateResolved = row.matched;
    w.dataLimitMb = row.dataLimitMb;
    w.dataUsedMb = row.usedMb;
    w.timeLimitSeconds = row.activeLimitSec;
    w.validitySeconds = row.validitySec;
    w.uptimeSeconds = row.uptimeSeconds;
    // Without a login time the start is reckoned back from `now`: an uptime of 3,600 seconds seen
    // at 12:00 gives 11:00.
    w.loginTime = row.loginTime.value_or(now.addSecs(-row.uptimeSeconds));
    w.provisioningEngine = row.provisioningEngine;
    return w;
}

}  // namespace kiv
