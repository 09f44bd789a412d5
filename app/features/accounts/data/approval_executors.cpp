/*
 * Carries out approved requests: a table maps each action key to a coroutine that reads its
 * payload, finds the object to act on and awaits the change. Targets come from the context first
 * and, where a fallback exists, from the service locator or a shared instance. A refusal or
 * failure leaves the executor as an exception. The same payload readers serve approvalTargetText,
 * so the description shown for a request and the action itself interpret its fields alike. Router
 * deletions take an extra step that compares the named entry with the live router before deleting.
 */
#include "approval_executors.h"

#include "core/di/service_locator.h"
#include "core/network/router_gateway.h"
#include "core/network/router_os_text.h"
#include "core/services/mikrotik_api_service.h"
#include "core/security/credential_vault.h"
#include "core/utils/dart_format.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_payload.h"
#include "features/backups/data/mikrotik_backup_provider.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/cards/data/voucher_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/financial_center/data/financial_provider.h"

#include <QFileInfo>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const QString& text) { throw StateError(text); }

// A target that this build has no holder for yet: the request stays pending.
template <typename T>
T& need(T* target)
{
    if (!target)
        fail(QStringLiteral("This action cannot be carried out by this version of the console."));
    return *target;
}

// Returns a copy, empty when the context has no targets, so callers need no null check of their
// own. The pointers taken from the copy still lead to the original holders.
ApprovalTargets targetsOf(const ApprovalContext& context) { return context.targets ? *context.targets : ApprovalTargets{}; }

// None given: the registry's holder of the root view, when it exists.
ClientsApprovalTarget* clientsOf(const ApprovalContext& context)
{
    // A target given by the context wins over the registered provider; null comes back only when
    // neither exists, and need() turns that into a refusal.
    if (ClientsApprovalTarget* clients = targetsOf(context).clients)
        return clients;
    return getIt().isRegistered<ClientsProvider>() ? &getIt().get<ClientsProvider>() : nullptr;
}

// None given: the card holder registered by the root view, when it exists.
CardTemplateTarget* cardTemplatesOf(const ApprovalContext& context)
{
    if (CardTemplateTarget* templates = targetsOf(context).cardTemplates)
        return templates;
    return getIt().isRegistered<VoucherProvider>() ? &getIt().get<VoucherProvider>() : nullptr;
}

// None given: the money holder registered by the root view, when it exists.
ExpenseTarget* expensesOf(const ApprovalContext& context)
{
    if (ExpenseTarget* expenses = targetsOf(context).expenses)
        return expenses;
    return getIt().isRegistered<FinancialProvider>() ? &getIt().get<FinancialProvider>() : nullptr;
}

// None given: the router backup holder of the root view, when it exists (the home bell gives none).
RouterBackupApprovalTarget* routerBackupsOf(const ApprovalContext& context)
{
    if (RouterBackupApprovalTarget* backups = targetsOf(context).routerBackups)
        return backups;
    return getIt().isRegistered<MikrotikBackupProvider>() ? &getIt().get<MikrotikBackupProvider>() : nullptr;
}

// The executor that promotes pending credentials and the reject hook that clears them both come
// through here, so they work on the same vault. Without a registered vault, one static instance
// serves the whole process.
CredentialVault& routerVault()
{
    if (getIt().isRegistered<CredentialVault>())
        return getIt().get<CredentialVault>();
    static CredentialVault processVault;
    return processVault;
}

// The router session's gateway is replaced on every connect, so it is read at the approval.
std::shared_ptr<RouterGateway> currentGateway(const ApprovalTargets& targets)
{
    // A gateway target in the context has the final word: when it reports no gateway, the
    // registered services are not tried.
    if (targets.gateway)
        return targets.gateway->currentGateway();
    if (getIt().isRegistered<MikroTikApiService>())
        return getIt().get<MikroTikApiService>().gateway();
    return getIt().isRegistered<RouterGateway>() ? getIt().getShared<RouterGateway>() : nullptr;
}

// Follows the order of currentGateway, so that the address describes the router the gateway talks
// to. A RouterGateway registered alone has no known address, and checkNamedEntry then refuses the
// deletion.
std::optional<std::pair<QString, int>> currentRouter(const ApprovalTargets& targets)
{
    if (targets.gateway)
        return targets.gateway->currentRouter();
    if (getIt().isRegistered<MikroTikApiService>())
        if (const std::optional<MikroTikConfig> config = getIt().get<MikroTikApiService>().config())
            return std::pair{config->host, config->port};
    return std::nullopt;
}

