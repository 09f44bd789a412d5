#pragma once
// One figure tile of a summary bar: the icon in a tinted box beside a small label above the
// value, all in the tile's colour. Tiles share their row equally and stand 12 px apart: each
// keeps 12 px free on its right unless it ends its row (also right to left, where the row
// starts on the right).

#include <QColor>
#include <QWidget>

class QLabel;

namespace kiv {

class SummaryChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 12;

    SummaryChip(QString label, QString value, QString icon, QColor colour, bool last, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setValue(const QString& value);
    QString label() const;
    QString value() const;
    bool isLast() const { return m_last; }

    // Where the tile is drawn: the widget less the gap on its right.
    QRect tileRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    bool m_last;
    QLabel* m_label;
    QLabel* m_value;
};

}  // namespace kiv
