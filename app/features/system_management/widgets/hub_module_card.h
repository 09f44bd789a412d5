#pragma once
// One module card of the system management hub: the module's symbol in a small tinted square,
// an optional amber badge at the top end, the title in bold on at most two lines and the
// subtitle on one, both cut with an ellipsis. The whole card is one button (click, Enter, Space).

#include <QAbstractButton>

namespace kiv {

class HubModuleCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit HubModuleCard(QWidget* parent = nullptr);

    void setContent(const QString& icon, const QString& title, const QString& subtitle, const QString& badge);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString badge() const { return m_badge; }

    QSize sizeHint() const override { return {240, 128}; }
    QSize minimumSizeHint() const override { return {120, 96}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_icon;
    QString m_title;
    QString m_subtitle;
    QString m_badge;
};

}  // namespace kiv
