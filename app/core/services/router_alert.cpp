/*
 * Gives an alert to the sink or, by its level, to the matching dispatcher call, which runs
 * detached so that the caller goes on.
 */
#include "router_alert.h"

#include "core/services/alert_dispatcher.h"
#include "core/utils/detach.h"

namespace kiv {

void raiseRouterAlert(const RouterAlertSink& sink, RouterAlertLevel level, const QString& category,
                      const QString& message, const QString& title)
{
    // A set sink takes the alert alone; the dispatcher is not touched.
    if (sink) {
        sink(level, category, message, title);
        return;
    }
    AlertDispatcher& dispatcher = AlertDispatcher::instance();
    switch (level) {
    case RouterAlertLevel::warning: detach(dispatcher.warning(category, message, title)); break;
    case RouterAlertLevel::critical: detach(dispatcher.critical(category, message, title)); break;
    case RouterAlertLevel::emergency: detach(dispatcher.emergency(category, message, title)); break;
    }
}

}  // namespace kiv
