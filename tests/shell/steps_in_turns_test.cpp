#include "widgets/steps_in_turns.h"

#include "support/screen_helpers.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

using namespace kiv;
using namespace kiv::test;

namespace {

// Counts its paints.
class Painted : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

// Each step after the first runs in a later turn, once what the one before changed was laid out
// and painted (the layout asks for the paint in a pass of its own); a new list drops the steps of
// the last one that still wait.
TEST(StepsInTurns, EachStepFollowsTheLayoutAndPaintOfTheOneBeforeAndANewListReplacesTheWaitingOnes)
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* part = new Painted;
    column->addWidget(part);
    column->addStretch(1);
    page.resize(200, 400);
    page.show();
    settle();
    StepsInTurns steps(&page);
    struct Seen {
        int height;
        int paints;
    };
    std::vector<Seen> seen;
    const auto grow = [&] {
        seen.push_back({part->height(), part->paints});
        part->setFixedHeight(int(seen.size()) * 40);
    };
    // Started from a posted call, as a worker's result is delivered.
    QMetaObject::invokeMethod(
        &page,
        [&] {
            steps.run({grow, grow, grow});
            // The first at once, the others wait.
            EXPECT_EQ(seen.size(), 1u);
            EXPECT_FALSE(steps.isIdle());
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return steps.isIdle(); }));
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].height, int(i) * 40);
        EXPECT_GT(seen[i].paints, seen[i - 1].paints);
    }

    std::vector<char> ran;
    steps.run({[&] { ran.push_back('a'); }, [&] { ran.push_back('b'); }});
    steps.run({[&] { ran.push_back('c'); }, [&] { ran.push_back('d'); }});
    ASSERT_TRUE(waitUntil([&] { return steps.isIdle(); }));
    EXPECT_EQ(ran, (std::vector<char>{'a', 'c', 'd'}));
}
