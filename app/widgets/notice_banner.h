#pragma once
// A notice inside a form or dialog: an icon and a wrapped text on a light tint of its colour,
// the text in a darker shade of it.

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;

namespace kiv {

class NoticeBanner : public QFrame {
    Q_OBJECT
public:
    explicit NoticeBanner(QWidget* parent = nullptr);
    void setNotice(const QColor& colour, const QString& icon, const QString& text);
    QString text() const;
    QColor colour() const { return m_colour; }
    QString iconName() const { return m_iconName; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    QString m_iconName;
    QLabel* m_icon;
    QLabel* m_text;
};

}  // namespace kiv
