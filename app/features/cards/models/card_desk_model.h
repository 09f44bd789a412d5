#pragma once
// The cards one tab of the sales desk lists, as a table: card id (the user name), profile,
// batch, status and price, and on Available Stock a column for the Sell and Free buttons. The
// key role holds the card's id; the status column's text is its badge's; the sort role holds
// the raw value. New lists are applied as a diff by card id, never a reset.

#include "core/locale/app_strings.h"
#include "core/models/keyed_rows_model.h"
#include "core/domain/cards/voucher.h"

#include <QHash>

#include <optional>
#include <vector>

namespace kiv {

class CardDeskModel : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Column { cardIdColumn, profileColumn, batchColumn, statusColumn, priceColumn, actionsColumn };
    static constexpr int SortRole = Qt::UserRole + 1;
    // The status's stored name (available, sold …), which picks the badge's look.
    static constexpr int StatusRole = Qt::UserRole + 3;

    // `withActions`: the Available Stock tab, whose rows end in the Sell and Free buttons.
    explicit CardDeskModel(bool withActions, QObject* parent = nullptr);

    // The headers and badge texts follow the language.
    void setStrings(const AppStrings& strings);
    void setCards(std::vector<Voucher> cards);

    const std::vector<Voucher>& cards() const { return m_cards; }
    // The card of a key, or the row showing it (-1 if none).
    std::optional<Voucher> card(const QString& key) const;
    int rowOf(const QString& key) const;
    bool hasActions() const { return m_withActions; }

    // The text of a status in the desk's lists and badges; the badge of an available card is
    // its label in capitals.
    static QString statusLabel(VoucherStatus status, const AppStrings& strings);
    static QString badgeText(VoucherStatus status, const AppStrings& strings);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void reindex();

    bool m_withActions;
    AppStrings m_strings;
    std::vector<Voucher> m_cards;
    QHash<QString, int> m_rowOfKey;
};

}  // namespace kiv
