#pragma once
// The router's state in the phone header: a 14 px dot, green when the router is connected
// (directly or through the PC's relayed figures), red otherwise, in a 34 px target. A tap runs
// the page's action.

#include <QAbstractButton>
#include <QVariantAnimation>

namespace kiv {

class HomeRouterLink;
class LocaleProvider;

class RouterStatusDot : public QAbstractButton {
    Q_OBJECT
public:
    RouterStatusDot(HomeRouterLink& router, LocaleProvider& locale, QWidget* parent = nullptr);

    bool showsConnected() const { return m_connected; }
    QColor dotColor() const;
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    HomeRouterLink& m_router;
    LocaleProvider& m_locale;
    bool m_connected = false;
    QVariantAnimation m_fade;
};

}  // namespace kiv
