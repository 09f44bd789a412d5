#pragma once
// The root view's route table: the home route and the fourteen named pages, each a factory that
// gives the page the holders it reads. A page that is not built yet is a stand-in naming its
// route.
//
// How pages get what they need: the start-up gathers the process's services once
// (processAppServices(), providers/app_services.h) and hands them to the root view, which builds
// the holder tree and gives both here in a RouteContext. Each factory passes its page exactly the
// holders and services it uses, by constructor; the page passes its own widgets and dialogs what
// they use. The route table is the only UI code that reads the tree and the services; no page
// reaches a service through its instance(), the locator or the static session.

#include "providers/app_services.h"
#include "screens/home_screen_hooks.h"
#include "widgets/navigator.h"

#include <functional>

namespace kiv {

class ProviderTree;
class Toast;

// What the factories hand on; all of it outlives the navigator.
struct RouteContext {
    ProviderTree& tree;
    AppServices services;
    Navigator& navigator;
    // The root view's floating messages.
    Toast& toast;
};

struct HomeChainHooks {
    // What the first-run guard shows; an empty set-up or unlock hook takes the real page.
    std::function<QWidget*()> initialSetup;
    std::function<QWidget*()> ownerUnlock;
    // Empty: the home screen over the tree's holders.
    std::function<QWidget*()> home;
    // What the home screen opens (the delegate sign-in dialog).
    // Empty members get the program's own (the delegate sign-in dialog).
    HomeScreenHooks homeScreen;
    // Started once per home route, after its first frame on the home screen. Empty: the update
    // prompt's check, once per process.
    std::function<void()> updateCheck;
};

// The pages of the first-run guard as they stand now.
HomeChainHooks defaultHomeChainHooks();

QHash<QString, Navigator::PageFactory> appRouteTable(RouteContext context, HomeChainHooks hooks);

}  // namespace kiv
