#include "core/utils/ordered_map.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

using namespace kiv;

namespace {

using Counts = OrderedMap<QString, std::int64_t>;

std::vector<std::pair<QString, std::int64_t>> entriesOf(const Counts& map) { return {map.begin(), map.end()}; }

}  // namespace

// Copies share their entries until one changes: a change to either leaves the other as it was.
TEST(OrderedMap, ACopyKeepsItsEntriesWhenTheOriginalOrTheCopyChanges)
{
    Counts original{{QStringLiteral("Gold"), 3}, {QStringLiteral("Silver"), 5}};
    Counts copy = original;
    EXPECT_EQ(copy, original);

    copy.set(QStringLiteral("Gold"), 4);
    copy.set(QStringLiteral("Bronze"), 1);
    EXPECT_EQ(entriesOf(original), (std::vector<std::pair<QString, std::int64_t>>{{"Gold", 3}, {"Silver", 5}}));
    // A key set again keeps its place; a new one goes last.
    EXPECT_EQ(entriesOf(copy), (std::vector<std::pair<QString, std::int64_t>>{{"Gold", 4}, {"Silver", 5}, {"Bronze", 1}}));
    EXPECT_NE(copy, original);

    const Counts before = original;
    original.set(QStringLiteral("Silver"), 0);
    EXPECT_EQ(before.value(QStringLiteral("Silver")), 5);
    EXPECT_EQ(original.value(QStringLiteral("Silver")), 0);
    EXPECT_EQ(copy.value(QStringLiteral("Silver")), 5);
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_FALSE(before.contains(QStringLiteral("Bronze")));
}
