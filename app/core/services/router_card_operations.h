#pragma once
// The card work of the router session: the profile behind a card template, the batch of router
// users paced by the router's CPU load, profile removal, purges and session kicks. Card
// production reaches it through the session (CardRouterOperations is what a production run
// sees of it).

#include "core/network/gateway_result.h"
#include "core/services/hotspot_profile_request.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace kiv {

class RouterSession;
class RouterTelemetryMonitor;
struct CardTemplate;
struct Voucher;

class RouterCardOperations : public QObject {
    Q_OBJECT
public:
    static constexpr int kHoldLimit = 12;
    static constexpr std::chrono::milliseconds kHoldPause{5000};

    // Works on `session`'s gateway at the pace of `telemetry`'s CPU load; both outlive it.
    RouterCardOperations(RouterSession& session, RouterTelemetryMonitor& telemetry, QObject* parent = nullptr);
    ~RouterCardOperations() override;

    // The profile behind a card template (hotspot user profile, or User Manager limitation,
    // profile and link); true when it is in place; never throws.
    QCoro::Task<bool> createHotspotProfile(HotspotProfileRequest request);
    // Creates the router users of the cards at the pace the router's CPU allows. A card already
    // on the router counts as created; a card whose name another user holds is left out and
    // reported at the end (CardClashError). Throws RouterOperationError on the first card that
    // fails, when the router is offline, or when the CPU stays above 95 %. `confirmed` is told
    // the index of each card the moment the router has it.
    QCoro::Task<void> batchAddVouchers(std::vector<Voucher> vouchers, QString engine,
                                       std::function<void(std::size_t index)> confirmed = {});
    // The empty text on success (or when not connected), else the failures joined with " | ".
    QCoro::Task<QString> deleteRouterProfile(QString profileName, QString engine);
    // Throws RouterOperationError "<code>:<message>" for a failed result; nothing when offline.
    QCoro::Task<void> purgeUsersByUsernames(QStringList userNames, int chunkSize, QString engine, int pauseMs);
    // Logs one hotspot session off; throws RouterOperationError when the router refuses.
    QCoro::Task<void> disconnectSessionById(QString sessionId);
    // A type=blocked hotspot IP binding for the MAC, and its removal; the router's result as it
    // came (a failure "notConnected" without a gateway).
    QCoro::Task<EmptyResult> blockMacAddress(QString macAddress, QString comment);
    QCoro::Task<EmptyResult> unblockMacAddress(QString macAddress);

    // Card templates by lower-cased card name, for the limits of hotspot batch users. Card
    // production sets it; without it hotspot users get no limits.
    using TemplateLookup = std::function<QHash<QString, CardTemplate>()>;
    void setTemplateLookup(TemplateLookup lookup) { m_templateLookup = std::move(lookup); }

private:
    RouterSession& m_session;
    RouterTelemetryMonitor& m_telemetry;
    TemplateLookup m_templateLookup;
};

}  // namespace kiv
