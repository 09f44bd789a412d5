#pragma once
// The inventory table of the online vending page: one row per card template, keyed by the
// template id, with its online selling cost, its pool stock against the low-stock threshold and
// its online sales of today, this month, this year and in all. A row's values follow from the
// template, its package configuration, the stock counts and the sales breakdown alone
// (OnlineInventoryRow::of).

#include "core/data/local/tables/online_package_configs_table.h"
#include "core/domain/cards/card_template.h"
#include "core/models/keyed_rows_model.h"
#include "features/vending/utils/sales_calculator.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kiv {

struct OnlineSalesDigest;

struct OnlineInventoryRow {
    QString templateId;
    QString cardName;
    std::int64_t dataLimit = 0;
    QString dataUnit;
    std::int64_t activePeriod = 0;
    QString activePeriodUnit;
    std::uint32_t cardColor = 0;
    bool configured = false;  // has a package configuration
    double price = 0;         // its online price; else the template's sale price; else 0
    std::int64_t threshold = 0;
    std::int64_t stock = 0;
    bool lowStock = false;  // stock not above the threshold
    ProfileSalesBreakdown sales;

    bool operator==(const OnlineInventoryRow&) const = default;

    static OnlineInventoryRow of(const CardTemplate& cardTemplate, const OnlinePackageConfigRecord* config,
                                 const std::map<QString, std::int64_t>& stockCounts, const OnlineSalesDigest& sales);
};

class OnlineInventoryModel : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Column { TypeColumn, CostColumn, StockColumn, TodayColumn, MonthColumn, YearColumn, TotalColumn, ActionColumn, ColumnCount };
    enum Role {
        SecondLineRole = Qt::UserRole + 10,  // the detail under the main text
        LowStockRole,
        ConfiguredRole,
        CardColourRole,  // QColor of the template
        PriceRole,
        ThresholdRole,
    };

    explicit OnlineInventoryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRows(std::vector<OnlineInventoryRow> rows);
    void setLanguage(const QString& code);
    const std::vector<OnlineInventoryRow>& rows() const { return m_rows; }
    // The row of that template, or -1.
    int rowOf(const QString& templateId) const;

private:
    std::vector<OnlineInventoryRow> m_rows;
    QString m_language = QStringLiteral("en");
};

}  // namespace kiv
