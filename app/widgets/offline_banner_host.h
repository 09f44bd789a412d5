#pragma once
// An amber strip above every page while the machine has no network connection of any kind. It
// asks the connectivity monitor once, then follows its events; when the platform cannot tell,
// the strip stays hidden.

#include <QWidget>

namespace kiv {

class ConnectivityMonitor;

class OfflineBannerHost : public QWidget {
    Q_OBJECT
public:
    OfflineBannerHost(ConnectivityMonitor& monitor, QWidget* page, QWidget* parent = nullptr);

    bool isOffline() const { return m_offline; }
    static constexpr int kStripHeight = 28;

private:
    void setOffline(bool offline);

    bool m_offline = false;
    QWidget* m_strip;
};

}  // namespace kiv
