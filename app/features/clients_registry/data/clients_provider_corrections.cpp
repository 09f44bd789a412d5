// The zones, the shop-details corrections (both kept in the preference store) and the
// corrections of ledger entries (kept on the entries themselves).

#include "clients_provider.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"
#include "core/repositories/i_clients_repository.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/state_error.h"

#include <cmath>
#include <stdexcept>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

// Keeps the zone list, lets users with the right propose corrections to a shop's details or to a
// ledger entry, and lets the owner approve or reject them. Shop proposals sit in one JSON object
// keyed by shop id, saved in the preferences and laid over m_shops as a pending status; ledger
// proposals are written onto the entry through the repository. Approvals, and rejections of ledger
// entries, run through decide, which holds the key in m_deciding while the write runs and keeps a
// failure in m_decisionErrors. Preferences are saved before the members that mirror them change.
const QString kProviderCorrectionsTag = QStringLiteral("ClientsProvider");
const QString kPending = QStringLiteral("pending");
const QString kNone = QStringLiteral("none");

// The prefixes keep a shop and a ledger entry with the same id apart, since both share m_deciding
// and m_decisionErrors.
QString shopKey(const QString& shopId) { return QStringLiteral("shop:") + shopId; }
QString transactionKey(const QString& transactionId) { return QStringLiteral("tx:") + transactionId; }

// Scalars keep their type, so a proposed number stays a number; an array or object ends up as its
// JSON text.
QVariant toVariant(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return {};
    case Json::value_t::string: return QString::fromStdString(value.get<std::string>());
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return qint64(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return quint64(value.get<std::uint64_t>());
    case Json::value_t::number_float: return value.get<double>();
    default: return QString::fromStdString(value.dump());
    }
}

QVariantMap toVariantMap(const Json& proposal)
{
    QVariantMap map;
    for (auto it = proposal.begin(); it != proposal.end(); ++it)
        map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
    return map;
}

// The member when present and not null, else the current value.
QString memberOr(const QVariantMap& proposal, const QString& key, const QString& current)
{
    // A missing key also gives an invalid QVariant, so absent and null members are treated alike;
    // an empty string is not null and does replace the current text.
    const QVariant value = proposal.value(key);
    return value.isNull() ? current : value.toString();
}

// Adds (proposed - current) * unit for each key found in either list, a missing key counting as 0.
// With the face value as unit, current {5: 10} and proposed {5: 8, 10: 1} add -10 and +10, so the
// total stays the same.
template <typename Counts>
void addCountChanges(double& total, const Counts& current, const Counts& proposed,
                     const std::function<double(const typename Counts::Entry&)>& unitOf)
{
    auto change = [&](const typename Counts::Entry& key) {
        const std::int64_t now = current.value(key.first).value_or(0);
        const std::int64_t next = proposed.value(key.first).value_or(0);
        if (next != now)
            total += double(next - now) * unitOf(key);
    };
    for (const auto& entry : current)
        change(entry);
    for (const auto& entry : proposed)
        if (!current.contains(entry.first))
            change(entry);
}

}  // namespace

// ---- zones ----

QStringList ClientsProvider::availableLocations() const
{
    QStringList locations{kNoLocation};
    locations += m_customLocations;
    return locations;
}

void ClientsProvider::loadCustomLocations()
{
    m_customLocations = preferences().getStringList(kLocationsKey).value_or(QStringList());
}

void ClientsProvider::saveCustomLocations(const QStringList& zones) { preferences().setStringList(kLocationsKey, zones); }

// A full list, a blank name or a duplicate ends quietly, without saving or notifying. Names are
// stored trimmed and compared by case, so " North " becomes "North" but "north" is a further zone.
void ClientsProvider::addCustomLocation(const QString& zone)
{
    requireRight(RbacSession::canAct(SystemPermission::canManageZones));
    if (m_customLocations.size() >= kMaxZones)
        return;
    const QString trimmed = zone.trimmed();
    if (trimmed.isEmpty() || m_customLocations.contains(zone) || m_customLocations.contains(trimmed))
        return;
    QStringList zones = m_customLocations;
    zones.append(trimmed);
    saveCustomLocations(zones);
    m_customLocations = zones;
    Q_EMIT changed();
}

