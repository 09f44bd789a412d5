#include "lan_sync_banner_host.h"

#include "widgets/fill_with.h"

namespace kiv {

LanSyncBannerHost::LanSyncBannerHost(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lan_sync_banner_host"));
    fillWith(this, child);
}

}  // namespace kiv
