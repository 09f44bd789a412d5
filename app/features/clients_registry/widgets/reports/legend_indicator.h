#pragma once
// A legend entry: a dot of 10 × 10 in its colour, 4 of space and its label (11 pt, medium,
// muted), as wide as its content.

#include <QColor>
#include <QWidget>

namespace kiv {

class LegendIndicator : public QWidget {
    Q_OBJECT
public:
    LegendIndicator(QString label, QColor color, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    void setLabel(QString label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QColor m_color;
};

}  // namespace kiv
