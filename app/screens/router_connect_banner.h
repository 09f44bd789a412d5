#pragma once
// The home page's router banner (PC layout, for users who may see the router): connected, a
// saved configuration to connect with, or none configured; and the one button of each look for
// users who may manage the router (Disconnect, Connect, Configure). The saved configuration is
// read from the credential vault once per banner; the home page makes a new banner whenever the
// owner status changes.

#include "core/services/mikrotik_config.h"
#include "providers/app_services.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;

namespace kiv {

class HomeRouterLink;
class LocaleProvider;
class RbacProvider;
class RouteNavigator;
class BusySpinner;

class RouterConnectBanner : public QFrame {
    Q_OBJECT
public:
    enum class Look { connected, saved, notConfigured };

    // The saved configuration comes from `vault` (none: nothing saved, said in the log).
    RouterConnectBanner(HomeRouterLink& router, RbacProvider& rbac, ServiceFactory<CredentialVault> vault, LocaleProvider& locale,
                        RouteNavigator& navigator, QWidget* parent = nullptr);

    Look look() const;
    bool isConnecting() const { return m_connecting; }
    const std::optional<MikroTikConfig>& savedConfig() const { return m_savedConfig; }
    // The vault has been read (or failed to be).
    bool isLoaded() const { return m_loaded; }
    // The button of the current look; none for a user who may not manage the router.
    QPushButton* button() const;

    // The owner, or a user who may act on the router.
    bool canManageRouter() const;

    // How long Connect waits before it reports a time-out (the connect itself goes on).
    void setConnectTimeLimit(std::chrono::milliseconds limit) { m_connectLimit = limit; }
    static constexpr std::chrono::milliseconds kConnectTimeLimit{20000};

    QCoro::Task<void> autoConnect();
    void disconnectPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> loadSavedConfig();
    void refresh();
    void relayout();
    QString shownAddress() const;

    HomeRouterLink& m_router;
    RbacProvider& m_rbac;
    ServiceFactory<CredentialVault> m_vault;
    LocaleProvider& m_locale;
    RouteNavigator& m_navigator;
    std::optional<MikroTikConfig> m_savedConfig;
    bool m_loaded = false;
    bool m_connecting = false;
    std::chrono::milliseconds m_connectLimit = kConnectTimeLimit;
    std::optional<bool> m_narrow;

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPushButton* m_action;
    BusySpinner* m_spinner;
    QWidget* m_texts;
};

}  // namespace kiv
