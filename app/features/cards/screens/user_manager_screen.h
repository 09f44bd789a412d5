#pragma once
// The cards production hub ("/user_manager"): the navigation rail beside a header (title and
// tab strip) and the line on the latest push of cards to the router, over the tab shown:
// Blueprint Settings, Generate & Print and Live Inventory on the PC, the first and last in a
// phone-sized preview. A tab is made when shown and dropped when
// left. While a run works a layer covers the whole page and takes every input. The production
// engine is made at the first run from the router session the router holder owns, and goes
// with the screen (a run's background stage keeps what it needs).

#include "features/cards/utils/cards_hub_tab_rule.h"
#include "features/cards/screens/cards_hub_services.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;

namespace kiv {

class CardPushBar;
class GeneratePrintTab;
class GlassNavBar;
class KivTabControllerSlicer;
class LocaleProvider;
class Navigator;
class ProductionEngineService;
class RouterConfigProvider;
class SettingsProvider;
class VoucherProvider;

class UserManagerScreen : public QWidget {
    Q_OBJECT
public:
    // Tests may put another page in the first tab; made when the tab is shown.
    using PageMaker = std::function<QWidget*()>;

    UserManagerScreen(VoucherProvider& vouchers, SettingsProvider& settings, RouterConfigProvider* router,
                      LocaleProvider& locale, Navigator& navigator, CardsHubServices services, QWidget* parent = nullptr);
    ~UserManagerScreen() override;

    void setBlueprintTabMaker(PageMaker maker);

    int tabCount() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    // The tab shown now.
    QWidget* currentTab() const;
    bool isBusy() const { return m_busy; }
    bool hasEngine() const { return m_engine != nullptr; }
    QWidget* busyLayer() const { return m_busyLayer; }
    GlassNavBar* navBar() const { return m_nav; }
    KivTabControllerSlicer* strip() const { return m_strip; }
    // The latest push of cards to the router, over every tab.
    CardPushBar* pushBar() const { return m_pushBar; }

    // The generate tab's busy callback.
    void onBusyChanged(bool busy);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTexts();
    // Remakes the strip when the phone test changed.
    void updateStrip();
    void showTab(int index);
    QWidget* makeTab(int index);
    ProductionEngineService& engine();

    VoucherProvider& m_vouchers;
    SettingsProvider& m_settings;
    QPointer<RouterConfigProvider> m_router;
    LocaleProvider& m_locale;
    CardsHubServices m_services;
    PageMaker m_blueprintMaker;
    CardsHubTabRule m_rule;
    bool m_phone = false;
    bool m_busy = false;
    std::shared_ptr<ProductionEngineService> m_engine;

    GlassNavBar* m_nav;
    QWidget* m_header;
    QWidget* m_iconTile;
    QLabel* m_title;
    KivTabControllerSlicer* m_strip = nullptr;
    CardPushBar* m_pushBar;
    QStackedWidget* m_pages;
    QPointer<QWidget> m_shown;
    QWidget* m_busyLayer;
    QLabel* m_busyTitle;
    QLabel* m_busyText;
};

}  // namespace kiv
