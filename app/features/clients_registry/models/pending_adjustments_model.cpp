/*
 * Builds the list of waiting corrections as ready texts and serves them by role. setFrom reads the
 * holder, lets rowsOf turn shops and transactions into rows, adds the state of each decision and
 * passes the list to setRows. rowsOf depends on its arguments alone, so it can be used without a
 * holder. Values are wrapped in Unicode direction isolates as the texts are built, which keeps
 * Arabic and Latin parts from reordering each other.
 */
#include "pending_adjustments_model.h"

#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_transaction.h"
#include "core/utils/kiv_format.h"
#include "features/clients_registry/data/clients_provider.h"

#include <QHash>

#include <optional>

namespace kiv {

namespace {

// "from → to" reads left to right in both languages (an Arabic line would turn it round).
QString arrow(const QString& from, const QString& to)
{
    return QChar(0x2066) + from + QStringLiteral(" → ") + to + QChar(0x2069);
}

// A value inside a sentence keeps its own direction.
QString isolate(const QString& value) { return QChar(0x2068) + value + QChar(0x2069); }

// Walks the proposed counts, so a key found only among the recorded ones gives no line. A key that
// was not recorded counts as 0: a proposed 2 reads "0 → 2" with the tone up, and an unchanged
// count is skipped. The caller supplies the label through name, which lets card faces and text
// keys share this code.
template <typename Counts, typename Name>
void countChanges(std::vector<PendingAdjustmentChange>& changes, const Counts& recorded, const Counts& proposed, Name name)
{
    for (const auto& [key, next] : proposed) {
        const std::int64_t now = recorded.value(key).value_or(0);
        if (next == now)
            continue;
        changes.push_back({name(key) + QStringLiteral(": ") + arrow(QString::number(now), QString::number(next)),
                           next > now ? PendingAdjustmentChange::up : PendingAdjustmentChange::down});
    }
}

// A missing proposal shows "-", while a proposed zero is still formatted as an amount.
QString amounts(double recorded, const std::optional<double>& proposed)
{
    return arrow(KivFormat::wholeMoney(recorded), proposed ? KivFormat::wholeMoney(*proposed) : QStringLiteral("-"));
}

// Leaves sold and collected empty, as they belong to sale corrections. A shop without a proposal
// still gives a row, with no changes.
PendingAdjustmentRow shopRow(const Shop& shop, const AppStrings& s)
{
    PendingAdjustmentRow row;
    row.id = PendingAdjustmentsModel::kShopPrefix + shop.id;
    row.entryId = shop.id;
    row.shopDetails = true;
    row.subject = shop.name;
    const QVariantMap proposal = shop.proposedShopInfo.value_or(QVariantMap{});
    // Each entry is the key in the proposal map, then the label to show and the current value to
    // compare with.
    const std::pair<QString, std::pair<QString, QString>> fields[] = {
        {QStringLiteral("name"), {s.shopName(), shop.name}},
        {QStringLiteral("ownerName"), {s.ownerName(), shop.ownerName}},
        {QStringLiteral("ownerPhone"), {s.ownerPhone(), shop.ownerPhone}},
        {QStringLiteral("location"), {s.zoneNofM(), shop.location}},
        {QStringLiteral("address"), {s.address(), shop.address}},
    };
    for (const auto& [key, labelled] : fields) {
        const QVariant proposed = proposal.value(key);
        // An absent key gives a null value and means the field is not being changed; a value equal
        // to the current one is no change either.
        if (proposed.isNull() || proposed.toString() == labelled.second)
            continue;
        // Both values are isolated inside the arrow, so an Arabic name on one side cannot pull the
        // arrow or the other value out of order.
        row.changes.push_back({labelled.first + QStringLiteral(": ") + arrow(isolate(labelled.second), isolate(proposed.toString())),
                               PendingAdjustmentChange::plain});
    }
    return row;
}

PendingAdjustmentRow transactionRow(const ShopTransaction& t, const QString& shopName, const AppStrings& s)
{
    PendingAdjustmentRow row;
    row.id = PendingAdjustmentsModel::kTransactionPrefix + t.id;
    row.entryId = t.id;
    // An id starting "a1b2c3" gives "TX-a1b2"; an id shorter than four characters is used whole.
    row.subject = isolate(shopName) + QStringLiteral(" — TX-") + t.id.left(4);
    if (t.proposedCardCounts)
        countChanges(row.changes, t.cardCounts, *t.proposedCardCounts,
                     [&](std::int64_t face) { return s.s(QStringLiteral("Card "), QStringLiteral("بطاقة ")) + QString::number(face); });
    // Without recorded counts the comparison starts from an empty set, so each proposed count is
    // shown as rising from 0.
    if (t.proposedKivCounts)
        countChanges(row.changes, t.kivCounts.value_or(KivCounts{}), *t.proposedKivCounts,
                     [](const QString& type) { return isolate(type); });
    // Filled even when the proposal leaves the amount out, so a recorded 2,000 then reads "2,000 →
    // -".
    row.sold = amounts(t.totalAmount, t.proposedTotalAmount);
    row.collected = amounts(t.amountReceived, t.proposedAmountReceived);
    return row;
}

}  // namespace

std::vector<PendingAdjustmentRow> PendingAdjustmentsModel::rowsOf(const std::vector<Shop>& pendingShops,
                                                                  const std::vector<ShopTransaction>& pendingTransactions,
                                                                  const std::vector<Shop>& shops, const AppStrings& strings)
{
    std::vector<PendingAdjustmentRow> rows;
    rows.reserve(pendingShops.size() + pendingTransactions.size());
    for (const Shop& shop : pendingShops)
        rows.push_back(shopRow(shop, strings));
    // Without transactions no shop name has to be looked up, so the index over all shops is not
    // built.
    if (pendingTransactions.empty())
        return rows;
    QHash<QString, QString> names;
    for (const Shop& shop : shops)
        names.insert(shop.id, shop.name);
    const QString unknown = QStringLiteral("Unknown");
    for (const ShopTransaction& t : pendingTransactions)
        rows.push_back(transactionRow(t, names.value(t.shopId, unknown), strings));
    return rows;
}

// Takes a snapshot, so it has to be called again when the holder's lists, a decision's state or
// the language change. The holder's shops() is dereferenced and must not be null.
void PendingAdjustmentsModel::setFrom(const ClientsProvider& holder, const AppStrings& strings)
{
    std::vector<PendingAdjustmentRow> rows =
        rowsOf(holder.pendingShopAdjustments(), holder.pendingAdjustments(), *holder.shops(), strings);
    for (PendingAdjustmentRow& row : rows) {
        // The holder is asked with the bare entry id; the prefixed id is for the model's key,
        // where it keeps a shop and a transaction with the same id apart.
        row.deciding = row.shopDetails ? holder.isDecidingShop(row.entryId) : holder.isDecidingTransaction(row.entryId);
        row.error = row.shopDetails ? holder.shopDecisionError(row.entryId) : holder.transactionDecisionError(row.entryId);
    }
    setRows(std::move(rows));
}

QVariant PendingAdjustmentsModel::data(const QModelIndex& index, int role) const
{
    const PendingAdjustmentRow* row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row->subject;
    case KeyRole:
        return row->id;
    case EntryIdRole:
        return row->entryId;
    case ShopDetailsRole:
        return row->shopDetails;
    case ChangesRole: {
        QStringList texts;
        for (const PendingAdjustmentChange& change : row->changes)
            texts.append(change.text);
        return texts;
    }
    // Runs parallel to the texts of ChangesRole: the tone at an index belongs to the change at
    // that index, so both loops must keep the same order.
    case ChangeTonesRole: {
        QVariantList tones;
        for (const PendingAdjustmentChange& change : row->changes)
            tones.append(int(change.tone));
        return tones;
    }
    case SoldRole:
        return row->sold;
    case CollectedRole:
        return row->collected;
    case DecidingRole:
        return row->deciding;
    case ErrorRole:
        return row->error;
    default:
        return {};
    }
}

}  // namespace kiv
