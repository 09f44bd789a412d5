#pragma once
// The inactivity alerts of the risk dashboard: the non-empty tiers, most severe first (3+ weeks,
// 2 weeks, 1 week), the panel's title and chips, and, for the open panel, one list of each
// tier's heading followed by its shops' lines. A new list is applied as a diff by key (the
// heading's tier, the line's shop id), never a reset.

#include "core/locale/app_strings.h"
#include "core/models/keyed_rows_model.h"
#include "features/clients_registry/utils/risk_classification_engine.h"

#include <QColor>
#include <QStringList>

#include <vector>

namespace kiv {

struct InactivityTier {
    int severity = 0;  // 0 three weeks and more, 1 two weeks, 2 one week
    QString label;
    QColor color;
    ShopRiskMetricsList shops;
};

class InactivityAlertsModel : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Kind { heading, shopLine };
    static constexpr int KindRole = Qt::UserRole + 3;
    static constexpr int ColorRole = Qt::UserRole + 4;
    static constexpr int AddressRole = Qt::UserRole + 5;  // "-" for an empty address
    static constexpr int DaysRole = Qt::UserRole + 6;     // "15d"

    // The tiers that hold shops, most severe first, labelled in that language.
    static std::vector<InactivityTier> tiersOf(const InactivityBuckets& buckets, const AppStrings& strings);
    // "1 Inactive Shop", "3 Inactive Shops" (the same in every language).
    static QString title(std::size_t shops);
    // "2 Shops - 2 Weeks Inactive".
    static QString chipText(const InactivityTier& tier);

    explicit InactivityAlertsModel(QObject* parent = nullptr);

    void setTiers(const std::vector<InactivityTier>& tiers);
    QStringList keys() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Item {
        Kind kind = heading;
        QString key;
        QString text;  // the tier's label in upper case, or the shop's name
        QString address;
        int days = 0;
        QColor color;

        bool operator==(const Item&) const = default;
    };

    std::vector<Item> m_items;
};

}  // namespace kiv
