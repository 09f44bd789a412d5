/*
 * Each operation turns one request from the rest of the program into one or more API sentences for
 * the router and shapes the replies into plain rows or a result code. They share one path: check
 * the connection, take keepAlive(), then hand runOperation() a lambda that calls talk() and reads
 * the reply through RouterOsApiCodec. RouterRowRules merges, joins or picks from the rows. Between
 * calls the client keeps two things, the pause time of each registration table and the last good
 * interface list. The restart is the one operation that changes the router, by adding and running
 * a script there.
 */
#include "mikrotik_v6_socket_client.h"

#include "core/network/gateway_errors.h"
#include "core/network/router_os_text.h"
#include "core/network/router_row_rules.h"
#include "core/utils/clock.h"

// The RouterOS v6 API client's wireless and interface operations. A registration table that the
// router lacks is not asked again for 300 s and the interface list is reused for 10 s, so the
// state loop costs few requests per cycle. Reads answer an empty list rather than a failure.

namespace kiv {

namespace {
constexpr std::int64_t kPollSkipMs = 300'000;
constexpr std::int64_t kInterfaceCacheMs = 10'000;

// Plain ASCII ranges on purpose: QChar::isLetterOrNumber() would also accept letters such as "é",
// which must not reach a script name.
bool isAsciiWordChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

// A menu the router does not have.
bool isMissingMenu(const QString& message)
{
    // The match ignores case. An error with another text does not count as a missing menu, so that
    // table is asked again on the next poll.
    const QString lower = message.toLower();
    return lower.contains(QLatin1String("no such command")) || lower.contains(QLatin1String("bad command"));
}

// Goes by the start of the name alone: "wlan1", "CAP-hall" and "wifi2" match, "bridge-wlan" does
// not.
bool isWirelessName(const QString& name)
{
    const QString lower = name.toLower();
    return lower.startsWith(QLatin1String("wlan")) || lower.startsWith(QLatin1String("cap")) ||
           lower.startsWith(QLatin1String("wifi"));
}
}  // namespace

// Builds the name under which a restart script is stored, one character for one: "wlan1-guest"
// gives "_kiv_ap_restart_wlan1_guest". The result is later placed between quotes in script source,
// so it must stay free of quotes, backslashes and "$".
QString MikrotikV6SocketClient::restartScriptName(const QString& interfaceName)
{
    QString name = QStringLiteral("_kiv_ap_restart_");
    for (const QChar c : interfaceName)
        name += isAsciiWordChar(c) ? c : QLatin1Char('_');
    return name;
}

bool MikrotikV6SocketClient::pollSourcePaused(const QString& source, std::int64_t nowMs) const
{
    // A source without an entry is not paused. The end time itself still counts as paused: an
    // entry made at 1,000 ms holds through 301,000 and the table is asked again from 301,001.
    const auto it = m_pollSkipUntilMs.constFind(source);
    return it != m_pollSkipUntilMs.constEnd() && nowMs <= *it;
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getWirelessClients()
{
    if (!isConnected())
        co_return notConnected<RouterRows>();
    // The lambda captures a bare this, so self has to stay in scope until the awaited operation is
    // done.
    const auto self = keepAlive();
    // Both tables in one job: nothing else runs between them.
    co_return co_await runOperation<RouterRows>(QStringLiteral("WIRELESS_ERROR"), [this]() -> QCoro::Task<RowsResult> {
        // One time for both tables, so a new pause is counted from the start of the job, not from
        // the reply.
        const std::int64_t now = clock().nowMs();
        const struct {
            // The name is both the key of the pause entry and the label mergeWirelessClients()
            // receives with the rows. The two menus differ in their signal columns,
            // signal-strength against rx-signal, hence a property list for each.
            QString name;
            QStringList words;
        } sources[] = {
            {QStringLiteral("wlan"),
             {QStringLiteral("/interface/wireless/registration-table/print"),
              QStringLiteral("=.proplist=mac-address,interface,signal-to-noise,signal-strength,tx-ccq,bytes")}},
            {QStringLiteral("capsman"),
             {QStringLiteral("/caps-man/registration-table/print"),
              QStringLiteral("=.proplist=mac-address,interface,rx-signal,signal-to-noise,tx-ccq,bytes")}},
        };
        std::vector<std::pair<QString, RouterRows>> tables;
        bool failed = false;
        try {
            for (const auto& source : sources) {
                if (pollSourcePaused(source.name, now))
                    continue;
                const ApiReply reply = co_await talk(source.words);
                // A refused table is left out and the other one still counts, so a router with
                // only one of the two menus gives its clients.
                if (RouterOsApiCodec::isError(reply)) {
                    if (isMissingMenu(RouterOsApiCodec::errorMessage(reply)))
                        m_pollSkipUntilMs.insert(source.name, now + kPollSkipMs);
                    continue;
                }
                tables.emplace_back(source.name, RouterOsApiCodec::rows(reply));
            }
        } catch (...) {
            // A throw also discards a table that was already read: if wlan answered and capsman
            // throws, the result is empty, not half a list. No pause is set in this case.
            failed = true;
        }
        if (failed)
            co_return RowsResult::success(RouterRows{});
        co_return RowsResult::success(RouterRowRules::mergeWirelessClients(tables));
    });
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getInterfaceDetails()
{
    if (!isConnected())
        co_return notConnected<RouterRows>();
    // Comes after the connection check, so a fresh list is not handed out while disconnected. At
    // an age of exactly 10,000 ms the router is asked again.
    if (m_cachedInterfaceResult && clock().nowMs() - m_cachedInterfaceAtMs < kInterfaceCacheMs) {
        RowsResult copy = *m_cachedInterfaceResult;
        co_return copy;
    }
    const auto self = keepAlive();
    co_return co_await runOperation<RouterRows>(QStringLiteral("INTERFACE_ERROR"), [this]() -> QCoro::Task<RowsResult> {
        std::optional<RowsResult> listed;
        try {
            const ApiReply reply = co_await talk(
                {QStringLiteral("/interface/print"), QStringLiteral("=.proplist=name,type,mac-address,last-link-up-time")});
            if (!RouterOsApiCodec::isError(reply))
                listed = RowsResult::success(RouterOsApiCodec::rows(reply));
        } catch (...) {
        }
        // An error reply and a throw both end here. The cached list and its time stay untouched,
        // so the next call asks the router again instead of reusing an empty list.
        if (!listed)
            co_return RowsResult::success(RouterRows{});  // not kept
        m_cachedInterfaceResult = *listed;
        // Taken after the reply has arrived, so a slow request does not use up part of the 10 s.
        m_cachedInterfaceAtMs = clock().nowMs();
        co_return std::move(*listed);
    });
}

// Answers one row per named, non-wireless interface with its broadcast and packet counters as
// text. Unlike the other two reads, it reports a missing connection as an empty success too.
QCoro::Task<RowsResult> MikrotikV6SocketClient::getInterfaceBroadcastStats(QString unused)
{
    Q_UNUSED(unused);
    if (!isConnected())
        co_return RowsResult::success(RouterRows{});
    const auto self = keepAlive();
    RowsResult stats = co_await runOperation<RouterRows>(
        QStringLiteral("BROADCAST_ERROR"), [this]() -> QCoro::Task<RowsResult> {
            // The packet counter is an interface statistic, the broadcast counter an ethernet one:
            // both are read and joined by name.
            const ApiReply interfaces = co_await talk(
                {QStringLiteral("/interface/print"), QStringLiteral("=stats="), QStringLiteral("=.proplist=name,rx-packet")});
            if (RouterOsApiCodec::isError(interfaces))
                co_return RowsResult::success(RouterRows{});
            const RouterRows rows = RouterOsApiCodec::rows(interfaces);
            if (rows.empty())
                co_return RowsResult::success(RouterRows{});
            const ApiReply ethernet = co_await talk({QStringLiteral("/interface/ethernet/print"),
                                                     QStringLiteral("=stats="),
                                                     QStringLiteral("=.proplist=name,rx-broadcast")});
            // Without the broadcast counters the packet counters alone are not passed on; the
            // whole answer is empty.
            if (RouterOsApiCodec::isError(ethernet))
                co_return RowsResult::success(RouterRows{});
            RouterRows out;
            for (const RouterRow& row : RouterRowRules::joinBroadcastCounters(rows, RouterOsApiCodec::rows(ethernet))) {
                const QString name = rowText(row, "name");
                // A row without a name cannot be assigned to an interface, and wireless ones are
                // kept out of these statistics.
                if (name.isEmpty() || isWirelessName(name))
                    continue;
                out.push_back(RouterRow{{"name", name.toStdString()},
                                        {"rx-broadcast", rowText(row, "rx-broadcast", QStringLiteral("0")).toStdString()},
                                        {"rx-packet", rowText(row, "rx-packet", QStringLiteral("0")).toStdString()}});
            }
            co_return RowsResult::success(std::move(out));
        });
    // Any failure, a broken connection included, is only no data for the loop detector.
    if (!stats.ok)
        co_return RowsResult::success(RouterRows{});
    co_return std::move(stats);
}

// Looks up the interface id, clears old scripts, adds a new one and runs it, in that order. The
// name is taken by value because the coroutine still needs it after it has been suspended.
QCoro::Task<EmptyResult> MikrotikV6SocketClient::restartWirelessInterface(QString interfaceName)
{
    if (!isConnected())
        co_return notConnected<Nothing>();
    const auto self = keepAlive();
    // One job: the look-up and every script step run back to back.
    co_return co_await runOperation<Nothing>(
        GatewayErrors::kRestartError, [this, interfaceName]() -> QCoro::Task<EmptyResult> {
            // The router matches the name exactly; only the interface's id enters the script.
            const ApiReply found = co_await talk({QStringLiteral("/interface/print"),
                                                  query(QStringLiteral("name"), interfaceName),
                                                  QStringLiteral("=.proplist=.id,name")});
            if (RouterOsApiCodec::isError(found))
                co_return refused<Nothing>(GatewayErrors::kApiError, found);
            const QString id = RouterRowRules::firstItemId(RouterOsApiCodec::rows(found));
            // Nothing on the router has changed up to this point. The id goes into the script
            // source as text, so this check must stay ahead of interfaceRestartScript().
            if (!RouterOsText::isItemId(id))
                co_return EmptyResult::err(GatewayErrors::kIfaceNotFound, GatewayErrors::kIfaceNotFoundMessage);

            // A named script that removes itself once it has run; leftovers of an earlier run go first.
            const QString script = restartScriptName(interfaceName);
            const ApiReply leftovers = co_await talk({QStringLiteral("/system/script/print"),
                                                      query(QStringLiteral("name"), script),
                                                      QStringLiteral("=.proplist=.id")});
            // Clearing up is best effort: an error in the listing or in a removal does not stop
            // the restart, and the reply to the add below decides.
            if (!RouterOsApiCodec::isError(leftovers)) {
                for (const RouterRow& row : RouterOsApiCodec::rows(leftovers)) {
                    const QString leftover = rowText(row, ".id");
                    if (!leftover.isEmpty())
                        co_await talk({QStringLiteral("/system/script/remove"), attribute(QStringLiteral(".id"), leftover)});
                }
            }
            // The removal is the last command, so it comes after the restart commands. For "wlan1"
            // the source ends in: /system script remove [find where name="_kiv_ap_restart_wlan1"].
            const QString source = RouterRowRules::interfaceRestartScript(id) +
                                   QStringLiteral("; /system script remove [find where name=\"") + script +
                                   QStringLiteral("\"]");
            const ApiReply added = co_await talk({QStringLiteral("/system/script/add"),
                                                  attribute(QStringLiteral("name"), script),
                                                  attribute(QStringLiteral("source"), source)});
            if (RouterOsApiCodec::isError(added))
                co_return refused<Nothing>(GatewayErrors::kRestartError, added);

            // Set only when the router answers the run with an error. A normal reply and a lost
            // one both count as success, since restarting the interface that carries this
            // connection can cut off the answer. Success therefore does not mean that the
            // interface is up again.
            std::optional<EmptyResult> runRefused;
            try {
                const ApiReply ran = co_await talk({QStringLiteral("/system/script/run"),
                                                    attribute(QStringLiteral("number"), script)});
                if (RouterOsApiCodec::isError(ran))
                    runRefused = refused<Nothing>(GatewayErrors::kRestartError, ran);
            } catch (...) {
                // The script is on the router and may well have started: not a failure.
            }
            if (runRefused)
                co_return std::move(*runRefused);
            co_return EmptyResult::success();
        });
}

}  // namespace kiv
