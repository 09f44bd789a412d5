/*
 * Paints the router's state as a coloured dot and fades between the two colours when the state
 * changes. The link's changed signal leads to refresh(), which stores the new state and starts the
 * fade; each step of the fade repaints, and paintEvent() works out the colour from the stored
 * state and the progress.
 */
#include "router_status_dot.h"

#include "core/theme/app_colors.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/color_mix.h"
#include "providers/home_router_link.h"

#include <QPainter>

namespace kiv {

namespace {
constexpr QColor kGreen = AppColors::successBright;
constexpr QColor kRed = AppColors::dangerBright;
}  // namespace

RouterStatusDot::RouterStatusDot(HomeRouterLink& router, LocaleProvider& locale, QWidget* parent)
    : QAbstractButton(parent), m_router(router), m_locale(locale)
{
    setObjectName(QStringLiteral("router_status_dot"));
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    m_fade.setDuration(300);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&router, &HomeRouterLink::changed, this, &RouterStatusDot::refresh);
    connect(&locale, &LocaleProvider::changed, this, &RouterStatusDot::refresh);
    // Set before refresh(), which then finds no difference and starts no fade for the initial
    // state.
    m_connected = router.isRouterConnected();
    refresh();
}

QColor RouterStatusDot::dotColor() const { return m_connected ? kGreen : kRed; }

void RouterStatusDot::refresh()
{
    const bool connected = m_router.isRouterConnected();
    if (connected != m_connected) {
        m_connected = connected;
        // A hidden dot takes the new colour without a fade.
        if (isVisible())
            m_fade.start();
    }
    const AppStrings s = AppStrings::of(m_locale);
    const QString text = m_connected ? s.routerConnected() : s.aprRouterNotConnected();
    setToolTip(text);
    setAccessibleName(text);
    update();
}

void RouterStatusDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toDouble() : 1.0;
    // The old colour is always the opposite one, so it needs no field. A quarter into the fade to
    // connected, t is 0.25 and the dot is still mostly red.
    const QColor color = blend(m_connected ? kRed : kGreen, dotColor(), t);
    const QPointF centre = QRectF(rect()).center();
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color, 0.12));
        p.drawEllipse(centre, 17, 17);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, 0.25));
    p.drawEllipse(centre, 10, 10);
    p.setBrush(color);
    p.drawEllipse(centre, 7, 7);
}

}  // namespace kiv
