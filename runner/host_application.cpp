/*
 * Delivers Qt events inside a try block, so an exception leaving a handler ends at the hook, or on
 * stderr without one, and the event loop continues.
 */
#include "host_application.h"

#include <cstdio>

namespace kiv {

HostApplication::HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool HostApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const char* library = receiver ? receiver->metaObject()->className() : nullptr;
        if (m_hook) {
            // A second exception, thrown by the hook itself, must not escape into Qt's event loop.
            try {
                m_hook(std::current_exception(), library);
            } catch (...) {
                std::fputs("[HostApplication] UI error hook failed\n", stderr);
            }
        } else {
            try {
                // Rethrown so that a typed catch can read what().
                throw;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "Unhandled exception on the UI thread: %s\n", e.what());
            } catch (...) {
                std::fputs("Unhandled exception on the UI thread\n", stderr);
            }
        }
        return false;
    }
}

}  // namespace kiv
