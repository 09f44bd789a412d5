#pragma once
// The LAN sync banner's place around every page: on a phone whose sync client is started, the
// link strip above the page (a click opens the link sheet); otherwise the page unchanged. The
// desktop program never starts the client, so its pages look exactly as without the host.

#include <QWidget>

namespace kiv {

class LanSyncClient;
class LanSyncStrip;
class RootWindowPresenter;

class LanSyncBannerHost : public QWidget {
    Q_OBJECT
public:
    // Without a client: the page alone.
    LanSyncBannerHost(QWidget* child, LanSyncClient* client = nullptr, const RootWindowPresenter* root = nullptr,
                      QWidget* parent = nullptr);

    LanSyncStrip* strip() const { return m_strip; }

private:
    void follow();

    LanSyncClient* m_client;
    const RootWindowPresenter* m_root;
    LanSyncStrip* m_strip = nullptr;
};

}  // namespace kiv
