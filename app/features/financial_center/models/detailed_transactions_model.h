#pragma once
// The detailed transactions table: the shown month's income and expense rows, keyed by row id,
// in six columns (date, time, type, category, description or source, amount). Refreshed by
// diff, never reset, so the table keeps its scroll position when an income arrives.

#include "core/domain/finance/analytics_row.h"
#include "core/locale/app_strings.h"
#include "core/models/keyed_rows_model.h"

#include <vector>

namespace kiv {

class DetailedTransactionsModel : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Column { date, time, type, category, description, amount, columnCount_ };
    // IncomeRole: whether the row is an income (the type badge and the amount's colour).
    enum Role { IncomeRole = Qt::UserRole + 10, AmountRole };

    explicit DetailedTransactionsModel(QObject* parent = nullptr);

    void setRows(std::vector<AnalyticsRow> rows);
    void setStrings(const AppStrings& strings);
    const std::vector<AnalyticsRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<AnalyticsRow> m_rows;
    AppStrings m_strings{QStringLiteral("en")};
};

}  // namespace kiv
