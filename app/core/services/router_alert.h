#pragma once
// An alert of the router session's monitors (CPU and RAM levels, session capacity, the router
// gone): it goes to the alert dispatcher, unless a sink listens instead (tests).

#include <QString>

#include <functional>

namespace kiv {

enum class RouterAlertLevel { warning, critical, emergency };

using RouterAlertSink = std::function<void(RouterAlertLevel level, const QString& category, const QString& message,
                                           const QString& title)>;

// To `sink` when set, else to the alert dispatcher without waiting.
void raiseRouterAlert(const RouterAlertSink& sink, RouterAlertLevel level, const QString& category,
                      const QString& message, const QString& title);

}  // namespace kiv