QCoro::Task<void> ClientsProvider::removeCustomLocation(QString zone)
{
    requireRight(RbacSession::isOwner());
    QStringList zones = m_customLocations;
    zones.removeOne(zone);
    saveCustomLocations(zones);
    m_customLocations = zones;
    Q_EMIT changed();
    co_return;
}

// Empties the list in memory and leaves the preference alone, so a later loadCustomLocations
// brings the stored zones back.
void ClientsProvider::clearCustomLocations()
{
    if (m_customLocations.isEmpty())
        return;
    m_customLocations.clear();
    Q_EMIT changed();
}

// The proposals are loaded before they are laid over the shops, else the shops would be marked
// from the old ones. m_shops gets a new vector instead of being edited, so whoever holds the
// earlier pointer keeps an unchanged list.
QCoro::Task<void> ClientsProvider::reloadFromPrefs()
{
    loadPendingShopAdjustments();
    loadCustomLocations();
    m_shops = std::make_shared<const std::vector<Shop>>(applyPendingAdjustmentsToShops(*m_shops));
    Q_EMIT changed();
    co_return;
}

// ---- shop-details corrections ----

void ClientsProvider::loadPendingShopAdjustments()
{
    // No stored text means no proposals, while text that cannot be read leaves the proposals
    // already in memory in place.
    const std::optional<QString> text = preferences().getString(kPendingShopAdjKey);
    if (!text) {
        m_pendingShopAdj = Json::object();
        return;
    }
    try {
        Json decoded = Json::parse(text->toStdString());
        if (!decoded.is_object())
            throw std::runtime_error("not a JSON object");
        // Each proposal is checked before the member is touched, so a single bad one rejects the
        // whole text, and toVariantMap can rely on getting an object.
        for (auto it = decoded.begin(); it != decoded.end(); ++it)
            if (!it.value().is_object())
                throw std::runtime_error("the proposal of " + it.key() + " is not a JSON object");
        m_pendingShopAdj = std::move(decoded);
    } catch (const std::exception& e) {
        logLine(kProviderCorrectionsTag, QStringLiteral("Failed to decode pending shop adjustments: ") + QString::fromUtf8(e.what()));
    }
}

void ClientsProvider::savePendingShopAdjustments(const Json& proposals)
{
    preferences().setString(kPendingShopAdjKey, QString::fromStdString(proposals.dump()));
}

// Lays the stored proposals over the shops, keeping their order and number. A shop with a proposal
// becomes pending; one that still carries a status or details without a stored proposal goes
// through copyWith() without arguments instead of being copied as it stands.
std::vector<Shop> ClientsProvider::applyPendingAdjustmentsToShops(const std::vector<Shop>& shops) const
{
    std::vector<Shop> result;
    result.reserve(shops.size());
    for (const Shop& shop : shops) {
        const auto proposal = m_pendingShopAdj.find(shop.id.toStdString());
        if (proposal != m_pendingShopAdj.end())
            result.push_back(shop.copyWith(kPending, toVariantMap(*proposal)));
        else if (!shop.adjustmentStatus && !shop.proposedShopInfo)
            result.push_back(shop);
        else
            result.push_back(shop.copyWith());
    }
    return result;
}

// Applies the change to a copy of the list and swaps the pointer, so earlier holders are not
// affected. An unknown id changes no shop, and notifying is left to the caller.
void ClientsProvider::replaceShop(const QString& shopId, const std::function<Shop(const Shop&)>& change)
{
    std::vector<Shop> shops = *m_shops;
    for (Shop& shop : shops)
        if (shop.id == shopId)
            shop = change(shop);
    m_shops = std::make_shared<const std::vector<Shop>>(std::move(shops));
}

std::vector<Shop> ClientsProvider::pendingShopAdjustments() const
{
    std::vector<Shop> pending;
    for (const Shop& shop : *m_shops)
        if (shop.adjustmentStatus == kPending)
            pending.push_back(shop);
    return pending;
}

