/*
 * Restarts the wireless interface of an access point through the router gateway and words the
 * result for the user. Callers ask refusal() first, since run() relies on a non-null gateway; the
 * Outcome of either goes to message().
 */
#include "ap_restart.h"

#include "core/locale/app_strings.h"
#include "core/network/router_gateway.h"
#include "core/observability/debug_log.h"

#include <exception>

namespace kiv {

QString ApRestart::interfaceName(const ModemFleetStat& stat)
{
    return stat.apKey.isEmpty() ? stat.macAddress : stat.apKey;
}

std::optional<ApRestart::Outcome> ApRestart::refusal(bool mayAct, const RouterGateway* gateway)
{
    // The right is checked first, so a user without it gets that answer even when the router is
    // offline.
    if (!mayAct)
        return Outcome{Kind::noPermission, {}};
    if (!gateway || !gateway->isConnected())
        return Outcome{Kind::offline, {}};
    return std::nullopt;
}

// Both arguments are taken by value, so the coroutine keeps them alive while it waits for the
// router.
QCoro::Task<ApRestart::Outcome> ApRestart::run(std::shared_ptr<RouterGateway> gateway, ModemFleetStat stat)
{
    try {
        const EmptyResult result = co_await gateway->restartWirelessInterface(interfaceName(stat));
        if (result.ok)
            co_return Outcome{Kind::restarted, {}};
        QString detail = result.message.value_or(QString());
        // The error code stands in for an absent or empty message; without either, message() falls
        // back to its unknown-error text.
        if (detail.isEmpty())
            detail = result.errorCode.value_or(QString());
        co_return Outcome{Kind::failed, detail};
    } catch (const std::exception& e) {
        logLine(QStringLiteral("ApRestart"), QStringLiteral("Restart error: ") + QString::fromUtf8(e.what()));
        co_return Outcome{Kind::error, QString::fromUtf8(e.what())};
    } catch (...) {
        co_return Outcome{Kind::error, QStringLiteral("unknown")};
    }
}

QString ApRestart::message(const AppStrings& s, const Outcome& outcome, const ModemFleetStat& stat)
{
    switch (outcome.kind) {
    case Kind::noPermission:
        return s.aprNoPermission();
    case Kind::offline:
        return s.rptRouterOffline();
    case Kind::restarted:
        return s.rptApRestarted(stat.displayName);
    case Kind::failed:
        return s.rptRestartFailed(outcome.detail.isEmpty() ? s.rptUnknownError() : outcome.detail);
    case Kind::error:
        break;
    }
    return s.rptRestartError(outcome.detail);
}

}  // namespace kiv
