#pragma once
// Puts one card on the router so that doing it again is harmless: a user the router already
// has under the card's name is read back, and counts as the card only when it is the card
// (its PIN as password, the card's profile, for a hotspot card its limits); any other user of
// that name is a clash and is left as it is. A User Manager card is given its profile only
// when it does not hold it yet (RouterOS would queue a second assignment and the card would
// get its time twice). The router's user lists are read once per writer, on the first clash
// of names, so a replayed batch costs one list read rather than one per card.

#include "core/network/gateway_result.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kiv {

class RouterGateway;

struct RouterCard {
    QString username;
    QString password;  // the PIN
    QString profile;
    std::optional<QString> comment;
    bool hotspot = true;  // false: a User Manager user
    std::optional<qint64> limitBytesTotal;
    std::optional<QString> limitUptime;
};

struct CardPushResult {
    enum class Kind { created, alreadyOnRouter, clash, failed };
    Kind kind = Kind::failed;
    std::optional<QString> code;
    std::optional<QString> message;
    bool atAssignment = false;  // the user is there; giving it the profile failed
    GatewayErrorKind errorKind = GatewayErrorKind::none;

    bool pushed() const { return kind == Kind::created || kind == Kind::alreadyOnRouter; }
};

class RouterCardWriter {
public:
    explicit RouterCardWriter(std::shared_ptr<RouterGateway> gateway) : m_gateway(std::move(gateway)) {}

    // Gateway exceptions (a full request queue) reach the caller.
    QCoro::Task<CardPushResult> push(RouterCard card);

    // Whether a router user row is this card.
    static bool isSameCard(const RouterRow& user, const RouterCard& card);

private:
    QCoro::Task<CardPushResult> onExisting(const RouterCard& card);
    QCoro::Task<CardPushResult> assignProfile(const RouterCard& card, bool knownWithout);
    QCoro::Task<std::optional<GatewayResult<Nothing>>> loadUsers(bool hotspot);

    std::shared_ptr<RouterGateway> m_gateway;
    std::optional<QHash<QString, RouterRow>> m_hotspotUsers;
    std::optional<QHash<QString, RouterRow>> m_userManagerUsers;
    // "user\nprofile" of every User Manager assignment.
    std::optional<QSet<QString>> m_assignments;
};

}  // namespace kiv
