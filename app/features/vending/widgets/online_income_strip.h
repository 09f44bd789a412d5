#pragma once
// The income strip of the online vending page: how much online-selling income the financial
// centre has recognised, today, this month, in all and per card; or one line when none.

#include "features/vending/utils/online_vending_rules.h"

#include <QWidget>

#include <array>

class QGridLayout;
class QLabel;

namespace kiv {

class AppStrings;

class OnlineIncomeStrip : public QWidget {
    Q_OBJECT
public:
    explicit OnlineIncomeStrip(QWidget* parent = nullptr);

    void setFigures(const OnlineIncomeFigures& figures, const AppStrings& s);
    // Two rows of two on a mobile width, one row of four otherwise.
    void setMobile(bool mobile);
    bool showsNone() const;
    // The amount shown under each label: TODAY, THIS MONTH, ACCUMULATIVE, AVG / CARD.
    QString amountText(int stat) const;
    QString captionText(int stat) const;

private:
    void arrange();

    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_none;
    QWidget* m_stats;
    QGridLayout* m_grid;
    std::array<QWidget*, 4> m_cells{};
    std::array<QLabel*, 4> m_labels{};
    std::array<QLabel*, 4> m_amounts{};
    std::array<QLabel*, 4> m_captions{};
    bool m_mobile = false;
};

}  // namespace kiv
