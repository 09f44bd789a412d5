#pragma once
// The detailed list's dark summary band: the shown month's total income (green), total expenses
// (red) and net (green from 0, else red), each its label small above the figure, and the count of
// records. One row of three equal cells on a narrow phone, a wrapping row on other narrow windows,
// the count pushed to the end elsewhere.

#include "features/financial_center/utils/detailed_transactions.h"

#include <QWidget>

#include <array>

class QLabel;

namespace kiv {

class WrapLayout;

class TransactionSummaryStrip : public QWidget {
    Q_OBJECT
public:
    explicit TransactionSummaryStrip(QWidget* parent = nullptr);

    void setStrip(const TransactionStrip& strip, const AppStrings& strings);
    // The three figures as shown, and the count's text.
    QString incomeText() const;
    QString expensesText() const;
    QString netText() const;
    QColor netColor() const;
    QString countText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Chip {
        QWidget* box = nullptr;
        QLabel* label = nullptr;
        QLabel* value = nullptr;
    };
    Chip chip(const char* name);

    std::array<Chip, 3> m_chips;
    QLabel* m_count;
    WrapLayout* m_layout;
};

}  // namespace kiv
