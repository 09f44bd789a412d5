#pragma once
// A white section of a tab: a heading row (the icon on a square of its accent at 10 %, the
// title, an optional subtitle below it and an optional control at the end), a divider, then the
// body, on a white card with a soft shadow.

#include <QColor>
#include <QFrame>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kiv {

class SectionCard : public QFrame {
    Q_OBJECT
public:
    SectionCard(const QString& icon, QColor accent, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // An empty subtitle is not shown.
    void setSubtitle(const QString& subtitle);
    void setTrailing(QWidget* control);
    QString title() const;
    QString subtitle() const;
    QVBoxLayout* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QHBoxLayout* m_heading;
    QVBoxLayout* m_body;
};

}  // namespace kiv
