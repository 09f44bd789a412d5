// The idle warm-up of the console's faces: it gives the event loop back between faces, tells its
// end once, and stops with the object it was started for.

#include "core/theme/font_warmup.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <memory>

using namespace kiv;

TEST(FontWarmup, YieldsBetweenFacesAndEndsOnce)
{
    QObject context;
    int done = 0, turnsBefore = 0;
    bool finished = false;
    warmFontsWhenIdle(&context, [&] {
        ++done;
        finished = true;
    });
    // Other work of the loop runs while the faces are warmed, not only after all of them.
    std::function<void()> tick = [&] {
        if (finished)
            return;
        ++turnsBefore;
        QTimer::singleShot(0, &context, tick);
    };
    QTimer::singleShot(0, &context, tick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30'000));
    EXPECT_GT(turnsBefore, 3);
    QTest::qWait(20);
    EXPECT_EQ(done, 1);
}

TEST(FontWarmup, StopsWithItsContext)
{
    auto context = std::make_unique<QObject>();
    bool finished = false;
    warmFontsWhenIdle(context.get(), [&] { finished = true; });
    QCoreApplication::processEvents();
    context.reset();
    QTest::qWait(50);
    EXPECT_FALSE(finished);
}
