/*
 * Holds the list of approval requests and moves each from pending to approved or rejected. guard()
 * runs an action, refuses it or appends a request; approve() finds the executor by action key and
 * runs it with the stored payload; reject() runs an optional cleanup hook. Each change is made in
 * m_requests first, then save() writes the whole list, changed() tells the listeners and audit()
 * records it. Executors and hooks can suspend, so the code after them uses a copy or looks the
 * request up again. approve() and reject() do not load the list themselves, so ensureLoaded() has
 * to come before them.
 */
#include "approval_service.h"

#include "core/config/preferences.h"
#include "core/di/service_locator.h"
#include "core/domain/accounts/audit_log_entry.h"
#include "core/observability/debug_log.h"
#include "core/security/rbac_session.h"
#include "core/utils/json_fields.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/rbac_provider.h"

#include <QUuid>

#include <memory>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("ApprovalService");

// A function-local static, so it is built at first use. resetForTests() destroys the service in
// it, so a reference from instance() must not be kept across a reset.
std::unique_ptr<ApprovalService>& slot()
{
    static std::unique_ptr<ApprovalService> service;
    return service;
}

// Removes the first marker wherever it stands, not only at the start; 11 is the length of
// "Exception: ". "Load: Exception: no shop" becomes "Load: no shop".
QString withoutExceptionPrefix(QString text)
{
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

QString summary(const ApprovalRequest& r) { return r.title + QStringLiteral(" - ") + r.details; }

}  // namespace

ApprovalService& ApprovalService::instance()
{
    if (!slot())
        slot().reset(new ApprovalService);
    return *slot();
}

void ApprovalService::resetForTests() { slot().reset(); }

QCoro::Task<void> ApprovalService::ensureLoaded()
{
    // The read is synchronous, so a second caller never sees it half done.
    if (!m_loaded) {
        // Set before the read, so a text that cannot be parsed is not tried again by each caller.
        // reloadFromPrefs() clears the flag to force a new read.
        m_loaded = true;
        readStored();
    }
    co_return;
}

// The list is swapped in only after the text has parsed as an array; with no text or a bad one,
// the requests in memory stay as they were.
void ApprovalService::readStored()
{
    const QString text = Preferences::instance().getString(kPreferenceKey).value_or(QString());
    if (text.isEmpty())
        return;
    nlohmann::ordered_json list;
    try {
        list = JsonFields::parseArray(text, "the stored approval requests");
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("load failed: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Entry by entry: one damaged request does not take the others with it.
    std::vector<ApprovalRequest> read;
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            read.push_back(ApprovalRequest::fromJson(list[i]));
        } catch (const std::exception& e) {
            logLine(kTag, QStringLiteral("load failed: entry %1 left out: ").arg(i) + QString::fromUtf8(e.what()));
        }
    }
    m_requests = std::move(read);
    Q_EMIT changed();
}

QCoro::Task<void> ApprovalService::reloadFromPrefs()
{
    m_loaded = false;
    co_await ensureLoaded();
    // readStored() returns without a signal when there is no text or it cannot be parsed, so
    // listeners are told here in any case. After a good read they hear it twice.
    Q_EMIT changed();
}

std::vector<ApprovalRequest> ApprovalService::pending() const
{
    std::vector<ApprovalRequest> out;
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it)
        if (it->isPending())
            out.push_back(*it);
    return out;
}

int ApprovalService::pendingCount() const
{
    int n = 0;
    for (const ApprovalRequest& r : m_requests)
        n += r.isPending() ? 1 : 0;
    return n;
}

std::vector<ApprovalRequest> ApprovalService::history() const
{
    std::vector<ApprovalRequest> out;
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it)
        if (!it->isPending())
            out.push_back(*it);
    return out;
}

// The pointer goes into m_requests and holds only until the list grows, is trimmed by save() or is
// read again. Do not use it after a co_await.
ApprovalRequest* ApprovalService::find(const QString& id)
{
    for (ApprovalRequest& r : m_requests)
        if (r.id == id)
            return &r;
    return nullptr;
}

QCoro::Task<ApprovalOutcome> ApprovalService::guard(ApprovalContext context, QString actionKey, QString details,
                                                    nlohmann::ordered_json payload, SystemPermission permission,
                                                    Action action, QString title)
{
    // Checked before the role, so a malformed payload fails for the owner too and not only when a
    // user files the request.
    if (!payload.is_object())
        throw std::invalid_argument("An approval payload must be a JSON object");
    if (RbacSession::isOwner()) {
        // If the action throws, the exception goes on to the caller and no audit entry is written.
        co_await action();
        audit(actionKey.toUpper(), details, LogSeverity::info);
        co_return ApprovalOutcome::executed;
    }
    if (!RbacSession::canAct(permission)) {
        context.show(ApprovalTone::error, context.strings.aprNoPermission());
        co_return ApprovalOutcome::denied;
    }
    co_await ensureLoaded();
    // This text is both the key for spotting duplicates and the source of the stored copy. Field
    // order counts: {"a":1,"b":2} and {"b":2,"a":1} are different requests here.
    const std::string payloadText = payload.dump();
    const QString requester = RbacSession::actorName();
    // From here to the append nothing waits, so two calls cannot both file the same request.
    for (const ApprovalRequest& r : m_requests) {
        // Only a pending twin blocks the filing; once it is decided, the same request can be filed
        // again. The caller gets `submitted` either way.
        if (r.isPending() && r.actionKey == actionKey && r.requestedBy == requester && r.payload.dump() == payloadText) {
            context.show(ApprovalTone::warning, context.strings.aprAlreadyPending());
            co_return ApprovalOutcome::submitted;
        }
    }
    ApprovalRequest request;
    request.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.actionKey = actionKey;
    request.title = title;
    request.details = details;
    request.payload = nlohmann::ordered_json::parse(payloadText);
    request.requestedBy = requester;
    request.requestedAt = DartDateTime::now();
    // The list gets a copy. The local request is still needed for the audit text after save(),
    // which may rebuild the vector.
    m_requests.push_back(request);
    save();
    Q_EMIT changed();
    audit(QStringLiteral("APPROVAL_REQUESTED"), summary(request), LogSeverity::warning);
    context.show(ApprovalTone::info, context.strings.aprSentForApproval());
    co_return ApprovalOutcome::submitted;
}

