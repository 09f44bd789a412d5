#pragma once
// The operator's console for online sales, pushed by the system hub while no delegate is signed
// in: the navigation rail, the title bar and the online vending page. It makes the card
// production service of the pool generation at the first run, over the router session as the
// cards hub does, and keeps it for its life; a run's background push outlives the page.

#include "features/vending/models/online_vending_tab_state.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace kiv {

class FinancialProvider;
class GlassNavBar;
class LocalDataRepository;
class LocaleProvider;
class Navigator;
class OnlineFulfillmentEngine;
class OnlineVendingTab;
class RbacProvider;
class RouterConfigProvider;
class VendingApiDaemon;
class VoucherProvider;

class OnlineVendingScreen : public QWidget {
    Q_OBJECT
public:
    struct Services {
        VoucherProvider& vouchers;
        FinancialProvider& finances;
        RouterConfigProvider* router;  // none: the run has no router session
        RbacProvider& rbac;
        LocaleProvider& locale;
        std::shared_ptr<LocalDataRepository> repository;
        OnlineFulfillmentEngine& engine;
        VendingApiDaemon& daemon;
        Navigator& navigator;
    };

    explicit OnlineVendingScreen(Services services, QWidget* parent = nullptr);

    OnlineVendingTab* tab() const { return m_tab; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    void applyTexts();
    void relayout();

    LocaleProvider& m_locale;
    GlassNavBar* m_rail = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_headerTile = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    OnlineVendingTab* m_tab = nullptr;
    bool m_landscapePhone = false;
    bool m_laidOut = false;
};

}  // namespace kiv