CredentialVault::Endpoint routerEndpoint(const ApprovalPayload& p)
{
    CredentialVault::Endpoint endpoint;
    endpoint.host = p.text("host");
    // The range is checked on the 64-bit value, before the cast: 4294976024 would otherwise shrink
    // to 8728 in a 32-bit int and pass for a valid port.
    const std::int64_t port = p.integer("port");
    if (port < 1 || port > 65535)
        throw ApprovalPayloadError("Payload field \"port\" is out of range.");
    endpoint.port = static_cast<int>(port);
    endpoint.username = p.text("username");
    return endpoint;
}

// Shared by the executor and approvalTargetText. The request id is not part of the payload; the
// executor adds it from the context.
ScannedCardReturn scannedReturn(const ApprovalPayload& p)
{
    ScannedCardReturn r;
    r.cardBreakdown = p.counts("cardBreakdown");
    r.includeAmounts = p.flagOrFalse("includeAmounts");
    r.shopId = p.text("shopId");
    r.shopName = p.text("shopName");
    r.totalRefundValue = p.amount("totalRefundValue");
    r.voucherIds = p.integers("voucherIds");
    return r;
}

// An empty id means that the action runs outside a numbered request, and is passed on as no id
// rather than as an empty one.
std::optional<QString> requestIdOf(const ApprovalContext& context)
{
    return context.requestId.isEmpty() ? std::nullopt : std::optional<QString>(context.requestId);
}

// Unlike a scanned return, this carries no voucher ids and no refund total, only the counts per
// breakdown key.
ManualCardReturn manualReturn(const ApprovalPayload& p)
{
    ManualCardReturn r;
    r.cardBreakdown = p.counts("cardBreakdown");
    r.includeAmounts = p.flagOrFalse("includeAmounts");
    r.shopId = p.text("shopId");
    r.shopName = p.text("shopName");
    return r;
}

// One text for three cases: another router is connected, the id is no longer listed, or the id now
// belongs to a different entry.
const QString kEntryChanged = QStringLiteral("The router entry changed since the request; nothing was deleted.");

template <typename T>
QString errorText(const GatewayResult<T>& result)
{
    // An empty message counts as missing: with message "" and error code "timeout" the result is
    // "timeout". With neither, the text is empty.
    return result.message && !result.message->isEmpty() ? *result.message : result.errorCode.value_or(QString());
}

// Router ids repeat across routers and are given anew after a reset, so a request that names its
// entry deletes only while the same router still holds that entry under that id. Requests filed
// before they named it ("routerId" alone) run as they always did.
QCoro::Task<void> checkNamedEntry(const ApprovalContext& context, RouterGateway& gateway, const ApprovalPayload& p,
                                  const QString& routerId, bool ipBinding)
{
    // All fields are read before the router is asked, so a bad payload fails without any traffic.
    // The reference parameters point into the frame of deleteRouterItem, which stays suspended on
    // this task and so keeps them alive.
    const QString host = p.text("host");
    const std::int64_t port = p.integer("port");
    const QString expected = ipBinding ? p.text("macAddress") : p.text("dstHost");
    const std::optional<std::pair<QString, int>> router = currentRouter(targetsOf(context));
    // Host and port must both match exactly; an unknown current router counts as a mismatch.
    if (!router || router->first != host || router->second != port)
        fail(kEntryChanged);
    const RowsResult rows = ipBinding ? co_await gateway.getIpBindings() : co_await gateway.getWalledGardenEntries();
    // A list that could not be fetched proves nothing about the entry, so it stops the deletion
    // with the router's own error.
    if (!rows.ok || !rows.data)
        fail(errorText(rows));
    for (const RouterRow& row : *rows.data) {
        if (rowText(row, ".id") != routerId)
            continue;
        const QString actual = rowText(row, ipBinding ? "mac-address" : "dst-host");
        // MAC addresses are compared by RouterOsText::sameMac, host patterns as exact,
        // case-sensitive text.
        const bool same = ipBinding ? RouterOsText::sameMac(actual, expected) : actual == expected;
        if (same)
            co_return;
        // The id was found but names something else, so the search ends and the refusal below
        // follows.
        break;
    }
    fail(kEntryChanged);
}

