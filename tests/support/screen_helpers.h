#pragma once
// Helpers for screen tests: finding widgets by their key (object name), waiting without sleeping,
// reading what a person would see, and saving pictures when KIV_SCREENSHOT_DIR names a folder.

#include "widgets/floating_message.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>
#include <vector>

namespace kiv {
class LocaleProvider;
}

namespace kiv::test {

// The widget with this key under `root` (or among all windows when root is none); fails the test
// when there is none.
template <typename T = QWidget>
T* findByKey(const QWidget* root, const QString& key)
{
    T* found = nullptr;
    if (root) {
        found = root->findChild<T*>(key);
    } else {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == key)
                found = qobject_cast<T*>(top);
            if (!found)
                found = top->findChild<T*>(key);
            if (found)
                break;
        }
    }
    EXPECT_TRUE(found) << "no widget with key " << key.toStdString();
    return found;
}

// True when the condition held within the time (the event loop runs meanwhile).
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Counts the paint events a widget receives while it lives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// Runs posted events and deferred deletes a few times.
void settle();

// A text as a person reads it: without the invisible isolates (U+2066 … U+2069) that keep each
// value's direction inside an Arabic sentence.
QString shown(QString text);

// The texts of the visible labels and buttons under root, in widget order.
QStringList visibleTexts(const QWidget* root);

// The texts of floating messages a test recorded, in the order they were shown.
QStringList messageTextsOf(const std::vector<FloatingMessage>& messages);

// Saves root->grab() as "<route>_<lang>_<width>.png" in KIV_SCREENSHOT_DIR ("/" is "root",
// other routes lose their slashes); does nothing without the variable. Answers the path.
QString saveScreenshot(QWidget* root, const QString& route, const QString& lang, int width);

// Pictures of pages outside the root view: the look the root view gives every page while it is
// held (style, palette, stylesheet, fonts), the plain look and left to right again afterwards.
class AppLook {
public:
    AppLook();
    ~AppLook();
    AppLook(const AppLook&) = delete;
    AppLook& operator=(const AppLook&) = delete;
    // The device preview ("phone", "tablet"; none: the normal window), then the language and its
    // application font.
    static void use(LocaleProvider& locale, const QString& lang, const char* device = nullptr);
};

}  // namespace kiv::test
