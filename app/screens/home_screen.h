#pragma once
// The console's start page: the navigation rail, a header (title, delegate sign-in control,
// status pill, the owner's approval bell; in the phone preview also the router status dot), the
// router banner on the PC for users who may see the router, and the three pillar cards, each
// opened through the route guard. The phone layout (a phone preview) has a compact header and
// slim cards. The page is rebuilt on every sign-in and sign-out; the banner only when the owner
// status changes, so that it reads the saved router configuration again.

#include "providers/app_services.h"
#include "screens/approval_bell_button.h"
#include "screens/home_screen_hooks.h"
#include "screens/router_connect_banner.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kiv {

class ApprovalBellButton;
class ApprovalService;
class ClientsProvider;
class GlassNavBar;
class HomeRouterLink;
class LocaleProvider;
class Navigator;
class PillarCard;
class RbacProvider;
class RouterConnectBanner;
class RouterStatusDot;
struct DelegateSavedCredentials;
struct PillarDef;

class HomeScreen : public QWidget {
    Q_OBJECT
public:
    // `vault` is the router banner's, for its saved configuration.
    HomeScreen(LocaleProvider& locale, RbacProvider& rbac, ApprovalService& approvals, std::shared_ptr<HomeRouterLink> router,
               ServiceFactory<CredentialVault> vault, ClientsProvider* clients, Navigator& navigator, HomeScreenHooks hooks,
               QWidget* parent = nullptr);
    ~HomeScreen() override;

    // The layout facts the page was last built with.
    bool isPhoneLayout() const { return m_layout.phone; }
    bool pillarsSideBySide() const { return m_layout.pillarsInRow; }
    bool phoneHeaderInOneRow() const { return m_layout.phoneHeaderOneRow; }
    // The width the header and the pillars are laid out in.
    int contentWidth() const;

    RouterConnectBanner* banner() const { return m_banner; }
    bool isDelegateBusy() const { return m_delegateBusy; }

    // The pillars in their order, in the current language.
    std::vector<PillarDef> pillars() const;

    QCoro::Task<void> onDelegateSignInPressed();
    QCoro::Task<void> onRouterDotTap();
    void openPillar(const QString& route);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LayoutKey {
        bool phone = false;
        bool landscape = false;
        int screenType = 0;
        bool pillarsInRow = false;
        bool phoneHeaderOneRow = false;
        bool operator==(const LayoutKey&) const = default;
    };
    LayoutKey layoutKeyFor(int contentWidth) const;
    void rebuild();
    void rebuildIfLayoutChanged();
    void refreshBell();
    QWidget* buildHeader();
    QWidget* buildPhoneHeader();
    QWidget* buildDelegateControl();
    QWidget* buildApprovalBell(bool compact);
    QWidget* buildPillars();
    QWidget* titleTile(int size);
    QCoro::Task<bool> signInWithSaved(DelegateSavedCredentials saved);
    QCoro::Task<void> connectRouterForDelegate();
    void signOut();

    LocaleProvider& m_locale;
    RbacProvider& m_rbac;
    ApprovalService& m_approvals;
    std::shared_ptr<HomeRouterLink> m_router;
    ServiceFactory<CredentialVault> m_vault;
    QPointer<ClientsProvider> m_clients;
    Navigator& m_navigator;
    HomeScreenHooks m_hooks;

    GlassNavBar* m_rail;
    QScrollArea* m_scroll;
    QPointer<QWidget> m_content;
    QPointer<RouterConnectBanner> m_banner;
    std::optional<bool> m_bannerOwnerKey;
    QPointer<ApprovalBellButton> m_bell;
    LayoutKey m_layout;
    bool m_built = false;
    bool m_delegateBusy = false;
    bool m_firstFrameDone = false;
};

}  // namespace kiv
