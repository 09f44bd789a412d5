#pragma once
// The expense breakdown card: its title, the donut of the categories above 0 with the total in
// its middle and the shares of 3 % or more outside it, and a legend line per category (label,
// share of the total, amount); "No expense data" when nothing is above 0. Its caller gives it
// everything; the donut's numbers are ExpenseDonutGeometry's.

#include "core/domain/finance/expense_type.h"
#include "core/locale/app_strings.h"
#include "core/utils/ordered_map.h"

#include <QFrame>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kiv {

class WrapLayout;

// The donut itself.
class ExpenseDonutPainter : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(double)>;
    explicit ExpenseDonutPainter(QWidget* parent = nullptr);

    // Repaints only when the entries or the total differ.
    void setEntries(std::vector<std::pair<ExpenseType, double>> entries, double total, Format formatAmount,
                    QString centreLabel);
    const std::vector<std::pair<ExpenseType, double>>& entries() const { return m_entries; }
    double total() const { return m_total; }
    int repaintsAsked() const { return m_repaints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::pair<ExpenseType, double>> m_entries;
    double m_total = 0;
    Format m_format;
    QString m_centreLabel;
    int m_repaints = 0;
};

class SharedExpensePieChart : public QFrame {
    Q_OBJECT
public:
    explicit SharedExpensePieChart(QWidget* parent = nullptr);

    // `fill`: the chart takes the height left in the card instead of a fixed one; `phone`: the
    // phone preview's smaller insets.
    void setData(const OrderedMap<ExpenseType, double>& distribution, double total, ExpenseDonutPainter::Format formatAmount,
                 const AppStrings& strings, bool fill = false, bool phone = false);

    ExpenseDonutPainter* donut() const { return m_donut; }
    // The legend's lines as shown ("Rent  40.0%  (2,000)"), in order.
    QStringList legendTexts() const;
    bool showsNoData() const;

private:
    QVBoxLayout* m_column = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_empty = nullptr;
    ExpenseDonutPainter* m_donut = nullptr;
    QWidget* m_legendHost = nullptr;
    WrapLayout* m_legend = nullptr;
    QWidget* m_gap = nullptr;
};

}  // namespace kiv