// Context and payload are taken by value because the coroutine frame must own them: the lambdas
// that start it return before it has finished.
QCoro::Task<void> deleteRouterItem(ApprovalContext context, Json payload, bool ipBinding)
{
    const ApprovalPayload p(payload);
    const QString routerId = p.text("routerId");
    // The presence of "host" alone decides whether the entry is checked. A payload with "host" but
    // without a usable "port" fails in the check instead of skipping it.
    const bool namesEntry = payload.contains("host");
    // Holding the shared pointer keeps this gateway alive across the awaits and makes the check
    // and the deletion use the same one, even if the session connects anew in between.
    const std::shared_ptr<RouterGateway> gateway = currentGateway(targetsOf(context));
    if (!gateway)
        fail(QStringLiteral("Router is not connected."));
    if (namesEntry)
        co_await checkNamedEntry(context, *gateway, p, routerId, ipBinding);
    const EmptyResult result =
        ipBinding ? co_await gateway->deleteIpBinding(routerId) : co_await gateway->deleteWalledGardenEntry(routerId);
    if (!result.ok)
        fail(errorText(result));
}

// The lambdas capture nothing: what they need arrives in by-value parameters, which a coroutine
// copies into its own frame and can use after each suspension.
std::map<QString, ApprovalExecutor> buildExecutors()
{
    std::map<QString, ApprovalExecutor> table;
    table[ApprovalActions::deleteKivBackup] = [](ApprovalContext context, Json payload) -> QCoro::Task<void> {
        const QString path = ApprovalPayload(payload).text("filePath");
        ArchiveBackupService* archives = targetsOf(context).archives;
        // Without an archive service in the context, the shared instance does the work.
        ArchiveBackupService& service = archives ? *archives : ArchiveBackupService::instance();
        if (!co_await service.deleteArchive(path))
            fail(QStringLiteral("Backup file could not be deleted."));
    };
    table[ApprovalActions::deleteMikrotikBackup] = [](ApprovalContext context, Json payload) -> QCoro::Task<void> {
        const std::int64_t id = ApprovalPayload(payload).integer("id");
        RouterBackupApprovalTarget& backups = need(routerBackupsOf(context));
        const RouterBackupApprovalTarget::Result result = co_await backups.deleteLocalBackup(id);
        // A backup that is already gone counts as success, since the wanted state is reached. The
        // other cases need no break because fail() never returns.
        switch (result.deletion) {
        case RouterBackupApprovalTarget::Deletion::deleted:
        case RouterBackupApprovalTarget::Deletion::gone: co_return;
        case RouterBackupApprovalTarget::Deletion::busy: fail(QStringLiteral("Another backup operation is running."));
        case RouterBackupApprovalTarget::Deletion::failed:
            fail(result.error.isEmpty() ? QStringLiteral("Backup could not be deleted.") : result.error);
        }
    };
    table[ApprovalActions::deleteTemplate] = [](ApprovalContext context, Json payload) -> QCoro::Task<void> {
        // The payload is read before the target is looked up, so a bad field is reported ahead of
        // a missing holder.
        const QString id = ApprovalPayload(payload).text("id");
        co_await need(cardTemplatesOf(context)).deleteCardTemplate(id);
    };
    // Not a coroutine itself: it hands back the task of deleteRouterItem, where the flag selects
    // IP bindings (true) or walled garden entries (false).
    table[ApprovalActions::deleteIpBinding] = [](ApprovalContext context, Json payload) {
        return deleteRouterItem(std::move(context), std::move(payload), true);
    };
    table[ApprovalActions::deleteWalledGarden] = [](ApprovalContext context, Json payload) {
        return deleteRouterItem(std::move(context), std::move(payload), false);
    };
    table[ApprovalActions::deleteZone] = [](ApprovalContext context, Json payload) -> QCoro::Task<void> {
        const QString zone = ApprovalPayload(payload).text("zone");
        co_await need(clientsOf(context)).removeCustomLocation(zone);
    };
    table[ApprovalActions::returnCardsScan] = [](ApprovalContext context, Json payload) -> QCoro::Task<void> {
        ScannedCardReturn cardReturn = scannedReturn(ApprovalPayload(payload));
        // The id comes from the context, where it is set during approval, and lets the booking be
        // tied to this request.
        cardReturn.requestId = requestIdOf(context);
        co_await need(clientsOf(context)).processReturnCards(std::move(cardReturn));
    };
    table[ApprovalActions::returnCardsManual] = [](ApprovalContext context, Json payload) -> QCoro::Task<void> {
        ManualCardReturn cardReturn = manualReturn(ApprovalPayload(payload));
        cardReturn.requestId = requestIdOf(context);
        const std::optional<QString> refusal =
            co_await need(clientsOf(context)).processManualReturnCards(std::move(cardReturn));
        // This target reports a refusal as a returned text, which is turned into an exception here
        // so that the request does not pass as carried out.
        if (refusal)
            fail(*refusal);
    };
    table[ApprovalActions::adjustExpense] = [](ApprovalContext context, Json payload) -> QCoro::Task<void> {
        const ApprovalPayload p(payload);
        const QString expenseId = p.text("expenseId");
        const double newAmount = p.amount("newAmount");
        ExpenseTarget& expenses = need(expensesOf(context));
        // Nothing suspends between this test and the start of the adjustment, so no other event
        // handler on this thread can run in between.
        if (!expenses.hasExpense(expenseId))
            fail(QStringLiteral("Expense no longer exists."));
        co_await expenses.adjustExpense(expenseId, newAmount);
    };
    table[ApprovalActions::changeConnection] = [](ApprovalContext, Json payload) -> QCoro::Task<void> {
        // Only the connection the owner was shown is promoted: whatever else is pending now
        // (a later submission, a synced store) waits for a request of its own.
        const CredentialVault::Endpoint endpoint = routerEndpoint(ApprovalPayload(payload));
        if (!co_await routerVault().promotePendingRouterCredentials(endpoint))
            fail(QStringLiteral("The submitted router credentials are no longer available. "
                                "Ask the engineer to submit them again."));
    };
    return table;
}

