#pragma once
// One summary card of the risk dashboard: an icon in a square tinted with the card's colour,
// a number large and bold in that colour, and its label under it.

#include <QColor>
#include <QFrame>

namespace kiv {

class ElidedLabel;

class RiskSummaryCard : public QFrame {
public:
    RiskSummaryCard(const QString& icon, QColor color, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setNumber(std::size_t number);
    QString label() const;
    QString numberText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedLabel* m_number;
    ElidedLabel* m_label;
};

}  // namespace kiv
