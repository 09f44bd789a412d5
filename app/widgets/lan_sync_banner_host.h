#pragma once
// The LAN sync banner's place around every page. On the PC it shows the page unchanged.

#include <QWidget>

namespace kiv {

class LanSyncBannerHost : public QWidget {
    Q_OBJECT
public:
    explicit LanSyncBannerHost(QWidget* child, QWidget* parent = nullptr);
};

}  // namespace kiv
