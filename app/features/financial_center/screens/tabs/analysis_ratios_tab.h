#pragma once
// The analytics' second tab: "Daily Averages & Ratios", the year's income, expenses and dues per
// calendar day and as shares of the income by month, quarter and year, and the "Growth &
// Performance Trend" chart with the trailing three-month mean of the income drawn first and
// dashed. It reads only the ledger and year it is given, and updates in place.

#include "core/domain/finance/annual_ledger_row.h"

#include <QWidget>

#include <vector>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kiv {

class FinancialLineChart;
class LocaleProvider;
class RatiosMatrixView;
class WrapLayout;

class AnalysisRatiosTab : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisRatiosTab(LocaleProvider& locale, QWidget* parent = nullptr);

    void setLedger(std::vector<AnnualLedgerRow> ledger, int year);

    RatiosMatrixView* matrixView() const { return m_matrix; }
    QScrollArea* matrixScroll() const { return m_matrixScroll; }
    FinancialLineChart* chart() const { return m_chart; }
    QWidget* chartCard() const { return m_chartCard; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void relayout();
    void fitMatrix();

    LocaleProvider& m_locale;
    std::vector<AnnualLedgerRow> m_ledger;
    int m_year = 0;
    bool m_phone = false;
    bool m_landscape = false;
    bool m_mobile = false;
    bool m_formSet = false;

    QVBoxLayout* m_column;
    QLabel* m_title;
    QWidget* m_matrixCard;
    QScrollArea* m_matrixScroll;
    RatiosMatrixView* m_matrix;
    QWidget* m_chartCard;
    QVBoxLayout* m_chartColumn;
    QBoxLayout* m_chartHead;
    QLabel* m_chartTitle;
    QWidget* m_legendHost;
    WrapLayout* m_legend;
    FinancialLineChart* m_chart;
};

}  // namespace kiv