QCoro::Task<std::optional<QString>> ClientsProvider::submitShopInfoAdjustment(Json proposal, QString shopId)
{
    if (!RbacSession::canAct(SystemPermission::canRequestAdjustments))
        co_return kNoPermission;
    if (!proposal.is_object())
        throw std::invalid_argument("A shop proposal must be a JSON object.");
    if (!findShop(shopId))
        co_return kShopNotFound;
    Json proposals = m_pendingShopAdj;
    // A newer proposal replaces the shop's earlier one whole; members of the two are not merged.
    proposals[shopId.toStdString()] = proposal;
    savePendingShopAdjustments(proposals);
    m_pendingShopAdj = std::move(proposals);
    const QVariantMap info = toVariantMap(proposal);
    replaceShop(shopId, [&](const Shop& shop) { return shop.copyWith(kPending, info); });
    Q_EMIT changed();
    co_return std::nullopt;
}

QCoro::Task<void> ClientsProvider::approveShopInfoAdjustment(QString shopId)
{
    requireRight(RbacSession::isOwner());
    const std::optional<Shop> shop = findShop(shopId);
    if (!shop || shop->adjustmentStatus != kPending || !shop->proposedShopInfo)
        co_return;
    co_await decide(shopKey(shopId), [this, shopId] { return applyShopApproval(shopId); });
}

QCoro::Task<void> ClientsProvider::applyShopApproval(QString shopId)
{
    // Looked up again because decide emits changed() before it starts the write, and a listener
    // may have altered the shop by then.
    const std::optional<Shop> shop = findShop(shopId);
    if (!shop || shop->adjustmentStatus != kPending || !shop->proposedShopInfo)
        co_return;
    const QVariantMap& proposal = *shop->proposedShopInfo;
    const QVariant proposedName = proposal.value(QStringLiteral("name"));
    // Only the name is guarded: a blank or non-text one keeps the current name. A proposal of
    // {"name": " ", "address": ""} keeps the name and clears the address.
    const bool nameGiven = proposedName.typeId() == QMetaType::QString && !proposedName.toString().trimmed().isEmpty();
    const Shop corrected({.id = shop->id,
                          .name = nameGiven ? proposedName.toString() : shop->name,
                          .address = memberOr(proposal, QStringLiteral("address"), shop->address),
                          .location = memberOr(proposal, QStringLiteral("location"), shop->location),
                          .ownerName = memberOr(proposal, QStringLiteral("ownerName"), shop->ownerName),
                          .ownerPhone = memberOr(proposal, QStringLiteral("ownerPhone"), shop->ownerPhone),
                          .lastTransactionDate = shop->lastTransactionDate,
                          .serialNo = shop->serialNo,
                          .adjustmentStatus = kNone,
                          .openingBalance = shop->openingBalance});

    // The row first: when it cannot be saved the proposal stays pending.
    QPointer<ClientsProvider> self = this;
    co_await m_repository->saveShop(corrected);
    // The provider may be destroyed while the row is saved, and its members must not be touched
    // after that.
    if (!self)
        co_return;
    // Copied after the await, so proposals submitted for other shops during the save are not lost.
    Json proposals = m_pendingShopAdj;
    proposals.erase(shopId.toStdString());
    savePendingShopAdjustments(proposals);
    m_pendingShopAdj = std::move(proposals);
    replaceShop(shopId, [&](const Shop&) { return corrected; });
    Q_EMIT changed();
}

// Runs without a wait, so it needs no busy mark of its own, but it keeps out while an approval of
// the same shop is in m_deciding. A failure is kept for shopDecisionError and also thrown to the
// caller.
QCoro::Task<void> ClientsProvider::rejectShopInfoAdjustment(QString shopId)
{
    requireRight(RbacSession::isOwner());
    const QString key = shopKey(shopId);
    // An approval of the shop is being written.
    if (m_deciding.contains(key) || !findShop(shopId))
        co_return;
    try {
        applyShopRejection(shopId);
    } catch (...) {
        m_decisionErrors.insert(key, exceptionText(std::current_exception()));
        Q_EMIT changed();
        throw;
    }
    m_decisionErrors.remove(key);
}

void ClientsProvider::applyShopRejection(const QString& shopId)
{
    Json proposals = m_pendingShopAdj;
    proposals.erase(shopId.toStdString());
    savePendingShopAdjustments(proposals);
    m_pendingShopAdj = std::move(proposals);
    replaceShop(shopId, [](const Shop& shop) { return shop.copyWith(kNone); });
    Q_EMIT changed();
}

// ---- ledger corrections ----

