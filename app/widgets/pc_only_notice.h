#pragma once
// A dark notice with an amber frame: a feature that runs only in the PC program, said where the
// feature would stand in a device preview.

#include <QFrame>

class QLabel;

namespace kiv {

class PcOnlyNotice : public QFrame {
    Q_OBJECT
public:
    PcOnlyNotice(const QString& title, const QString& body, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& body);
    QString title() const;
    QString body() const;

private:
    QLabel* m_title;
    QLabel* m_body;
};

}  // namespace kiv
