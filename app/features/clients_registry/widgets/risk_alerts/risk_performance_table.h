#pragma once
// The shop performance table at the bottom of the risk dashboard: six filters (month, zone,
// rate bracket, card type, collection order, sales order) over one row per shop. The filters
// are kept across the dashboard's refreshes for the life of the table; a zone or card type no
// longer offered falls back to all. The table shows all its rows at their fixed height (the
// dashboard scrolls), and scrolls sideways only when the panel is narrower than its columns.

#include "features/clients_registry/utils/risk_table_selection.h"

#include <QFrame>

#include <memory>
#include <optional>

class QComboBox;
class QTableView;

namespace kiv {

class LocaleProvider;
class RiskTableModel;
class WrapLayout;

class RiskPerformanceTable : public QFrame {
    Q_OBJECT
public:
    explicit RiskPerformanceTable(LocaleProvider& locale, QWidget* parent = nullptr);
    ~RiskPerformanceTable() override;

    // The filter boxes, made apart from the table so that a page can make them in a turn of their
    // own (six boxes, each made with its list, are the table's costliest part). Until then the
    // table shows every row in the first order. Once only.
    void makeFilters();

    // Rows made off the UI thread for a selection: shown when the table's selection is still
    // that one once the new offers are applied, else made again here.
    struct MadeRows {
        RiskTableSelection selection;
        std::vector<ShopRiskRow> rows;
    };
    // The dashboard's figures of one refresh. The zone and card-type entries are rebuilt only
    // when their lists differ from the ones offered.
    void setData(std::shared_ptr<const ShopLedgerIndex> index, std::shared_ptr<const ShopRiskMetricsList> metrics,
                 int year, const QStringList& zones, const std::vector<std::int64_t>& cardTypes,
                 std::optional<MadeRows> made = std::nullopt);

    const RiskTableSelection& selection() const { return m_selection; }
    RiskTableModel& model() const { return *m_model; }
    QTableView* view() const { return m_view; }
    // How many times the zone and card-type entries were rebuilt.
    int offerRebuilds() const { return m_offerRebuilds; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* addFilter(const char* key, const QString& icon);
    void applyTexts();
    // Fills every filter's entries (texts of the current language) and selects the kept choices.
    void fillFilters();
    void onPicked();
    void rebuildRows();
    void fitColumns();
    void fitHeight();

    LocaleProvider& m_locale;
    RiskTableSelection m_selection;
    std::shared_ptr<const ShopLedgerIndex> m_index;
    std::shared_ptr<const ShopRiskMetricsList> m_metrics;
    int m_year = 0;
    QStringList m_zones;
    std::vector<std::int64_t> m_cardTypes;
    int m_offerRebuilds = 0;
    int m_fittedWidth = -1;  // the viewport width the columns were last fitted to
    bool m_filling = false;

    WrapLayout* m_filterFlow;
    QComboBox* m_month = nullptr;
    QComboBox* m_zone = nullptr;
    QComboBox* m_rate = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_order = nullptr;
    QComboBox* m_sales = nullptr;
    QTableView* m_view;
    RiskTableModel* m_model;
};

}  // namespace kiv
