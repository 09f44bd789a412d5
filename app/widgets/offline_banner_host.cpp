/*
 * Stacks a status strip over a page and shows it while the machine is offline. Two sources end in
 * setOffline: the monitor's signal, connected first, and a single check that the constructor
 * starts and does not wait for. The page is usable at once, since the strip begins hidden and the
 * answer arrives later.
 */
#include "offline_banner_host.h"

#include "core/platform/connectivity_monitor.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kiv {

OfflineBannerHost::OfflineBannerHost(ConnectivityMonitor& monitor, QWidget* page, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("offline_banner_host"));
    // The strip appears and goes at once: the height animation is left out.
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("offline_strip"));
    m_strip->setProperty("role", QStringLiteral("offlineStrip"));
    m_strip->setAttribute(Qt::WA_StyledBackground);
    m_strip->setFixedHeight(kStripHeight);
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(m_strip);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("wifi_off"), AppColors::onAccent).pixmap(14, 14));
    auto* text = new QLabel(QStringLiteral("Offline \u2014 Local Mode"), m_strip);
    text->setObjectName(QStringLiteral("offline_text"));
    text->setProperty("role", QStringLiteral("offlineText"));
    QFont spaced;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    text->setFont(spaced);
    row->addStretch();
    row->addWidget(icon);
    row->addWidget(text);
    row->addStretch();
    // A hidden widget takes no room in the layout, so the page has the full height until the strip
    // shows.
    m_strip->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_strip);
    column->addWidget(page, 1);

    connect(&monitor, &ConnectivityMonitor::connectivityChanged, this, &OfflineBannerHost::setOffline);
    // The pointers are passed as parameters, not captured: a coroutine copies its parameters into
    // its frame, while captures would die with the temporary lambda at the first suspension.
    detach([](QPointer<OfflineBannerHost> self, QPointer<ConnectivityMonitor> monitor) -> QCoro::Task<void> {
        if (!monitor)
            co_return;
        bool offline = false;
        try {
            offline = co_await monitor->checkOffline();
        } catch (...) {
            co_return;  // the platform cannot tell: the strip stays hidden
        }
        // The host may have been destroyed during the wait; the QPointer is null then.
        if (self)
            self->setOffline(offline);
    }(this, &monitor));
}

void OfflineBannerHost::setOffline(bool offline)
{
    // Kept apart from the strip's visibility, which is also false while the host itself is hidden.
    m_offline = offline;
    m_strip->setVisible(offline);
}

}  // namespace kiv