QString countText(std::int64_t n) { return QString::number(n); }

}  // namespace

const std::map<QString, ApprovalExecutor>& approvalExecutors()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::map<QString, ApprovalExecutor> table = buildExecutors();
    return table;
}

const std::map<QString, ApprovalRejectHook>& approvalRejectHooks()
{
    // Rejecting a connection change drops the pending credentials from the vault that the executor
    // would have promoted them in. Other actions leave nothing behind and have no entry.
    static const std::map<QString, ApprovalRejectHook> table{
        {ApprovalActions::changeConnection,
         [](Json) -> QCoro::Task<void> { co_await routerVault().clearPendingRouterCredentials(); }},
    };
    return table;
}

// Tries the known keys in turn and formats the fields their executors read. Nothing is looked up
// or changed, so the text says what was requested, not whether the target still exists.
std::optional<ApprovalTargetText> approvalTargetText(const QString& key, const Json& payload)
{
    try {
        const ApprovalPayload p(payload);
        // Only the last path part is shown: "/data/backups/a.zip" becomes "a.zip".
        if (key == ApprovalActions::deleteKivBackup)
            return ApprovalTargetText{QFileInfo(p.text("filePath")).fileName()};
        if (key == ApprovalActions::deleteMikrotikBackup)
            return ApprovalTargetText{QLatin1Char('#') + countText(p.integer("id"))};
        if (key == ApprovalActions::deleteTemplate)
            return ApprovalTargetText{p.text("id")};
        if (key == ApprovalActions::deleteIpBinding || key == ApprovalActions::deleteWalledGarden)
            return ApprovalTargetText{p.text("routerId")};
        if (key == ApprovalActions::deleteZone)
            return ApprovalTargetText{p.text("zone")};
        if (key == ApprovalActions::returnCardsScan || key == ApprovalActions::returnCardsManual) {
            // A scanned return counts its voucher ids, a manual one adds up its breakdown: counts
            // of 3 and 2 give 5, shown as "Shop (s1) × 5".
            std::int64_t cards = 0;
            QString shopName, shopId;
            if (key == ApprovalActions::returnCardsScan) {
                const ScannedCardReturn r = scannedReturn(p);
                cards = static_cast<std::int64_t>(r.voucherIds.size());
                shopName = r.shopName;
                shopId = r.shopId;
            } else {
                const ManualCardReturn r = manualReturn(p);
                for (const auto& [profile, count] : r.cardBreakdown)
                    cards += count;
                shopName = r.shopName;
                shopId = r.shopId;
            }
            return ApprovalTargetText{shopName + QStringLiteral(" (") + shopId + QStringLiteral(") × ") + countText(cards)};
        }
        if (key == ApprovalActions::adjustExpense) {
            const QString id = p.text("expenseId");
            return ApprovalTargetText{id + QStringLiteral(" → ") + DartFormat::doubleToString(p.amount("newAmount"))};
        }
        if (key == ApprovalActions::changeConnection) {
            // Goes through the executor's port check, so port 70000 is reported as unreadable here
            // too.
            const CredentialVault::Endpoint e = routerEndpoint(p);
            return ApprovalTargetText{e.host + QLatin1Char(':') + QString::number(e.port) + QStringLiteral(" (") +
                                      e.username + QLatin1Char(')')};
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        // A payload can fail before its key has been compared, so the key is looked up now: an
        // unknown one still yields none, a known one yields the error text marked unreadable.
        if (!approvalExecutors().count(key))
            return std::nullopt;
        return ApprovalTargetText{QString::fromUtf8(e.what()), false};
    }
}

}  // namespace kiv
