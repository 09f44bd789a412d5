/*
 * Builds the ordered list of reload coroutines and hands it to the LAN sync protocol, which keeps
 * it for later applies. Each step finds its holder through the locator when it runs, not when the
 * list is built, so the list can be installed before the holders are registered. A holder that is
 * not registered makes its step finish at once without an error. The data steps wait for their
 * reload; the router step only starts its work.
 */
#include "lan_sync_reload_steps.h"

#include "core/di/service_locator.h"
#include "core/security/rbac_session.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/financial_center/data/financial_provider.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"

namespace kiv {

namespace {

// Coroutine without parameters or captures, like the other steps, so the list can store it as a
// plain function and run it again on each apply.
QCoro::Task<void> reloadRbacProvider()
{
    if (getIt().isRegistered<RbacProvider>())
        co_await getIt().get<RbacProvider>().reloadFromPrefs();
}

// VoucherProvider: its templates and packages, then its stock from the database.
QCoro::Task<void> reloadVoucherProvider()
{
    if (getIt().isRegistered<VoucherProvider>())
        co_await getIt().get<VoucherProvider>().reload();
}

QCoro::Task<void> reloadClientsProvider()
{
    if (getIt().isRegistered<ClientsProvider>())
        co_await getIt().get<ClientsProvider>().reloadFromPrefs();
}

QCoro::Task<void> reloadFinancialProvider()
{
    if (getIt().isRegistered<FinancialProvider>())
        co_await getIt().get<FinancialProvider>().reloadFromPrefs();
}

QCoro::Task<void> reloadSettingsProvider()
{
    if (getIt().isRegistered<SettingsProvider>())
        co_await getIt().get<SettingsProvider>().loadAll();
}

// Always: the service is a process-wide singleton.
QCoro::Task<void> reloadApprovalService() { co_await ApprovalService::instance().reloadFromPrefs(); }

// While a delegate is signed in and RouterConfigProvider exists: start its automatic connection
// without waiting, unless it is directly connected.
QCoro::Task<void> startRouterAutoConnect()
{
    // Both conditions are read when the step runs: without a delegate's user name, or without the
    // router holder, the step ends with no connection attempt.
    if (!RbacSession::delegateUsername() || !getIt().isRegistered<RouterConfigProvider>())
        co_return;
    RouterConfigProvider& router = getIt().get<RouterConfigProvider>();
    // The direct connection is what counts here, so a router that is only seen through relayed
    // telemetry still gets an attempt. Since the task is detached, the step ends before the
    // connection is decided, and its later outcome is not reported through this step.
    if (!router.isDirectRouterConnected())
        detach(router.autoConnectIfNeeded());
}

}  // namespace

std::vector<LanSyncProtocol::ReloadStep> lanSyncReloadSteps()
{
    // The order of the entries is the order of the reloads. Each text is the opening of a failure
    // message and ends in a colon and a space so that the error can follow it.
    return {
        {QStringLiteral("RbacProvider reload failed: "), reloadRbacProvider},
        {QStringLiteral("VoucherProvider reload failed: "), reloadVoucherProvider},
        {QStringLiteral("ClientsProvider reload failed: "), reloadClientsProvider},
        {QStringLiteral("FinancialProvider reload failed: "), reloadFinancialProvider},
        {QStringLiteral("SettingsProvider reload failed: "), reloadSettingsProvider},
        {QStringLiteral("ApprovalService reload failed: "), reloadApprovalService},
        {QStringLiteral("Router auto-connect failed: "), startRouterAutoConnect},
    };
}

// Assigns the whole list instead of appending, so a second call leaves seven steps, not fourteen.
void installLanSyncReloadSteps() { LanSyncProtocol::reloadSteps() = lanSyncReloadSteps(); }

}  // namespace kiv
