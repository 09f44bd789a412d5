#pragma once
// A white card around a form: an optional title strip (none when the title is empty) over a
// divider, then the body with 20 px on every side.

#include <QFrame>

class QLabel;

namespace kiv {

class PremiumEnterpriseCard : public QFrame {
    Q_OBJECT
public:
    PremiumEnterpriseCard(const QString& title, QWidget* body, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // The strip and its divider; hidden without a title.
    QWidget* titleStrip() const { return m_strip; }
    QWidget* body() const { return m_body; }

private:
    QWidget* m_strip;
    QLabel* m_title;
    QFrame* m_divider;
    QWidget* m_body;
};

}  // namespace kiv
