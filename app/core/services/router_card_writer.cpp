/*
 * Pushes a card by trying to create its user first and looking at the router's lists only when the
 * router says the name is taken. From there the row under that name decides: another card's user
 * is a clash, the same card counts as pushed, and a User Manager user goes on to a check of its
 * profiles. The user and assignment lists are kept in the writer between cards and read again when
 * a name is missing from them. Failures come back as a CardPushResult with the gateway's code and
 * message.
 */
#include "router_card_writer.h"

#include "core/network/gateway_errors.h"
#include "core/network/router_gateway.h"
#include "core/network/router_os_text.h"

namespace kiv {

namespace {

CardPushResult result(CardPushResult::Kind kind) { return CardPushResult{kind, std::nullopt, std::nullopt, false, {}}; }

// Carries a gateway error over unchanged, whatever the result's data type. atAssignment is set
// where the user is known to exist and only its profile is in doubt.
template <typename T>
CardPushResult failure(const GatewayResult<T>& r, bool atAssignment = false)
{
    return CardPushResult{CardPushResult::Kind::failed, r.errorCode, r.message, atAssignment, r.errorKind};
}

// A missing or unreadable limit counts as 0, the value isSameCard also gives a card without a
// limit, so the two match: "1073741824" gives 1073741824, a row without the field gives 0.
qint64 bytesOf(const RouterRow& row)
{
    bool ok = false;
    const qint64 value = rowText(row, "limit-bytes-total").trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace

bool RouterCardWriter::isSameCard(const RouterRow& user, const RouterCard& card)
{
    if (rowText(user, "password") != card.password)
        return false;
    if (!card.hotspot)
        return true;  // a User Manager user holds its profile through an assignment, compared apart
    if (rowText(user, "profile") != card.profile)
        return false;
    if (bytesOf(user) != card.limitBytesTotal.value_or(0))
        return false;
    // RouterOS writes "30d" back as "4w2d": compare the durations.
    return RouterOsText::durationSeconds(rowText(user, "limit-uptime")) ==
           RouterOsText::durationSeconds(card.limitUptime.value_or(QString()));
}

QCoro::Task<CardPushResult> RouterCardWriter::push(RouterCard card)
{
    // The copy in the coroutine frame keeps the gateway alive across the suspensions.
    const std::shared_ptr<RouterGateway> gateway = m_gateway;
    const EmptyResult added =
        card.hotspot ? co_await gateway->addHotspotUser(card.username, card.password, card.profile, card.comment,
                                                        card.limitBytesTotal, card.limitUptime)
                     : co_await gateway->addUserManagerUser(card.username, card.password, card.profile, card.comment);
    if (!added.ok) {
        if (added.errorCode == GatewayErrors::kAlreadyExists)
            co_return co_await onExisting(card);
        co_return failure(added);
    }
    // A User Manager user gets its profile in a second call. If that fails, the user stays on the
    // router without it, and a later push of the card ends in onExistingUserManagerUser, which
    // makes up for it.
    if (!card.hotspot && !card.profile.isEmpty()) {
        const CardPushResult assigned = co_await assignProfile(card);
        if (!assigned.pushed())
            co_return assigned;
    }
    co_return result(CardPushResult::Kind::created);
}

// Returns nullopt on success and the error otherwise. The map is replaced only after a good read,
// so a failed one leaves the earlier list in place.
QCoro::Task<std::optional<GatewayResult<Nothing>>> RouterCardWriter::loadUsers(bool hotspot)
{
    const std::shared_ptr<RouterGateway> gateway = m_gateway;
    const RowsResult rows = hotspot ? co_await gateway->getHotspotUsers() : co_await gateway->getUserManagerUsers();
    if (!rows.ok)
        co_return rows.forwardError<Nothing>();
    QHash<QString, RouterRow> byName;
    for (const RouterRow& row : rows.data.value_or(RouterRows{}))
        byName.insert(rowText(row, "name"), row);
    (hotspot ? m_hotspotUsers : m_userManagerUsers) = std::move(byName);
    co_return std::nullopt;
}

QCoro::Task<CardPushResult> RouterCardWriter::onExisting(const RouterCard& card)
{
    // A reference to the member, so the lines after loadUsers see the list it has just stored.
    std::optional<QHash<QString, RouterRow>>& users = card.hotspot ? m_hotspotUsers : m_userManagerUsers;
    // The list read earlier may predate that user: read it again once.
    if (!users || !users->contains(card.username)) {
        if (const auto failed = co_await loadUsers(card.hotspot))
            co_return failure(*failed);
    }
    if (!users->contains(card.username))
        co_return CardPushResult{CardPushResult::Kind::failed, GatewayErrors::kUserNotFound,
                                 QStringLiteral("The router refused the user as existing but does not list it"), false,
                                 GatewayErrorKind::router};
    // Must come before the profile step below, or a stranger's user could be given the card's
    // profile.
    if (!isSameCard(users->value(card.username), card))
        co_return result(CardPushResult::Kind::clash);
    if (!card.hotspot && !card.profile.isEmpty())
        co_return co_await onExistingUserManagerUser(card);
    co_return result(CardPushResult::Kind::alreadyOnRouter);
}

QCoro::Task<std::optional<GatewayResult<Nothing>>> RouterCardWriter::loadAssignments()
{
    const std::shared_ptr<RouterGateway> gateway = m_gateway;
    const RowsResult rows = co_await gateway->getUserManagerUserProfiles();
    if (!rows.ok)
        co_return rows.forwardError<Nothing>();
    QHash<QString, QSet<QString>> byUser;
    for (const RouterRow& row : rows.data.value_or(RouterRows{}))
        byUser[rowText(row, "user")].insert(rowText(row, "profile"));
    m_profilesByUser = std::move(byUser);
    co_return std::nullopt;
}

QCoro::Task<CardPushResult> RouterCardWriter::onExistingUserManagerUser(const RouterCard& card)
{
    // A list read earlier may predate this user's assignments: read it again once.
    if (!m_profilesByUser || !m_profilesByUser->contains(card.username)) {
        if (const auto failed = co_await loadAssignments())
            co_return failure(*failed, true);
    }
    // A user without assignments is absent from the map even after a fresh read; value() then
    // gives an empty set, which leads to the assignment below.
    const QSet<QString> held = m_profilesByUser->value(card.username);
    if (held.contains(card.profile))
        co_return result(CardPushResult::Kind::alreadyOnRouter);
    // The card's PIN under another profile is another card (or someone's own user).
    if (!held.isEmpty())
        co_return result(CardPushResult::Kind::clash);
    const CardPushResult assigned = co_await assignProfile(card);
    if (!assigned.pushed())
        co_return assigned;
    // The user was there before this push, so the card is not reported as created although its
    // profile was assigned just now.
    co_return result(CardPushResult::Kind::alreadyOnRouter);
}

QCoro::Task<CardPushResult> RouterCardWriter::assignProfile(const RouterCard& card)
{
    const std::shared_ptr<RouterGateway> gateway = m_gateway;
    const EmptyResult assigned = co_await gateway->assignUserManagerUserProfile(card.username, card.profile);
    if (!assigned.ok)
        co_return failure(assigned, true);
    // Keeps a list read earlier in step, so that a repeat of this card finds its profile without
    // another read.
    if (m_profilesByUser)
        (*m_profilesByUser)[card.username].insert(card.profile);
    co_return result(CardPushResult::Kind::created);
}

}  // namespace kiv
