#pragma once
// The root view. In this order: the language holder and the language switch, the tree of state
// holders, the theme, the floating messages, the navigator with the route table and its guard, the
// wrappers around the page stack (device preview frame in preview mode, LAN sync banner, offline
// strip), and the home route. The services come from the start-up (processAppServices()); the
// route table hands them and the holders on to the pages.

#include "screens/app_route_table.h"
#include "widgets/floating_message.h"

#include <QWidget>

#include <memory>

namespace kiv {

class ConnectivityMonitor;
class LanguageSwitch;
class Navigator;
class ProviderTree;
class RootWindowPresenter;
class Toast;

class MyApp : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Qt's network information when none.
        std::unique_ptr<ConnectivityMonitor> connectivity;
        HomeChainHooks homeChain = defaultHomeChainHooks();
    };

    explicit MyApp(AppServices services, QWidget* parent = nullptr);
    MyApp(AppServices services, Options options, QWidget* parent = nullptr);
    ~MyApp() override;

    ProviderTree& tree() const { return *m_tree; }
    const AppServices& services() const { return m_services; }
    Navigator& navigator() const { return *m_navigator; }
    Toast& toast() const { return *m_toast; }

    // The Fusion style, the palette and the stylesheet, set once on the application.
    static void applyTheme();

private:
    void applyLocale();

    AppServices m_services;
    ProviderTree* m_tree;
    LanguageSwitch* m_languageSwitch;
    std::unique_ptr<ConnectivityMonitor> m_connectivity;
    Navigator* m_navigator;
    Toast* m_toast;
    RootWindowPresenter* m_rootWindow;
    FloatingMessages::Presenter m_previousPresenter;
};

}  // namespace kiv
