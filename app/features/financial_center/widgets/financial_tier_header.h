#pragma once
// The heading of a group of KPI tiles: a pill in the finance green gradient holding the title in
// white and bold on one line, at the start side.

#include <QWidget>

namespace kiv {

class FinancialTierHeader : public QWidget {
    Q_OBJECT
public:
    explicit FinancialTierHeader(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setScale(double scale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;
    QString m_title;
    double m_scale = 1.0;
};

}  // namespace kiv
