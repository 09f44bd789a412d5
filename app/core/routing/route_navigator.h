#pragma once
// What the route guard needs of a navigator: pushing a page by its route name. The root view's
// Navigator implements it; tests may give their own.

#include <QString>

namespace kiv {

class RouteNavigator {
public:
    virtual ~RouteNavigator() = default;
    virtual void pushNamed(const QString& route) = 0;
};

}  // namespace kiv
