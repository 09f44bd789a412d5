/*
 * Turns card templates, their online configuration, stock counts and sales figures into the rows
 * of the inventory table. The row factory settles the fallbacks and the low-stock flag once, so
 * the model only formats stored values. A cell has two lines: the display role gives the main text
 * and the second-line role the detail under it. Texts are built on request in the current
 * language, so a language change needs no new rows, just a notice that the cells and headers have
 * changed.
 */
#include "online_inventory_model.h"

#include "core/locale/app_strings.h"
#include "features/vending/models/online_sales_digest.h"
#include "features/vending/utils/online_vending_rules.h"

#include <QColor>

namespace kiv {

namespace {
// Wraps the text in the Unicode characters left-to-right isolate and pop directional isolate, so
// the surrounding right-to-left text does not reorder it.
QString isolated(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }
}  // namespace

// The config may be null, which means the template has not been set up for online sale. Stock and
// sales are looked up by card name, while the row itself is keyed by template id.
OnlineInventoryRow OnlineInventoryRow::of(const CardTemplate& t, const OnlinePackageConfigRecord* config,
                                          const std::map<QString, std::int64_t>& stockCounts, const OnlineSalesDigest& sales)
{
    OnlineInventoryRow row;
    row.templateId = t.id;
    row.cardName = t.cardName;
    row.dataLimit = t.dataLimit;
    row.dataUnit = t.dataUnit;
    row.activePeriod = t.activePeriod;
    row.activePeriodUnit = t.activePeriodUnit;
    row.cardColor = t.cardColor;
    row.configured = config != nullptr;
    row.price = config ? config->onlinePrice : t.salePrice.value_or(0.0);
    row.threshold = config ? config->lowStockThreshold : OnlineVendingRules::kDefaultThreshold;
    const auto stock = stockCounts.find(t.cardName);
    // A card name without an entry counts as no stock.
    row.stock = stock == stockCounts.end() ? 0 : stock->second;
    // Reaching the threshold already counts as low: with a threshold of 5, a stock of 5 is low and
    // 6 is not.
    row.lowStock = row.stock <= row.threshold;
    row.sales = sales.breakdownOf(t.cardName);
    return row;
}

OnlineInventoryModel::OnlineInventoryModel(QObject* parent) : KeyedRowsModel(parent) {}

int OnlineInventoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int OnlineInventoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

void OnlineInventoryModel::setRows(std::vector<OnlineInventoryRow> rows)
{
    // The template id is the key by which rows are told apart, so it should be unique within the
    // list.
    applyRows(m_rows, std::move(rows), [](const OnlineInventoryRow& r, std::size_t) { return r.templateId; });
}

void OnlineInventoryModel::setLanguage(const QString& code)
{
    // Setting the same language again returns here and sends no change signals to the views.
    if (code == m_language)
        return;
    m_language = code;
    allRowsChanged();
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// A linear search that gives the first match; the result holds until the rows are next replaced.
int OnlineInventoryModel::rowOf(const QString& templateId) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].templateId == templateId)
            return int(i);
    return -1;
}

QVariant OnlineInventoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const AppStrings s(m_language);
    switch (section) {
    case TypeColumn: return s.ovColType();
    case CostColumn: return s.ovColCost();
    case StockColumn: return s.ovColStock();
    case TodayColumn: return s.ovStatToday();
    case MonthColumn: return s.ovStatMonth();
    case YearColumn: return s.ovColYear();
    case TotalColumn: return s.ovColTotal();
    case ActionColumn: return s.nopsWdColAction();
    default: return {};
    }
}

QVariant OnlineInventoryModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid, out-of-range and foreign indexes before the row number is used to access
    // m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const OnlineInventoryRow& r = m_rows[std::size_t(index.row())];
    const AppStrings s(m_language);
    // These roles depend on the row alone and give raw values whatever the column; the texts
    // further down depend on the column.
    switch (role) {
    case KeyRole: return r.templateId;
    case LowStockRole: return r.lowStock;
    case ConfiguredRole: return r.configured;
    // The stored number is read as 0xAARRGGBB, so its alpha is kept.
    case CardColourRole: return QColor::fromRgba(r.cardColor);
    case PriceRole: return r.price;
    case ThresholdRole: return qlonglong(r.threshold);
    default: break;
    }
    // Shared by the four sales columns: the number of cards is the main text and the amount of
    // money the second line.
    const auto counted = [&](std::int64_t count, double amount, bool second) -> QVariant {
        return second ? s.ovYer(amount) : s.ovCards(count);
    };
    if (role != Qt::DisplayRole && role != SecondLineRole)
        return {};
    const bool second = role == SecondLineRole;
    switch (index.column()) {
    case TypeColumn: {
        if (!second)
            return r.cardName;
        // The figures keep their own direction inside an Arabic line.
        const auto figure = [&](const QString& text) { return s.isArabic() ? isolated(text) : text; };
        // A limit of 5 with the unit GB and a period of 30 give "5 GB • 30 " followed by the
        // translated time unit. That unit stays outside the isolate because it belongs to the
        // language of the line.
        return figure(QString::number(r.dataLimit) + QLatin1Char(' ') + r.dataUnit) + QStringLiteral(" • ") +
               figure(QString::number(r.activePeriod)) + QLatin1Char(' ') + s.cbTimeUnit(r.activePeriodUnit);
    }
    case CostColumn:
        if (!second)
            return s.ovYer(r.price);
        // The second line is used just to mark a template without a configuration; the price above
        // it is then the template's sale price, or 0 if it has none.
        return r.configured ? QString() : s.ovNotActive();
    case StockColumn: return second ? QVariant() : QVariant(s.ovCards(r.stock));
    case TodayColumn: return counted(r.sales.todayCount, r.sales.todayAmount, second);
    case MonthColumn: return counted(r.sales.monthCount, r.sales.monthAmount, second);
    case YearColumn: return counted(r.sales.yearCount, r.sales.yearAmount, second);
    case TotalColumn: return counted(r.sales.totalCount, r.sales.totalAmount, second);
    case ActionColumn: return second ? QVariant() : QVariant(s.ovEditTip());
    default: return {};
    }
}

}  // namespace kiv
