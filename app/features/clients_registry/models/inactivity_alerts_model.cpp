/*
 * Flattens inactivity buckets into one list of headings and shop lines. tiersOf picks the
 * non-empty buckets, most severe first, and setTiers writes a heading and then the shops of each
 * tier into m_items, which data reads by row. Both kinds share one Item type, so the kind decides
 * which fields mean something. title and chipText word the counts separately from the rows.
 */
#include "inactivity_alerts_model.h"

#include "core/theme/app_colors.h"

namespace kiv {

std::vector<InactivityTier> InactivityAlertsModel::tiersOf(const InactivityBuckets& buckets, const AppStrings& strings)
{
    // The order fixes the severity: the position in this array is also the index into riskTiers.
    // Pointers avoid copying a bucket that turns out to be empty.
    const std::pair<const ShopRiskMetricsList*, QString> lists[] = {
        {&buckets.threeWeeksPlus, strings.inactive3WeeksPlus()},
        {&buckets.twoWeeks, strings.inactive2Weeks()},
        {&buckets.oneWeek, strings.inactive1Week()},
    };
    std::vector<InactivityTier> tiers;
    for (int severity = 0; severity < 3; ++severity) {
        const auto& [shops, label] = lists[severity];
        // A skipped bucket does not renumber the rest: without shops at three weeks or more, the
        // first tier still has severity 1 and its own colour.
        if (!shops->empty())
            tiers.push_back({severity, label, AppColors::riskTiers[std::size_t(severity)], *shops});
    }
    return tiers;
}

QString InactivityAlertsModel::title(std::size_t shops)
{
    // Only a count of 1 is singular, so 0 gives "0 Inactive Shops".
    return QString::number(shops) + QStringLiteral(" Inactive Shop") + (shops == 1 ? QString() : QStringLiteral("s"));
}

QString InactivityAlertsModel::chipText(const InactivityTier& tier)
{
    const std::size_t n = tier.shops.size();
    return QString::number(n) + QStringLiteral(" Shop") + (n == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" - ") + tier.label;
}

InactivityAlertsModel::InactivityAlertsModel(QObject* parent) : KeyedRowsModel(parent) {}

void InactivityAlertsModel::setTiers(const std::vector<InactivityTier>& tiers)
{
    std::vector<Item> items;
    for (const InactivityTier& tier : tiers) {
        // The key uses the severity and not the label, so it stays the same when the language
        // changes. The empty address and 0 days are fillers that data does not hand out for a
        // heading.
        items.push_back({heading, QStringLiteral("tier:") + QString::number(tier.severity), tier.label.toUpper(), {}, 0,
                         tier.color});
        for (const ShopRiskMetrics& m : tier.shops)
            items.push_back({shopLine, m.shop.id, m.shop.name,
                             m.shop.address.isEmpty() ? QStringLiteral("-") : m.shop.address, m.daysInactive,
                             tier.color});
    }
    // Rows are identified by key, so a shop's line is known by its id wherever it stands in the
    // list.
    applyRows(m_items, std::move(items), [](const Item& item, std::size_t) { return item.key; });
}

QStringList InactivityAlertsModel::keys() const
{
    QStringList keys;
    for (const Item& item : m_items)
        keys << item.key;
    return keys;
}

int InactivityAlertsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

int InactivityAlertsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant InactivityAlertsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const Item& item = m_items[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return item.text;
    case Qt::AccessibleTextRole:
        // A shop line is read out with its details, as in "Name, Address, 9d"; a heading has only
        // its text.
        return item.kind == heading ? item.text
                                    : item.text + QStringLiteral(", ") + item.address + QStringLiteral(", ") +
                                          QString::number(item.days) + QLatin1Char('d');
    case KeyRole:
        return item.key;
    case KindRole:
        return int(item.kind);
    case ColorRole:
        return item.color;
    case AddressRole:
        // Headings give an empty variant, so a delegate can tell "no address" from the "-" of a
        // shop without one.
        return item.kind == shopLine ? QVariant(item.address) : QVariant();
    case DaysRole:
        return item.kind == shopLine ? QVariant(QString::number(item.days) + QLatin1Char('d')) : QVariant();
    default:
        return {};
    }
}

}  // namespace kiv
