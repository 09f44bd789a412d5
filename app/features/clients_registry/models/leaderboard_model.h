#pragma once
// The rows of the comparative leaderboard, one per shop in the given order, keyed by shop id (a
// new list is applied as a diff, never a reset). Each cell has its text, colour, weight and
// alignment; the ratio cell its badge tint. In the phone order the details column moves from
// last to second place.

#include "core/models/keyed_rows_model.h"
#include "features/clients_registry/models/report_table_roles.h"
#include "features/clients_registry/utils/shop_leaderboard.h"

#include <QStringList>

#include <vector>

namespace kiv {

class LeaderboardModel : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Column { shop, phone, sales, collections, due, ratio, details, columnCount_ };
    static constexpr int ShopIdRole = KeyRole;
    static constexpr int kHeadingHeight = 44;
    static constexpr int kRowHeight = 48;
    static constexpr int kPhoneHeadingHeight = 40;
    static constexpr int kPhoneRowHeight = 44;

    explicit LeaderboardModel(QObject* parent = nullptr);

    // Seven headings in the logical order; `details` is the button's word.
    void setTexts(QStringList headings, QString details);
    void setRows(std::vector<LeaderboardRow> rows);
    void setPhoneOrder(bool phone);
    bool phoneOrder() const { return m_phone; }

    // The logical column shown at a position (the phone order puts details second).
    Column columnAt(int position) const;
    // The relative widths in shown order; 0 marks the phone's fixed details column.
    std::vector<double> flexWidths() const;
    const std::vector<LeaderboardRow>& rows() const { return m_rows; }
    QStringList keys() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<LeaderboardRow> m_rows;
    QStringList m_headings;
    QString m_details;
    bool m_phone = false;
};

}  // namespace kiv
