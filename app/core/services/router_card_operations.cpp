/*
 * Carries out card, profile, session and MAC address work through the gateway that RouterSession
 * currently holds. Creating profiles, adding batches and purging users switch to the hotspot
 * engine when the session is on its v6 fallback, whatever engine was asked for. Batches are cut
 * into slices whose size and pause follow the CPU load from the telemetry monitor. Failure is
 * reported in several ways: profile creation returns false, profile deletion returns a text, MAC
 * blocking returns the gateway's result, and batches, purges and disconnects throw.
 */
#include "router_card_operations.h"

#include "core/network/router_gateway.h"
#include "core/observability/kiv_logger.h"
#include "core/services/card_clash_report.h"
#include "core/services/router_card_writer.h"
#include "core/services/router_limits.h"
#include "core/services/router_operation_error.h"
#include "core/services/router_session.h"
#include "core/services/router_telemetry_monitor.h"
#include "core/utils/state_error.h"
#include "core/utils/wakeable_delay.h"
#include "core/domain/cards/card_template.h"
#include "core/domain/cards/voucher.h"

#include <QPointer>

#include <algorithm>

namespace kiv {

namespace {

void cardOperationsLog(const QString& message, bool isError = false) { KivLogger::log(RouterSession::kTag, message, isError); }

QString orNull(const std::optional<QString>& text) { return text.value_or(QStringLiteral("null")); }

// "[<code>] <message>" of a step, null for both when it succeeded.
template <typename T>
QString stepText(const GatewayResult<T>& r)
{
    if (r.ok)
        return QStringLiteral("[null] null");
    return QStringLiteral("[") + orNull(r.errorCode) + QStringLiteral("] ") + orNull(r.message);
}

// The number of cards to push before the next look at the CPU, and the wait after them. A slice of
// 0 means that nothing may be sent now.
struct Tier {
    int slice;
    std::chrono::milliseconds pause;
};

// Tested from the top down, so each bound belongs to the slower tier: 76% gives slices of 5 and
// 75% slices of 10. Up to 40% the slices are 25 cards, so 60 cards go as 25, 25 and 10 with two
// pauses of 50 ms.
Tier batchTier(int cpu)
{
    if (cpu > 95)
        return {0, RouterCardOperations::kHoldPause};
    if (cpu >= 76)
        return {5, std::chrono::milliseconds(2000)};
    if (cpu >= 41)
        return {10, std::chrono::milliseconds(500)};
    return {25, std::chrono::milliseconds(50)};
}

// Logs name a card by its batch and position, never by its user name (the PIN).
QString cardLabel(const QString& batch, std::int64_t position)
{
    return QStringLiteral("card %1 of batch %2").arg(position).arg(batch);
}

}  // namespace

RouterCardOperations::RouterCardOperations(RouterSession& session, RouterTelemetryMonitor& telemetry, QObject* parent)
    : QObject(parent), m_session(session), m_telemetry(telemetry)
{
}

RouterCardOperations::~RouterCardOperations() = default;

// Yields true only when the whole profile is in place on the router. Being offline, a refusal by
// the router and an exception are all logged and yield false.
QCoro::Task<bool> RouterCardOperations::createHotspotProfile(HotspotProfileRequest request)
{
    // The local shared pointer keeps this client alive across the awaits, even if the session
    // reconnects and takes a new one.
    const std::shared_ptr<RouterGateway> gateway = m_session.gateway();
    if (!gateway || !gateway->isConnected()) {
        cardOperationsLog(QStringLiteral("createHotspotProfile: router offline — aborting."));
        co_return false;
    }
    const bool hotspot = m_session.usedV6Fallback() || request.targetEngine == QLatin1String("hotspot");
    const std::int64_t dataBytes = RouterLimits::bytes(request.dataLimit, request.dataUnit);

    if (hotspot) {
        const QString timeout = RouterLimits::timeText(request.timeLimit, request.timeUnit, false);
        // A hotspot profile takes the router's receive rate first, which is the user's upload: 2M
        // up and 10M down gives "2M/10M" here, but "10M/2M" for the limitation further down.
        const QString rateLimit = request.uploadSpeed + QLatin1Char('/') + request.downloadSpeed;
        try {
            // A time limit of zero is passed as no timeout; the text is built anyway because the
            // log line uses it.
            const EmptyResult r = co_await gateway->createHotspotUserProfile(
                request.profileName, rateLimit, request.timeLimit > 0 ? std::optional<QString>(timeout) : std::nullopt);
            if (r.ok) {
                // The data amount is only logged: the hotspot profile is created without it, and
                // batchAddVouchers puts the template's data limit on each card instead.
                cardOperationsLog(QStringLiteral("createHotspotProfile: hotspot user-profile \"%1\" ensured (data=%2B, timeout=%3).")
                        .arg(request.profileName)
                        .arg(dataBytes)
                        .arg(timeout));
                co_return true;
            }
            cardOperationsLog(QStringLiteral("createHotspotProfile: hotspot user-profile creation failed [%1]: %2")
                    .arg(orNull(r.errorCode), orNull(r.message)));
        } catch (...) {
            cardOperationsLog(QStringLiteral("createHotspotProfile: hotspot user-profile error — ") +
                exceptionText(std::current_exception()));
        }
        co_return false;
    }

    const std::int64_t uptime = RouterLimits::seconds(request.timeLimit, request.timeUnit);
    // Amount and unit fall back separately. With no total validity the time limit is used; a
    // validity of 7 without a unit counts as 7 of the time limit's unit.
    const double validityAmount =
        request.totalValidity && *request.totalValidity > 0 ? *request.totalValidity : request.timeLimit;
    const QString validityUnit =
        request.validityUnit && !request.validityUnit->isEmpty() ? *request.validityUnit : request.timeUnit;
    const QString validity = RouterLimits::validityText(validityAmount, validityUnit);
    const QString limitation = QStringLiteral("limit_") + request.profileName;
    // The first part is the router's transmit rate: the user's download.
    const QString rateLimit = request.downloadSpeed + QLatin1Char('/') + request.uploadSpeed;
    const qint64 limitBytes = dataBytes > 0 ? dataBytes : 0;
    try {
        // An uptime below one second is passed as no limit, and a negative data amount has become
        // 0 by now.
        const IdResult limited = co_await gateway->createLimitation(
            limitation, rateLimit, limitBytes, limitBytes, uptime >= 1 ? std::optional<qint64>(uptime) : std::nullopt);
        const IdResult profile = co_await gateway->createProfile(request.profileName, validity);
        // The link comes last because it names both the limitation and the profile. It is tried
        // even when one of them was refused, so that the log can show the outcome of all three
        // steps.
        const EmptyResult link = co_await gateway->createProfileLimitation(limitation, request.profileName);
        if (limited.ok && profile.ok && link.ok)
            co_return true;
        cardOperationsLog(QStringLiteral("createHotspotProfile: UM profile \"%1\" incomplete — limitation=%2 | profile=%3 | link=%4")
                .arg(request.profileName, stepText(limited), stepText(profile), stepText(link)),
            true);
    } catch (...) {
        cardOperationsLog(QStringLiteral("createHotspotProfile: gateway error — ") + exceptionText(std::current_exception()));
    }
    co_return false;
}

// Returns normally only if no card failed or clashed. A clash is noted and the batch goes on;
// other failures throw at once and leave the cards pushed so far on the router. `confirmed` gets
// the index in `vouchers`, not the card's position in its batch.
QCoro::Task<void> RouterCardOperations::batchAddVouchers(std::vector<Voucher> vouchers, QString engine,
                                                       std::function<void(std::size_t index)> confirmed)
{
    QPointer<RouterCardOperations> self = this;
    if (!m_session.isConnected())
        throw RouterOperationError(QStringLiteral("Batch aborted: Router is not connected."));
    const bool hotspot = m_session.usedV6Fallback() || engine == QLatin1String("hotspot");
    // Only hotspot cards carry their own limits. With User Manager the limits come from the
    // limitation linked to the profile, so no templates are fetched.
    QHash<QString, CardTemplate> templates;
    if (hotspot && m_templateLookup)
        templates = m_templateLookup();
    const QString batch = vouchers.empty() ? QString() : vouchers.front().batchName;
    // The sequence number if the voucher has one, else its place counted from 1: index 2 without a
    // number is card 3.
    const auto positionOf = [&](std::size_t index) {
        return vouchers[index].sequenceNumber.value_or(static_cast<std::int64_t>(index) + 1);
    };

    std::shared_ptr<RouterGateway> gateway;
    std::unique_ptr<RouterCardWriter> writer;
    CardClashReport clashes{batch, {}};
    std::size_t p = 0;
    int ticks = 0;
    while (p < vouchers.size()) {
        // Runs before every slice and also after each hold, since the connection or this object
        // may have gone during the sleep. self is tested first because m_session is a member.
        if (!self || !m_session.isConnected()) {
            if (self)
                cardOperationsLog(QStringLiteral("batchAddVouchers: router offline mid-batch — aborting loop."), true);
            throw RouterOperationError(QStringLiteral("Batch aborted: Router disconnected mid-batch."));
        }
        // A reconnect brings a new client: the read-back lists of the old one are dropped too.
        if (gateway != m_session.gateway()) {
            gateway = m_session.gateway();
            writer = std::make_unique<RouterCardWriter>(gateway);
        }
        // Read again for every slice, so the pace follows the load while the batch runs.
        const int cpu = m_telemetry.cpuForThrottle();
        const Tier tier = batchTier(cpu);
        if (tier.slice == 0) {
            // Counts holds in a row. Once the count passes kHoldLimit the batch gives up instead
            // of waiting without end.
            ++ticks;
            if (ticks > kHoldLimit) {
                cardOperationsLog(QStringLiteral("batchAddVouchers: circuit breaker tripped after %1 throttle ticks — router likely "
                                   "offline. Aborting batch.")
                        .arg(ticks),
                    true);
                throw RouterOperationError(QStringLiteral("Batch aborted: Router CPU critically overloaded (>95%)."));
            }
            cardOperationsLog(QStringLiteral("CPU %1% — pausing batch for 5000ms (router breathing room, tick %2/12).").arg(cpu).arg(ticks));
            co_await WakeableDelay::sleep(kHoldPause);
            // p has not moved, so the same cards are tried again once the load drops.
            continue;
        }

        // The last slice may be short: with 60 vouchers, p at 50 and a slice of 25, end is 60.
        const std::size_t end = std::min(vouchers.size(), p + static_cast<std::size_t>(tier.slice));
        for (std::size_t i = p; i < end; ++i) {
            const Voucher& v = vouchers[i];
            const std::int64_t position = positionOf(i);
            RouterCard card{v.username, v.password, v.profileName, QStringLiteral("Kiv Batch ") + v.batchName, hotspot,
                            std::nullopt, std::nullopt};
            if (hotspot) {
                // The lookup uses the lower-case name, so the map's keys must be lower case too. A
                // card whose template is not found is pushed without limits of its own.
                const auto found = templates.constFind(v.profileName.toLower());
                if (found != templates.constEnd()) {
                    // Zero in the template leaves the field unset, so no limit is given rather
                    // than a limit of zero.
                    if (found->dataLimit > 0)
                        card.limitBytesTotal = found->dataLimit * RouterLimits::bytesPerUnit(found->dataUnit);
                    if (found->activePeriod >= 1)
                        card.limitUptime =
                            RouterLimits::timeText(static_cast<double>(found->activePeriod), found->activePeriodUnit, true);
                }
            }
            CardPushResult r;
            try {
                r = co_await writer->push(card);
            } catch (...) {
                const QString error = exceptionText(std::current_exception());
                if (self)
                    cardOperationsLog(QStringLiteral("Voucher %1 failed: %2").arg(cardLabel(batch, position), error), true);
                // Rethrown as it is, so the caller still sees the original exception type.
                throw;
            }
            if (!self)
                throw RouterOperationError(QStringLiteral("Batch aborted: Router disconnected mid-batch."));
            if (r.kind == CardPushResult::Kind::clash) {
                cardOperationsLog(QStringLiteral("Voucher %1 clashes with a router user of the same name — left out.")
                        .arg(cardLabel(batch, position)),
                    true);
                // Only the position is kept, and `confirmed` is not called for this card.
                clashes.positions.push_back(position);
                continue;
            }
            if (r.pushed()) {
                // Called card by card, not at the end of the slice, so the caller knows what was
                // done even if the next card throws.
                if (confirmed)
                    confirmed(i);
                continue;
            }
            const QString message = r.message.value_or(QString());
            // A failure while assigning the profile gets its own log line and error text; it ends
            // the batch like any other failure.
            if (r.atAssignment) {
                cardOperationsLog(QStringLiteral("assignUserManagerUserProfile failed for %1 (profile=%2): %3")
                        .arg(cardLabel(batch, position), v.profileName, message),
                    true);
                cardOperationsLog(QStringLiteral("Voucher %1 failed: %2").arg(cardLabel(batch, position), message), true);
                throw RouterOperationError(QStringLiteral("Profile assignment failed for %1: %2").arg(v.username, message));
            }
            cardOperationsLog(QStringLiteral("Voucher %1 failed: %2")
                    .arg(cardLabel(batch, position), r.message.value_or(QStringLiteral("Unknown gateway error"))),
                true);
            throw RouterOperationError(r.message ? message : QStringLiteral("Unknown gateway error for ") + v.username);
        }
        // No pause after the last slice, as nothing follows it.
        if (end < vouchers.size()) {
            co_await WakeableDelay::sleep(tier.pause);
            if (!self)
                throw RouterOperationError(QStringLiteral("Batch aborted: Router disconnected mid-batch."));
        }
        // A finished slice clears the count: three holds, one slice and another hold make 1, not
        // 4.
        ticks = 0;
        p = end;
    }
    if (!clashes.empty()) {
        cardOperationsLog(clashes.text(), true);
        // Thrown only now, so that the cards without a clash have all been pushed first. The
        // report is logged before it is moved into the error.
        throw CardClashError(std::move(clashes));
    }
}

// An empty result means that no removal failed. It is also what an offline router or an engine
// other than these two gives, where nothing is removed.
QCoro::Task<QString> RouterCardOperations::deleteRouterProfile(QString profileName, QString engine)
{
    const std::shared_ptr<RouterGateway> gateway = m_session.gateway();
    if (!gateway || !gateway->isConnected())
        co_return QString();
    QStringList failures;
    if (engine == QLatin1String("usermanager")) {
        const EmptyResult profile = co_await gateway->removeUserManagerProfile(profileName);
        if (!profile.ok)
            failures << QStringLiteral("Profile: ") + orNull(profile.message);
        // Uses the "limit_" prefix that createHotspotProfile gives the limitation, so the two must
        // change together. It is tried even when removing the profile failed, and both failures
        // then appear in the result, joined by " | ".
        const EmptyResult limitation = co_await gateway->removeUserManagerLimitation(QStringLiteral("limit_") + profileName);
        if (!limitation.ok)
            failures << QStringLiteral("Limitation: ") + orNull(limitation.message);
    } else if (engine == QLatin1String("hotspot")) {
        const EmptyResult profile = co_await gateway->removeHotspotUserProfile(profileName);
        if (!profile.ok)
            failures << QStringLiteral("HotspotProfile: ") + orNull(profile.message);
    }
    co_return failures.join(QStringLiteral(" | "));
}

// Returns without an error when the router is offline, so a normal return alone does not prove
// that the users are gone.
QCoro::Task<void> RouterCardOperations::purgeUsersByUsernames(QStringList userNames, int chunkSize, QString engine,
                                                            int pauseMs)
{
    const std::shared_ptr<RouterGateway> gateway = m_session.gateway();
    if (!gateway || !gateway->isConnected())
        co_return;
    const QString target = m_session.usedV6Fallback() ? QStringLiteral("hotspot") : engine;
    const EmptyResult r = co_await gateway->purgeUsersByUsernames(std::move(userNames), chunkSize, target, pauseMs);
    // Code and message are joined by a colon, with "null" for a missing one: a message "busy"
    // without a code gives "null:busy".
    if (!r.ok)
        throw RouterOperationError(orNull(r.errorCode) + QLatin1Char(':') + orNull(r.message));
}

// Unlike the purge, this throws when there is no gateway, so a caller does not take the session
// for disconnected. A gateway that is present but offline is left to give its own result.
QCoro::Task<void> RouterCardOperations::disconnectSessionById(QString sessionId)
{
    const std::shared_ptr<RouterGateway> gateway = m_session.gateway();
    if (!gateway)
        throw RouterOperationError(QStringLiteral("Failed to disconnect session by ID from router"));
    const EmptyResult r = co_await gateway->disconnectSessionById(std::move(sessionId));
    // An empty message counts as missing, so the error always has some text.
    if (!r.ok)
        throw RouterOperationError(r.message && !r.message->isEmpty() ? *r.message
                                                                      : QStringLiteral("Failed to disconnect session by ID from router"));
}

// A missing gateway comes back as a notConnected result and not as an exception, so callers must
// check the result.
QCoro::Task<EmptyResult> RouterCardOperations::blockMacAddress(QString macAddress, QString comment)
{
    const std::shared_ptr<RouterGateway> gateway = m_session.gateway();
    if (!gateway)
        co_return EmptyResult::err(QStringLiteral("notConnected"), QStringLiteral("Not connected to router"),
                                   GatewayErrorKind::notConnected);
    // The gateway takes the comment first, the reverse of this method's order. Both are strings,
    // so the compiler would not notice a swap.
    co_return co_await gateway->blockMacAddress(std::move(comment), std::move(macAddress));
}

// Reports a missing gateway in the same way as blockMacAddress.
QCoro::Task<EmptyResult> RouterCardOperations::unblockMacAddress(QString macAddress)
{
    const std::shared_ptr<RouterGateway> gateway = m_session.gateway();
    if (!gateway)
        co_return EmptyResult::err(QStringLiteral("notConnected"), QStringLiteral("Not connected to router"),
                                   GatewayErrorKind::notConnected);
    co_return co_await gateway->unblockMacAddress(std::move(macAddress));
}

}  // namespace kiv
