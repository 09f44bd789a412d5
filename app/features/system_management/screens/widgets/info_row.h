#pragma once
// One label and value line of a details dialog: the label in a 70 px column, the value beside
// it wrapping onto further lines, both from the top.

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

private:
    QLabel* m_label;
    QLabel* m_value;
};

}  // namespace kiv