bool ClientsProvider::isAdjustable(const ShopTransaction& transaction) const
{
    // Same calendar month, not the last 30 days: an entry of 31 March can no longer be corrected
    // on 1 April.
    const QDate today = clock().now().date();
    const QDate day = transaction.date.date();
    return day.year() == today.year() && day.month() == today.month();
}

std::vector<ShopTransaction> ClientsProvider::getAdjustableTransactions(const QString& shopId) const
{
    std::vector<ShopTransaction> adjustable;
    const std::vector<ShopTransaction>& entries = m_ledger->transactions();
    // The positions are indexes into m_ledger->transactions(), so they must have been built from
    // this same ledger.
    for (const std::uint32_t position : m_positions->ofShop(*m_ledger, shopId)) {
        const ShopTransaction& t = entries[position];
        if (!isAdjustable(t) || t.type == TransactionType::promotion)
            continue;
        // Written as a negation so that a NaN total is skipped along with negative ones.
        if (!(t.totalAmount >= 0))
            continue;
        // A return booked without amounts has a total of 0 and passes the test above; its negative
        // card counts show what it is.
        const bool returned = std::any_of(t.cardCounts.begin(), t.cardCounts.end(), [](const auto& e) { return e.second < 0; });
        if (!returned)
            adjustable.push_back(t);
    }
    return adjustable;
}

// Starts from the entry's total and adds the value of the changed counts; an absent proposal
// changes nothing. Card counts are priced by their key, kivCounts by the entry's average price,
// and the result stops at 0.
double ClientsProvider::calculateAdjustedTotal(const ShopTransaction& transaction,
                                               const std::optional<CardCounts>& proposedCardCounts,
                                               const std::optional<KivCounts>& proposedKivCounts)
{
    double total = transaction.totalAmount;
    if (proposedCardCounts)
        addCountChanges<CardCounts>(total, transaction.cardCounts, *proposedCardCounts,
                                    [](const CardCounts::Entry& e) { return double(e.first); });
    if (proposedKivCounts) {
        const KivCounts current = transaction.kivCounts.value_or(KivCounts{});
        // A total of 100 over 20 cards gives a unit of 5, so proposing 18 cards takes off 10 and
        // leaves 90. Without current cards the unit is 0 and added cards leave the total as it is.
        std::int64_t cards = 0;
        for (const auto& entry : current)
            cards += entry.second;
        // The entry's average price per card, taken once from the uncorrected entry.
        const double unit = cards < 1 ? 0.0 : transaction.totalAmount / double(cards);
        addCountChanges<KivCounts>(total, current, *proposedKivCounts, [unit](const KivCounts::Entry&) { return unit; });
    }
    return total < 0 ? 0.0 : total;
}

// Stores the proposal beside the entry's current figures, which stay in force until an approval.
// Refusals come back as text and success as nullopt; an error of the save itself is thrown.
QCoro::Task<std::optional<QString>> ClientsProvider::submitAdjustmentRequest(QString transactionId,
                                                                            std::optional<CardCounts> proposedCardCounts,
                                                                            double proposedAmountReceived,
                                                                            std::optional<KivCounts> proposedKivCounts,
                                                                            double proposedTotal)
{
    if (!RbacSession::canAct(SystemPermission::canRequestAdjustments))
        co_return kNoPermission;
    const std::optional<ShopTransaction> entry = findTransaction(transactionId);
    if (!entry)
        co_return kTransactionNotFound;
    // Tested before the sign, since NaN < 0 is false and would slip through.
    if (!std::isfinite(proposedAmountReceived) || !std::isfinite(proposedTotal))
        co_return kNotFinite;
    if (proposedAmountReceived < 0)
        co_return kNegativeReceived;
    if (!isAdjustable(*entry))
        co_return kNotCurrentMonth;
    co_await m_repository->saveTransaction(entry->copyWith({.adjustmentStatus = kPending,
                                                            .proposedAmountReceived = proposedAmountReceived,
                                                            .proposedCardCounts = std::move(proposedCardCounts),
                                                            .proposedKivCounts = std::move(proposedKivCounts),
                                                            .proposedTotalAmount = proposedTotal}));
    co_return std::nullopt;
}

