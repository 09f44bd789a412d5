#pragma once
// A titled section of the dark admin surface: header (icon and title in the accent colour), a
// divider, then the children in a column.

#include <QColor>
#include <QFrame>

class QVBoxLayout;

namespace kiv {

class AdminSectionCard : public QFrame {
    Q_OBJECT
public:
    AdminSectionCard(const QString& title, const QString& icon, const QColor& accent, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void addChild(QWidget* child);
    QVBoxLayout* body() const { return m_body; }

private:
    class QLabel* m_title;
    QVBoxLayout* m_body;
};

}  // namespace kiv
