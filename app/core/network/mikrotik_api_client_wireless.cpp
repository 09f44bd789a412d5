/*
 * Lists a router's Wi-Fi clients and interfaces and restarts an interface by name, all over the
 * RouterOS REST API. Each operation takes the session once, before its first request, and uses it
 * for all its requests. The client list combines three registration tables, fetched through a
 * helper that remembers which tables to leave alone. Both interface reads go through one cached
 * list, which the broadcast statistics then join with a separate ethernet request.
 */
#include "mikrotik_api_client.h"

#include "core/network/router_os_text.h"
#include "core/network/router_row_rules.h"
#include "core/observability/error_handler.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"

// The REST client's wireless and interface operations. A registration table that the router
// lacks is not asked again for 300 s, and the interface list is reused for 10 s, so that the
// state loop costs few requests per cycle.

namespace kiv {

namespace {
const QString kInterfaceListPath =
    QStringLiteral("/rest/interface?.proplist=name,type,mac-address,last-link-up-time,rx-packet");
const QString kEthernetPrintPath = QStringLiteral("/rest/interface/ethernet/print");
}  // namespace

// A source without an entry is due. An entry whose time has come no longer blocks the request; it
// stays in the map until the next refusal overwrites it.
bool MikrotikApiClient::pollSkipped(const QString& source) const
{
    const auto it = m_pollSkipUntilMs.constFind(source);
    return it != m_pollSkipUntilMs.constEnd() && clock().nowMs() < *it;
}

QCoro::Task<RowsResult> MikrotikApiClient::getPollSource(Session session, QString source, QString path)
{
    // A skipped table counts as a success without rows, so callers need no separate case for it.
    if (pollSkipped(source))
        co_return RowsResult::success(RouterRows{});
    const auto self = keepAlive();
    RowsResult result = co_await getList(session, path);
    // Only 400 and 404 start the pause; after other failures the table is asked again on the next
    // call. The map is keyed by source alone, so an answer for an ended session must not enter it,
    // or the pause would carry over to the next session.
    if (!result.ok && !ended(session) &&
        (result.errorCode == GatewayErrors::httpStatusCode(400) ||
         result.errorCode == GatewayErrors::httpStatusCode(404)))
        m_pollSkipUntilMs.insert(source, clock().nowMs() + kPollSkipMs);
    co_return std::move(result);
}

QCoro::Task<RowsResult> MikrotikApiClient::getWirelessClients()
{
    const auto self = keepAlive();
    const Session current = session();
    // Started together so that they enter the queue in this order.
    QCoro::Task<RowsResult> wifi = getPollSource(
        current, QStringLiteral("wifi"), QStringLiteral("/rest/interface/wifi/registration-table?.proplist=mac-address,"
                                               "interface,signal,signal-to-noise,tx-ccq,bytes"));
    QCoro::Task<RowsResult> wlan = getPollSource(
        current, QStringLiteral("wlan"), QStringLiteral("/rest/interface/wireless/registration-table?.proplist=mac-address,"
                                               "interface,signal-to-noise,tx-ccq,bytes"));
    QCoro::Task<RowsResult> capsman =
        getPollSource(current, QStringLiteral("capsman"), QStringLiteral("/rest/caps-man/registration-table?.proplist="
                                                                "mac-address,interface,signal-to-noise,tx-ccq,bytes"));
    std::vector<std::pair<QString, RouterRows>> sources;
    const QString names[] = {QStringLiteral("wifi"), QStringLiteral("wlan"), QStringLiteral("capsman")};
    // QCoro tasks start when they are called, so all three are already under way here and the loop
    // only collects their results in a fixed order.
    QCoro::Task<RowsResult>* tasks[] = {&wifi, &wlan, &capsman};
    for (int i = 0; i < 3; ++i) {
        RowsResult rows = co_await std::move(*tasks[i]);
        if (rows.ok)  // a failed source gives no rows
            sources.emplace_back(names[i], std::move(*rows.data));
    }
    // Succeeds even when all three sources failed: the caller then sees an empty list, not an
    // error.
    co_return RowsResult::success(RouterRowRules::mergeWirelessClients(sources));
}

QCoro::Task<RowsResult> MikrotikApiClient::getInterfaceCombined(Session session)
{
    if (m_cachedInterfaceResult && clock().nowMs() - m_cachedInterfaceAtMs < kInterfaceCacheMs) {
        RowsResult copy = *m_cachedInterfaceResult;  // QCoro moves from whatever co_return names
        co_return copy;
    }
    const auto self = keepAlive();
    RowsResult result = co_await getList(session, kInterfaceListPath);
    // Failures are not cached, so the next call asks again. The age counts from the arrival of the
    // answer, not from the request: a list that arrives at 5 000 ms is reused until just before 15
    // 000 ms.
    if (result.ok && !ended(session)) {
        m_cachedInterfaceResult = result;
        m_cachedInterfaceAtMs = clock().nowMs();
    }
    co_return std::move(result);
}

QCoro::Task<RowsResult> MikrotikApiClient::getInterfaceDetails() { return getInterfaceCombined(session()); }

QCoro::Task<RowsResult> MikrotikApiClient::getInterfaceBroadcastStats(QString unused)
{
    Q_UNUSED(unused);
    const auto self = keepAlive();
    const Session current = session();
    // Often answered from the cache, so the names can be a few seconds older than the counters,
    // which are requested anew on each call.
    const RowsResult interfaces = co_await getInterfaceCombined(current);
    if (!interfaces.ok)
        co_return interfaces;
    // The broadcast counter is an ethernet statistic: read it there and join it by name.
    const RowsResult ethernet =
        co_await postList(current, kEthernetPrintPath, RouterRow{{"stats", ""}, {".proplist", {"name", "rx-broadcast"}}});
    // There is no partial result: if either request fails, its error is returned, and the join
    // sees data only after both checks.
    if (!ethernet.ok)
        co_return ethernet;
    co_return RowsResult::success(RouterRowRules::joinBroadcastCounters(*interfaces.data, *ethernet.data));
}

QCoro::Task<EmptyResult> MikrotikApiClient::restartWirelessInterface(QString interfaceName)
{
    if (!hasSession())
        co_return notConnected<Nothing>();
    const auto self = keepAlive();
    const Session current = session();

    QString script;
    // Holds an exception from the lookup or the script building until the handler is left. The
    // final command runs outside the try block, so its exceptions are not handled here.
    std::exception_ptr failure;
    try {
        const RowsResult found =
            co_await getList(current, QStringLiteral("/rest/interface?name=") + RouterOsText::uriComponent(interfaceName));
        if (!found.ok)
            co_return found.forwardError<Nothing>();
        // The router matches the name exactly; only its id enters the script.
        const QString id = RouterRowRules::firstItemId(*found.data);
        // The id becomes part of a script that the router executes, so its form is checked first;
        // without a valid id nothing is executed.
        if (!RouterOsText::isItemId(id))
            co_return EmptyResult::err(GatewayErrors::kIfaceNotFound, GatewayErrors::kIfaceNotFoundMessage);
        script = RouterRowRules::interfaceRestartScript(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const auto [message, kind] = describeFailure(failure);
        // The report runs detached, so the caller gets the error without waiting for it.
        detach(ErrorHandler::instance().reportApiError(message, QStringLiteral("/rest/interface (restart)"),
                                                       m_host.value_or(QString())));
        co_return EmptyResult::err(GatewayErrors::kRestartError, message, kind);
    }
    co_return co_await postCommand(current, QStringLiteral("/rest/execute"), RouterRow{{"script", script.toStdString()}});
}

}  // namespace kiv
