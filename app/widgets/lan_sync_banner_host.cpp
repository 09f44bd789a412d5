/*
 * Stacks an optional link strip above a page and shows it only while the sync client is started.
 * The client's changed signal drives follow, and activating the strip opens the link sheet.
 */
#include "lan_sync_banner_host.h"

#include "core/lan_sync/lan_sync_client.h"
#include "core/utils/detach.h"
#include "lan_sync_config_sheet.h"
#include "lan_sync_strip.h"

#include <QVBoxLayout>

namespace kiv {

LanSyncBannerHost::LanSyncBannerHost(QWidget* child, LanSyncClient* client, const RootWindowPresenter* root, QWidget* parent)
    : QWidget(parent), m_client(client), m_root(root)
{
    setObjectName(QStringLiteral("lan_sync_banner_host"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_client) {
        m_strip = new LanSyncStrip(*m_client);
        m_strip->setVisible(false);
        column->addWidget(m_strip);
        connect(m_strip, &LanSyncStrip::activated, this,
                [this] { detach(showLanSyncConfigSheet(*m_client, m_root, this)); });
        connect(m_client, &LanSyncClient::changed, this, &LanSyncBannerHost::follow);
    }
    if (child)
        column->addWidget(child, 1);
    // The client may have started already, so its state is read once without waiting for a signal.
    follow();
}

void LanSyncBannerHost::follow()
{
    // The strip exists only when a client was given, so this test also guards m_client.
    if (m_strip)
        m_strip->setVisible(m_client->isStarted());
}

}  // namespace kiv
