#pragma once
// One label and value line of a details dialog: the label in a 70 px column, the value beside
// it wrapping onto further lines, both from the top. The value starts at the leading side, also
// when its own text runs the other way (a card id in an Arabic dialog).

#include <QWidget>

class QLabel;

namespace kiv {

class InfoRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 70;

    InfoRow(QString label, QString value, QWidget* parent = nullptr);

    QLabel* labelWidget() const { return m_label; }
    QLabel* valueWidget() const { return m_value; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void alignValue();

    QLabel* m_label;
    QLabel* m_value;
};

}  // namespace kiv
