#pragma once
// One figure of an inventory block: the value in the chip's colour (scaled down to fit its
// width) above its label in grey, one line cut with an ellipsis. Boxed, it fills its width with
// the colour at 7 % inside a border of the colour at 18 %.

#include <QColor>
#include <QWidget>

namespace kiv {

class StatChip : public QWidget {
    Q_OBJECT
public:
    StatChip(QString label, QString value, QColor colour, bool boxed, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setValue(const QString& value);
    void setBoxed(bool boxed);
    QString label() const { return m_label; }
    QString value() const { return m_value; }
    bool isBoxed() const { return m_boxed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_value;
    QColor m_colour;
    bool m_boxed;
};

}  // namespace kiv
