#pragma once
// The root view's route table: the home route and the fourteen named pages, each a factory that
// gives the page the holders it reads. A page that is not built yet is a stand-in naming its
// route.

#include "screens/home_screen_hooks.h"
#include "widgets/navigator.h"

#include <functional>

namespace kiv {

class ProviderTree;

struct HomeChainHooks {
    // What the first-run guard shows; an empty set-up or unlock hook takes the real page.
    std::function<QWidget*()> initialSetup;
    std::function<QWidget*()> ownerUnlock;
    // Empty: the home screen over the tree's holders.
    std::function<QWidget*()> home;
    // What the home screen opens (the delegate sign-in dialog).
    // Empty members get the program's own (the delegate sign-in dialog).
    HomeScreenHooks homeScreen;
    // Started once per home route, after its first frame on the home screen.
    std::function<void()> updateCheck;
};

// The pages of the first-run guard as they stand now.
HomeChainHooks defaultHomeChainHooks();

QHash<QString, Navigator::PageFactory> appRouteTable(ProviderTree& tree, Navigator& navigator, HomeChainHooks hooks);

}  // namespace kiv