QCoro::Task<void> ClientsProvider::approveAdjustment(QString transactionId)
{
    requireRight(RbacSession::isOwner());
    const std::optional<ShopTransaction> entry = findTransaction(transactionId);
    if (!entry || entry->adjustmentStatus != kPending)
        co_return;
    // The figures follow through the watched ledger.
    ShopTransaction decided = entry->copyWith({.adjustmentStatus = QStringLiteral("approved"),
                                               .amountReceived = entry->proposedAmountReceived,
                                               .cardCounts = entry->proposedCardCounts,
                                               .kivCounts = entry->proposedKivCounts,
                                               .totalAmount = entry->proposedTotalAmount});
    // The entry as the owner saw it goes along with the decision, so that the repository can tell
    // whether the stored one has changed since.
    co_await decide(transactionKey(transactionId), [this, shown = *entry, decided = std::move(decided)] {
        return writeTransactionDecision(shown, decided);
    });
}

QCoro::Task<void> ClientsProvider::rejectAdjustment(QString transactionId)
{
    requireRight(RbacSession::isOwner());
    const std::optional<ShopTransaction> entry = findTransaction(transactionId);
    if (!entry || entry->adjustmentStatus != kPending)
        co_return;
    // Only the status changes; the proposed figures are not copied over the current ones.
    ShopTransaction decided = entry->copyWith({.adjustmentStatus = QStringLiteral("rejected")});
    co_await decide(transactionKey(transactionId), [this, shown = *entry, decided = std::move(decided)] {
        return writeTransactionDecision(shown, decided);
    });
}

QCoro::Task<void> ClientsProvider::writeTransactionDecision(ShopTransaction shown, ShopTransaction decided)
{
    // Nothing written: the stored entry was decided or proposed anew; the ledger shows it.
    co_await m_repository->decideTransaction(std::move(shown), std::move(decided));
}

std::vector<ShopTransaction> ClientsProvider::pendingAdjustments() const
{
    std::vector<ShopTransaction> pending;
    const std::vector<ShopTransaction>& entries = m_ledger->transactions();
    pending.reserve(m_positions->pending().size());
    for (const std::uint32_t position : m_positions->pending())
        pending.push_back(entries[position]);
    return pending;
}

int ClientsProvider::pendingAdjustmentsCount() const { return int(m_positions->pending().size()); }

// ---- decisions under way ----

QCoro::Task<void> ClientsProvider::decide(QString key, std::function<QCoro::Task<void>()> write)
{
    // A second press while the first decision is written.
    if (m_deciding.contains(key))
        co_return;
    // Marked busy and cleared of the old error before changed() goes out, so listeners reading
    // either see the new state.
    m_deciding.insert(key);
    m_decisionErrors.remove(key);
    Q_EMIT changed();
    QPointer<ClientsProvider> self = this;
    // A write that notified itself (a shop's new details) needs no second notification.
    auto notified = std::make_shared<bool>(false);
    // Connected after the changed() above, so that one is not taken for the write's own.
    const QMetaObject::Connection heard = connect(this, &ClientsProvider::changed, this, [notified] { *notified = true; });
    std::exception_ptr failure;
    try {
        co_await write();
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the provider the clean-up is skipped, connection included, because Qt drops
    // connections together with their object.
    if (self) {
        disconnect(heard);
        m_deciding.remove(key);
        if (failure)
            m_decisionErrors.insert(key, exceptionText(failure));
        // A failure is announced even if the write had already notified, because its text was
        // recorded only just now.
        if (failure || !*notified)
            Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool ClientsProvider::canDecideAdjustments() { return RbacSession::isOwner(); }

bool ClientsProvider::isDecidingTransaction(const QString& transactionId) const
{
    return m_deciding.contains(transactionKey(transactionId));
}

bool ClientsProvider::isDecidingShop(const QString& shopId) const { return m_deciding.contains(shopKey(shopId)); }

// The text of the last failed decision, or an empty string; decide removes it when a new decision
// on the entry starts.
QString ClientsProvider::transactionDecisionError(const QString& transactionId) const
{
    return m_decisionErrors.value(transactionKey(transactionId));
}

QString ClientsProvider::shopDecisionError(const QString& shopId) const { return m_decisionErrors.value(shopKey(shopId)); }

}  // namespace kiv
