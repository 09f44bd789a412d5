/*
 * Reads a router's two hotspot lists and carries out adds, edits and deletes on them, asking for a
 * gateway anew for each call. Adds go through addEntry() or editBinding(), which hold the list's
 * busy flag around add(), and after a successful add load() reads the rows back from the router.
 * Deletes part by role: the owner's goes to the gateway and drops one row from the model, while
 * another user's ends in fileDeleteRequest(). A failed load is kept as the list's error text,
 * whereas a failed add or delete is shown through the approval context.
 */
#include "hotspot_settings_sheet_state.h"

#include "core/domain/accounts/system_permission.h"
#include "core/network/router_gateway.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"

#include <QPointer>

namespace kiv {

namespace {

// Prefers the message; a missing or empty one falls back to the error code, and with neither the
// text is empty.
template <typename T>
QString errorText(const GatewayResult<T>& result)
{
    return result.message && !result.message->isEmpty() ? *result.message : result.errorCode.value_or(QString());
}

// A call that throws (a full request queue) ends as a failed result with the error's text.
template <typename T>
QCoro::Task<GatewayResult<T>> settled(QCoro::Task<GatewayResult<T>> call)
{
    try {
        // QCoro starts a task when it is called, so the call is already under way here; an
        // exception thrown inside it is rethrown by this co_await and caught below.
        co_return co_await std::move(call);
    } catch (...) {
        co_return GatewayResult<T>::err(QString(), exceptionText(std::current_exception()));
    }
}

}  // namespace

// The two services are held by reference and not owned, so both must outlive this object.
HotspotSettingsSheetState::HotspotSettingsSheetState(Router router, RbacProvider& rbac, ApprovalService& approvals,
                                                     ApprovalContext context, QObject* parent)
    : QObject(parent), m_router(std::move(router)), m_rbac(rbac), m_approvals(approvals), m_context(std::move(context))
{
}

HotspotSettingsSheetState::~HotspotSettingsSheetState() = default;

// This permission decides about the buttons alone; whether a delete runs at once or becomes a
// request depends on isOwner() in the delete methods.
bool HotspotSettingsSheetState::canDelete() const { return m_rbac.canAct(SystemPermission::canDeleteRouterSettings); }

void HotspotSettingsSheetState::showError(const QString& text) { m_context.show(ApprovalTone::error, text); }

QCoro::Task<void> HotspotSettingsSheetState::loadAll()
{
    // A missing callback counts as offline, just like one that returns false.
    if (!m_router.isConnected || !m_router.isConnected()) {
        for (ListState& list : m_lists) {
            // The flag starts out true, so without this an offline sheet would show its lists as
            // loading for good.
            list.loading = false;
            list.error = m_context.strings.rnetHsOffline();
        }
        emit changed();
        co_return;
    }
    // Both tasks are created before the first wait, so the two reads overlap. Awaiting load()
    // directly, one after the other, would start the second only when the first had ended.
    QCoro::Task<void> bindings = load(List::bindings);
    QCoro::Task<void> walled = load(List::walled);
    co_await std::move(bindings);
    // No check for a destroyed state is needed between the waits, because only the local tasks are
    // touched here.
    co_await std::move(walled);
}

QCoro::Task<void> HotspotSettingsSheetState::load(List list)
{
    QPointer<HotspotSettingsSheetState> self = this;
    at(list).loading = true;
    emit changed();
    const std::shared_ptr<RouterGateway> gateway = m_router.gateway ? m_router.gateway() : nullptr;
    // Starts as the offline failure, so a missing gateway falls through to the same error path as
    // a refused call.
    RowsResult result = RowsResult::err(QString(), m_context.strings.rnetHsOffline());
    if (gateway)
        result = co_await settled(list == List::bindings ? gateway->getIpBindings() : gateway->getWalledGardenEntries());
    if (!self)
        co_return;
    ListState& state = at(list);
    state.loading = false;
    // A result that is ok but carries no data counts as a failure too. The model is left alone
    // then, so rows from an earlier load stay beside the error text.
    if (!result.ok || !result.data) {
        state.error = m_context.strings.rnetHsLoadFailed(errorText(result));
    } else {
        std::vector<HotspotEntry> rows;
        rows.reserve(result.data->size());
        for (const RouterRow& row : *result.data)
            rows.push_back(list == List::bindings ? HotspotEntry::binding(row) : HotspotEntry::walled(row));
        state.model.setEntries(std::move(rows));
        state.error.reset();
    }
    emit changed();
}

// Sends one add and shows the error if it fails; the busy flag and the reload are the caller's
// part. For bindings `first` is the MAC address and goes last in the gateway call; for the walled
// garden it is the domain, and `address` is not used.
QCoro::Task<bool> HotspotSettingsSheetState::add(List list, QString first, QString comment, QString address)
{
    QPointer<HotspotSettingsSheetState> self = this;
    const std::shared_ptr<RouterGateway> gateway = m_router.gateway ? m_router.gateway() : nullptr;
    IdResult result = IdResult::err(QString(), m_context.strings.rnetHsOffline());
    if (gateway)
        result = co_await settled(list == List::bindings ? gateway->addIpBinding(address, comment, first)
                                                         : gateway->addWalledGardenEntry(comment, first));
    if (!self)
        co_return false;
    if (!result.ok)
        showError(m_context.strings.rnetHsAddFailed(errorText(result)));
    co_return result.ok;
}

QCoro::Task<void> HotspotSettingsSheetState::addEntry(List list, QString first, QString comment, QString address)
{
    // A second add while this list is busy is dropped without a message; the other list has its
    // own flag and is not held up.
    if (at(list).busy)
        co_return;
    QPointer<HotspotSettingsSheetState> self = this;
    at(list).busy = true;
    emit changed();
    const bool added = co_await add(list, first.trimmed(), comment.trimmed(), address.trimmed());
    if (!self)
        co_return;
    // The flag stays set through the reload, so the next add or owner's delete cannot start until
    // the new row has been read. A failed add skips the reload, as the router's list did not
    // change.
    if (added)
        co_await load(list);
    if (!self)
        co_return;
    at(list).busy = false;
    emit changed();
}

QCoro::Task<void> HotspotSettingsSheetState::addWalledEntry(QString domain, QString note)
{
    return addEntry(List::walled, std::move(domain), std::move(note), QString());
}

QCoro::Task<void> HotspotSettingsSheetState::addBinding(QString mac, QString alias, QString staticIp)
{
    return addEntry(List::bindings, std::move(mac), std::move(alias), std::move(staticIp));
}

// Replaces a rule by adding the new one first and removing the old one after, so a failed add
// leaves the old rule in force. In between, the router holds both.
QCoro::Task<void> HotspotSettingsSheetState::editBinding(HotspotEntry previous, QString mac, QString alias,
                                                         QString staticIp)
{
    ListState& state = at(List::bindings);
    // `state` is used only up to the first wait; after it the object may be gone, so the end
    // checks `self` and looks the list up again.
    if (state.busy)
        co_return;
    QPointer<HotspotSettingsSheetState> self = this;
    state.busy = true;
    emit changed();
    const bool added = co_await add(List::bindings, mac.trimmed(), alias.trimmed(), staticIp.trimmed());
    if (!self)
        co_return;
    if (added) {
        // With an empty id there is no old rule to remove, and the edit amounts to a plain add.
        if (!previous.id.isEmpty())
            co_await deleteHeld(List::bindings, previous);
        if (!self)
            co_return;
        // Runs whether the old rule was deleted, could not be deleted or was only put up for
        // approval, so the list shows what the router really holds, which may be both rules.
        co_await load(List::bindings);
        if (!self)
            co_return;
    }
    at(List::bindings).busy = false;
    emit changed();
}

QCoro::Task<void> HotspotSettingsSheetState::deleteEntry(List list, QString id)
{
    ListState& state = at(list);
    if (state.busy || id.isEmpty())
        co_return;
    // Takes a copy of the entry, since a reload during the waits below may change the model's
    // rows. An id that is no longer listed ends the call quietly.
    const std::optional<HotspotEntry> entry = state.model.entry(id);
    if (!entry)
        co_return;
    // Filing a request does not touch the router, so it goes ahead without setting the busy flag.
    if (!m_rbac.isOwner()) {
        co_await fileDeleteRequest(list, *entry);
        co_return;
    }
    QPointer<HotspotSettingsSheetState> self = this;
    state.busy = true;
    emit changed();
    co_await deleteHeld(list, *entry);
    if (!self)
        co_return;
    at(list).busy = false;
    emit changed();
}

QCoro::Task<void> HotspotSettingsSheetState::deleteHeld(List list, HotspotEntry entry)
{
    // editBinding() comes here without having looked at the role, so the owner check has to be
    // made here as well as in deleteEntry().
    if (!m_rbac.isOwner()) {
        co_await fileDeleteRequest(list, std::move(entry));
        co_return;
    }
    QPointer<HotspotSettingsSheetState> self = this;
    const std::shared_ptr<RouterGateway> gateway = m_router.gateway ? m_router.gateway() : nullptr;
    EmptyResult result = EmptyResult::err(QString(), m_context.strings.rnetHsOffline());
    if (gateway)
        result = co_await settled(list == List::bindings ? gateway->deleteIpBinding(entry.id)
                                                         : gateway->deleteWalledGardenEntry(entry.id));
    if (!self)
        co_return;
    // Success removes just this row, without a reload; on failure the row stays and the error is
    // shown.
    if (result.ok)
        at(list).model.removeEntry(entry.id);
    else
        showError(m_context.strings.rnetHsDeleteFailed(errorText(result)));
}

QCoro::Task<void> HotspotSettingsSheetState::fileDeleteRequest(List list, HotspotEntry entry)
{
    const bool binding = list == List::bindings;
    const std::optional<std::pair<QString, int>> router = m_router.endpoint ? m_router.endpoint() : std::nullopt;
    // The request names the router and the entry, so an approval never deletes another one.
    nlohmann::ordered_json payload{{"routerId", entry.id.toStdString()},
                                   {"host", router ? router->first.toStdString() : std::string()},
                                   {"port", router ? router->second : 0}};
    if (binding)
        payload["macAddress"] = entry.macAddress.toStdString();
    else
        payload["dstHost"] = entry.dstHost.toStdString();
    const QString details =
        binding ? (entry.macAddress + QLatin1Char(' ') + entry.comment).trimmed() : entry.dstHost;
    const QString title = binding ? m_context.strings.aprActDeleteBinding() : m_context.strings.aprActDeleteWalled();
    // The callback handed over does nothing, so no delete is run from here and the row stays in
    // the list.
    co_await m_approvals.guard(m_context, binding ? ApprovalActions::deleteIpBinding : ApprovalActions::deleteWalledGarden, details, std::move(payload),
                               SystemPermission::canDeleteRouterSettings, []() -> QCoro::Task<void> { co_return; }, title);
}

}  // namespace kiv
