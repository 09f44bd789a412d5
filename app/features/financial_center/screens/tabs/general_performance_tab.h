#pragma once
// The analytics' first tab: the year's general performance matrix (a row per month, the totals
// and the averages per active month), the monthly trend chart of income, expenses, profit and
// dues, and the year's expense donut, placed by the width class. It reads the money holder's
// expenses and distribution each time the screen hands it a new ledger, and updates in place.

#include "core/domain/finance/annual_ledger_row.h"

#include <QWidget>

#include <memory>
#include <vector>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kiv {

class FinancialLineChart;
class FinancialProvider;
struct GeneralPerformanceMatrix;
class GeneralPerformanceMatrixView;
class LocaleProvider;
class SharedExpensePieChart;
class WrapLayout;

class GeneralPerformanceTab : public QWidget {
    Q_OBJECT
public:
    GeneralPerformanceTab(FinancialProvider& finances, LocaleProvider& locale, QWidget* parent = nullptr);

    // `matrix`: the ledger's matrix built elsewhere in `language`; none, or of another language:
    // built here.
    void setLedger(std::vector<AnnualLedgerRow> ledger, std::shared_ptr<const GeneralPerformanceMatrix> matrix = nullptr,
                   QString language = {});

    GeneralPerformanceMatrixView* matrixView() const { return m_grid; }
    // The phone's frozen month column, null elsewhere.
    GeneralPerformanceMatrixView* frozenColumn() const;
    FinancialLineChart* chart() const { return m_chart; }
    SharedExpensePieChart* donut() const { return m_donut; }
    // Whether the chart and the donut stand one above the other.
    bool isStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void relayout();
    void applyWidths();
    void placeFrozen();

    FinancialProvider& m_finances;
    LocaleProvider& m_locale;
    std::vector<AnnualLedgerRow> m_ledger;
    std::shared_ptr<const GeneralPerformanceMatrix> m_matrix;
    QString m_matrixLanguage;
    bool m_phone = false;
    bool m_landscape = false;
    bool m_mobile = false;
    bool m_formSet = false;

    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QWidget* m_matrixCard;
    QVBoxLayout* m_matrixColumn;
    QLabel* m_matrixTitle;
    QScrollArea* m_matrixScroll;
    GeneralPerformanceMatrixView* m_grid;
    GeneralPerformanceMatrixView* m_frozen;
    QWidget* m_lower;
    QBoxLayout* m_lowerLayout;
    QWidget* m_chartCard;
    QVBoxLayout* m_chartColumn;
    QLabel* m_chartTitle;
    FinancialLineChart* m_chart;
    QWidget* m_legendHost;
    WrapLayout* m_legend;
    SharedExpensePieChart* m_donut;
};

}  // namespace kiv
