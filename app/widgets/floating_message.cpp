/*
 * Passes messages to one process-wide presenter, or to the log while none is installed.
 */
#include "floating_message.h"

#include "core/observability/debug_log.h"

#include <utility>

namespace kiv {

namespace {
FloatingMessages::Presenter& presenter()
{
    // Created on first use, so a call during static initialisation also finds it constructed.
    static FloatingMessages::Presenter instance;
    return instance;
}
}  // namespace

void FloatingMessages::show(const FloatingMessage& message)
{
    if (presenter())
        presenter()(message);
    else
        logLine(QStringLiteral("FloatingMessage"), message.text);
}

FloatingMessages::Presenter FloatingMessages::setPresenter(Presenter next)
{
    return std::exchange(presenter(), std::move(next));
}

}  // namespace kiv
