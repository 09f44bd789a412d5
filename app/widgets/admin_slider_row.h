#pragma once
// A labelled day-count slider of the admin screens: 0 to 120 in whole steps, the value in a box
// beside it ("OFF (Manual)" at 0, else "<n> <unit>"). onChanged follows every move; onChangeEnd
// comes once when a drag ends (and after a click or key step, which ends at once).

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace kiv {

class AdminSliderRow : public QWidget {
    Q_OBJECT
public:
    AdminSliderRow(const QString& label, const QString& unit, double value, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const;
    QString valueText() const;
    void setLabel(const QString& label);

    std::function<void(double)> onChanged;
    std::function<void(double)> onChangeEnd;

    QSlider* slider() const { return m_slider; }
    QLabel* valueBox() const { return m_valueBox; }

    static constexpr int kMaximum = 120;

protected:
    void changeEvent(QEvent* event) override;

private:
    void showValue();
    void followDirection();

    QString m_unit;
    QLabel* m_label;
    QSlider* m_slider;
    QLabel* m_valueBox;
};

}  // namespace kiv
