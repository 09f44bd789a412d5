#pragma once
// Short floating messages (green, red, orange) on the root window. Widgets hand their message
// here; the root view installs the presenter that shows them. Without one the message is logged.

#include <QColor>
#include <QString>

#include <chrono>
#include <functional>

namespace kiv {

struct FloatingMessage {
    QString text;
    QColor colour;
    std::chrono::milliseconds duration{3000};
    QString icon;  // a Material Symbols name
};

class FloatingMessages {
public:
    using Presenter = std::function<void(const FloatingMessage&)>;

    static void show(const FloatingMessage& message);
    // Returns the presenter it replaces; an empty one restores logging.
    static Presenter setPresenter(Presenter presenter);
};

}  // namespace kiv
