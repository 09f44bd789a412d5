#pragma once
// A shop's ledger month by month, at the foot of its dashboard: a dark title band (the title,
// the month with its chevrons, and an orange export of every month), the month's rows in a table
// as tall as its rows (the dashboard around it scrolls), and a dark footer of the month's sales,
// collections, due and free-card cost. The shown month starts at the current one and survives
// new ledger entries.

#include "core/domain/shops/shop.h"
#include "features/clients_registry/utils/shop_ledger_view.h"

#include <QWidget>

#include <array>
#include <vector>

class QLabel;
class QTableView;
class QToolButton;

namespace kiv {

class ExportDropdownButton;
class LedgerTableModel;
class LocaleProvider;

class UnifiedTransactionLedger : public QWidget {
    Q_OBJECT
public:
    UnifiedTransactionLedger(LocaleProvider& locale, Shop shop, QWidget* parent = nullptr);

    // The shop's entries of every kind and month; the month's rows follow.
    void setTransactions(std::vector<ShopTransaction> transactions);
    void previousMonth();
    void nextMonth();

    // ---- what is shown, for tests ----
    LedgerMonth shownMonth() const { return m_month; }
    const LedgerMonthView& monthView() const { return m_view; }
    QString monthLabel() const;
    QString footerText(int i) const;  // sales total, collected, due, free cost
    QString emptyText() const;
    bool isEmptyMonth() const;
    LedgerTableModel& model() const { return *m_model; }
    QTableView* table() const { return m_table; }
    ExportDropdownButton* exportButton() const { return m_export; }
    QToolButton* previousButton() const { return m_prev; }
    QToolButton* nextButton() const { return m_next; }
    ExportRows exportRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTexts();
    void showMonth();
    void fitHeight();

    LocaleProvider& m_locale;
    Shop m_shop;
    std::vector<ShopTransaction> m_transactions;
    QHash<QString, double> m_balances;
    LedgerMonth m_month;
    LedgerMonthView m_view;

    QLabel* m_title;
    QToolButton* m_prev;
    QLabel* m_monthLabel;
    QToolButton* m_next;
    ExportDropdownButton* m_export;
    LedgerTableModel* m_model;
    QTableView* m_table;
    QLabel* m_empty;
    std::array<QLabel*, 4> m_footerLabels{};
    std::array<QLabel*, 4> m_footerValues{};
};

}  // namespace kiv