// The status changes only after the executor has finished, so a failed run leaves the request
// pending and it can be approved again.
QCoro::Task<std::optional<QString>> ApprovalService::approve(ApprovalContext context, QString id)
{
    if (!RbacSession::isOwner())
        co_return context.strings.aprOwnerOnlyAction();
    ApprovalRequest* found = find(id);
    if (!found)
        throw StateError(QStringLiteral("Request not found"));
    // A request that is already decided counts as success: nothing runs and no error text is
    // returned.
    if (!found->isPending())
        co_return std::nullopt;
    // A second approval while the executor runs would carry the action out twice.
    if (m_approving.contains(id))
        co_return QStringLiteral("This request is already being approved.");
    const auto executor = approvalExecutors().find(found->actionKey);
    if (executor == approvalExecutors().end())
        co_return QStringLiteral("Unknown action: ") + found->actionKey;

    // The list may change while the executor runs (a filing, a reload): keep copies.
    const ApprovalRequest request = *found;
    // Until the id is removed below, isApproving() is true and both a second approve() and a
    // reject() back off.
    m_approving.insert(id);
    context.requestId = id;
    // The exception is held back so that the id leaves m_approving on both paths; a leftover id
    // would block the request for as long as this service lives.
    std::exception_ptr error;
    try {
        co_await executor->second(context, request.payload);
    } catch (...) {
        error = std::current_exception();
    }
    m_approving.remove(id);
    if (error) {
        audit(QStringLiteral("APPROVAL_EXEC_FAILED"), summary(request), LogSeverity::critical);
        co_return withoutExceptionPrefix(exceptionText(error));
    }
    // Found again by id, since `found` may dangle after the wait. If the request is gone or
    // decided by now, the action has still been carried out, so it is audited and reported as a
    // success.
    if (ApprovalRequest* current = find(id); current && current->isPending()) {
        current->status = ApprovalStatus::approved;
        current->decidedAt = DartDateTime::now();
        save();
    } else {
        logLine(kTag, QStringLiteral("approved request ") + id + QStringLiteral(" left the list while it ran"));
    }
    Q_EMIT changed();
    audit(QStringLiteral("APPROVAL_APPROVED"), summary(request), LogSeverity::warning);
    co_return std::nullopt;
}

QCoro::Task<void> ApprovalService::reject(QString id)
{
    if (!RbacSession::isOwner())
        co_return;
    ApprovalRequest* found = find(id);
    // A request whose executor is running cannot be rejected, or it would be marked as refused
    // while its action is carried out.
    if (!found || !found->isPending() || m_approving.contains(id))
        co_return;
    found->status = ApprovalStatus::rejected;
    found->decidedAt = DartDateTime::now();
    // Copied before save(), which may rebuild the vector and invalidate `found`.
    const ApprovalRequest request = *found;
    save();
    if (const auto hook = approvalRejectHooks().find(request.actionKey); hook != approvalRejectHooks().end()) {
        // The rejection is already saved at this point, so a failing hook is logged and does not
        // undo it.
        try {
            co_await hook->second(request.payload);
        } catch (...) {
            logLine(kTag, QStringLiteral("reject cleanup failed: ") + exceptionText(std::current_exception()));
        }
    }
    Q_EMIT changed();
    audit(QStringLiteral("APPROVAL_REJECTED"), summary(request), LogSeverity::warning);
}

// Age goes by filing order, not by the time of the decision. With 53 decided and 4 pending
// requests, drop is 3: the three decided ones filed first are left out and 54 stay in their order.
void ApprovalService::applyRetention()
{
    std::size_t decided = 0;
    for (const ApprovalRequest& r : m_requests)
        decided += r.isPending() ? 0 : 1;
    if (decided <= kDecidedKept)
        return;
    // The decided requests filed first go.
    std::size_t drop = decided - kDecidedKept;
    std::vector<ApprovalRequest> kept;
    kept.reserve(m_requests.size() - drop);
    for (ApprovalRequest& r : m_requests) {
        if (drop > 0 && !r.isPending()) {
            --drop;
            continue;
        }
        kept.push_back(std::move(r));
    }
    m_requests = std::move(kept);
}

// Trims first, so that memory and the preference hold the same list. A failed write is only
// logged; the change then exists in memory alone until a later save succeeds.
void ApprovalService::save()
{
    applyRetention();
    try {
        Preferences::instance().setString(kPreferenceKey, JsonFields::writeList(m_requests));
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
    }
}

// Exceptions stop here because the step being recorded has already happened. With no RbacProvider
// registered, nothing is recorded.
void ApprovalService::audit(const QString& action, const QString& details, LogSeverity severity)
{
    try {
        if (!getIt().isRegistered<RbacProvider>())
            return;
        getIt().get<RbacProvider>().logDelegatedAction(action, SystemModule::system, severity, details,
                                                       RbacSession::activeUser().id, RbacSession::actorName());
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("audit failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace kiv
