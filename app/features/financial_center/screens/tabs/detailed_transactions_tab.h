#pragma once
// The analytics' third tab: the year's income and expense rows one month at a time. A header with
// the title, a month stepper (never back before January; forward across December, never past
// today's month), the type bar (All, Income, Expense) and the export of the whole year; the
// month's summary strip; and the table, or "No transactions in <month>" with "Clear type filter"
// while a type is picked. It writes nothing; the screen hands it fresh rows, which the table takes
// by diff, keeping its place.

#include "core/domain/finance/analytics_row.h"
#include "features/financial_center/utils/detailed_transactions.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace kiv {

class DetailedTransactionsModel;
class ExportDropdownButton;
class LocaleProvider;
class TransactionSummaryStrip;

class DetailedTransactionsTab : public QWidget {
    Q_OBJECT
public:
    // `year`: the money holder's year; the tab opens on its current month.
    DetailedTransactionsTab(LocaleProvider& locale, int year, QWidget* parent = nullptr);

    // The year's rows with each one's local month (none: read from the dates). `prepared`, made
    // from these rows for the month and type shown when they were asked for, is taken as it
    // stands if the list still shows that month and type; otherwise the list filters anew.
    void setRows(std::shared_ptr<const std::vector<AnalyticsRow>> rows,
                 std::shared_ptr<const std::vector<int>> months = nullptr,
                 std::optional<PreparedMonth> prepared = std::nullopt);

    const MonthStepper& stepper() const { return m_stepper; }
    TransactionTypeFilter typeFilter() const { return m_type; }
    void setTypeFilter(TransactionTypeFilter type);
    void stepBack();
    void stepForward();

    QAbstractButton* previousButton() const;
    QAbstractButton* nextButton() const;
    QLabel* monthLabel() const { return m_monthLabel; }
    QPushButton* typeButton(TransactionTypeFilter type) const { return m_types[std::size_t(type)]; }
    ExportDropdownButton* exportButton() const { return m_export; }
    TransactionSummaryStrip* strip() const { return m_strip; }
    QTableView* table() const { return m_table; }
    DetailedTransactionsModel* model() const { return m_model; }
    bool showsEmptyState() const;
    QLabel* emptyText() const { return m_emptyText; }
    QPushButton* clearTypeButton() const { return m_clearType; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();
    void refilter(std::optional<PreparedMonth> prepared = std::nullopt);
    void relayout();
    void sizeColumns();
    QDate today() const;

    LocaleProvider& m_locale;
    int m_year;
    std::shared_ptr<const std::vector<AnalyticsRow>> m_rows = std::make_shared<const std::vector<AnalyticsRow>>();
    std::shared_ptr<const std::vector<int>> m_months = std::make_shared<const std::vector<int>>();
    MonthStepper m_stepper;
    TransactionTypeFilter m_type = TransactionTypeFilter::all;
    bool m_phone = false;
    bool m_landscape = false;
    bool m_mobile = false;
    bool m_formSet = false;

    QGridLayout* m_headerGrid;
    QLabel* m_title;
    QWidget* m_stepperBox;
    QToolButton* m_prev;
    QLabel* m_monthLabel;
    QToolButton* m_next;
    QWidget* m_typeBar;
    std::array<QPushButton*, 3> m_types{};
    ExportDropdownButton* m_export = nullptr;
    TransactionSummaryStrip* m_strip;
    QStackedWidget* m_body;
    QWidget* m_tableCard;
    QTableView* m_table;
    DetailedTransactionsModel* m_model;
    QWidget* m_empty;
    QLabel* m_emptyIcon;
    QLabel* m_emptyText;
    QPushButton* m_clearType;
};

}  // namespace kiv
