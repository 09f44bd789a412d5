#pragma once
// Puts one card on the router so that doing it again is harmless: a user the router already
// has under the card's name is read back, and counts as the card only when it is the card (its
// PIN as password; for a hotspot card its profile and limits; for a User Manager card the
// card's profile among the user's profiles, read back from the user-profile list). Any other
// user of that name is a clash and is left as it is: nothing is assigned to it. A User Manager
// user of the card's PIN that holds no profile yet is the card left half made (the assignment
// was cut off): it is given its profile. The card's profile is assigned only when the user does
// not hold it yet (RouterOS would queue a second assignment and the card would get its time
// twice). The router's lists are read once per writer, on the first clash of names, so a
// replayed batch costs one list read rather than one per card.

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
    QCoro::Task<CardPushResult> onExistingUserManagerUser(const RouterCard& card);
    QCoro::Task<CardPushResult> assignProfile(const RouterCard& card);
    QCoro::Task<std::optional<GatewayResult<Nothing>>> loadUsers(bool hotspot);
    QCoro::Task<std::optional<GatewayResult<Nothing>>> loadAssignments();

    std::shared_ptr<RouterGateway> m_gateway;
    std::optional<QHash<QString, RouterRow>> m_hotspotUsers;
    std::optional<QHash<QString, RouterRow>> m_userManagerUsers;
    // The profiles of each User Manager user, from the user-profile list.
    std::optional<QHash<QString, QSet<QString>>> m_profilesByUser;
};

}  // namespace kiv
