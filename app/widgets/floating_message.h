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
    // A message with the key of the one shown, or of one waiting, takes its place there
    // instead of queueing behind it (progress that counts up).
    QString key{};
    // A button on the message, when it has a text: the action runs and the message goes.
    QString actionText{};
    std::function<void()> action{};
};

class FloatingMessages {
public:
    using Presenter = std::function<void(const FloatingMessage&)>;

    static void show(const FloatingMessage& message);
    // Returns the presenter it replaces; an empty one restores logging.
    static Presenter setPresenter(Presenter presenter);
};

}  // namespace kiv
