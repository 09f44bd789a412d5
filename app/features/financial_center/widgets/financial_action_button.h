#pragma once
// The large gradient button of a primary action: icon and label in white, centred, extra bold;
// a shadow in the gradient's last colour and hover and press feedback. Without an action it is
// grey, shadowless and disabled.

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <vector>

namespace kiv {

class FinancialActionButton : public QAbstractButton {
    Q_OBJECT
public:
    FinancialActionButton(QString icon, std::vector<QColor> gradient, QWidget* parent = nullptr);

    // None: disabled and grey.
    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(m_action); }
    void setSizes(int height, int iconSize, int fontSize);
    int iconPixels() const { return m_iconSize; }
    int fontPixels() const { return m_fontSize; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon;
    std::vector<QColor> m_gradient;
    std::function<void()> m_action;
    int m_height = 68;
    int m_iconSize = 30;
    int m_fontSize = 20;
    bool m_hovered = false;
};

}  // namespace kiv
