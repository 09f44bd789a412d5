#pragma once
// The corrections waiting for the owner, as one list: every shop-details proposal first, then
// every sale correction, in the holder's orders. A row's key is "shop:<shop id>" or
// "tx:<transaction id>"; its roles hold the texts it shows (heading aside), the changes with
// their tone, whether its decision is being written and the error of one that failed. New lists
// are applied as a diff by key, never a reset.

#include "core/locale/app_strings.h"
#include "core/models/keyed_rows_model.h"

#include <QStringList>
#include <QVariantList>

#include <vector>

namespace kiv {

class ClientsProvider;
struct Shop;
struct ShopTransaction;

// One changed value of an entry: "Card 500: 4 → 3", green when it rises, red when it falls.
struct PendingAdjustmentChange {
    enum Tone { plain = 0, up = 1, down = -1 };
    QString text;
    Tone tone = plain;

    bool operator==(const PendingAdjustmentChange&) const = default;
};

struct PendingAdjustmentRow {
    QString id;  // the key
    QString entryId;  // the shop's or the transaction's id
    bool shopDetails = false;
    // "<shop> — TX-<first four of the id>", or the shop's current name.
    QString subject;
    std::vector<PendingAdjustmentChange> changes;
    // "2,000 → 1,500": recorded → proposed ("-" when none), whole amounts; sales only.
    QString sold;
    QString collected;
    bool deciding = false;
    QString error;

    bool operator==(const PendingAdjustmentRow&) const = default;
};

class PendingAdjustmentsModel : public KeyedListModel<PendingAdjustmentRow> {
    Q_OBJECT
public:
    enum Role {
        EntryIdRole = Qt::UserRole + 10,
        ShopDetailsRole,
        // The subject is the display role.
        ChangesRole,  // QStringList
        ChangeTonesRole,  // QVariantList of PendingAdjustmentChange::Tone as int
        SoldRole,
        CollectedRole,
        DecidingRole,
        ErrorRole,
    };

    static inline const QString kShopPrefix = QStringLiteral("shop:");
    static inline const QString kTransactionPrefix = QStringLiteral("tx:");

    using KeyedListModel::KeyedListModel;

    // What the holder has waiting now, with its texts in `strings`' language.
    void setFrom(const ClientsProvider& holder, const AppStrings& strings);

    // The rows of these waiting entries; a transaction's shop is named from `shops`
    // ("Unknown" when it is not there).
    static std::vector<PendingAdjustmentRow> rowsOf(const std::vector<Shop>& pendingShops,
                                                    const std::vector<ShopTransaction>& pendingTransactions,
                                                    const std::vector<Shop>& shops, const AppStrings& strings);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

}  // namespace kiv
