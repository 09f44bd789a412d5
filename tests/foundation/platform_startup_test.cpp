#include "platform_startup.h"
#include "support/zone_scope.h"

#include <QDateTime>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QString localTextOf(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toLocalTime().toString(Qt::ISODate);
}

// Bytes held in the fast lists after freeing a few hundred small blocks (the per-thread cache
// takes only the first few).
#if defined(__GLIBC__)
std::size_t fastListedAfterFreeingSmallBlocks()
{
    std::vector<void*> blocks;
    for (int i = 0; i < 400; ++i)
        blocks.push_back(std::malloc(40));
    for (void* block : blocks)
        std::free(block);
    return mallinfo2().fsmblks;
}
#endif

}  // namespace

TEST(PlatformStartup, TheSystemZoneIsNamedOnceAndAZoneAlreadyChosenIsKept)
{
    if (!QFileInfo::exists(QStringLiteral("/etc/localtime")))
        GTEST_SKIP() << "no system time zone file";
    const kiv::test::ZoneScope restoredAfter("UTC");
    // Winter and summer, so that a zone with daylight saving shows both offsets.
    const qint64 winter = 1767225600, summer = 1782864000;

    qunsetenv("TZ");
    tzset();
    const QString winterBefore = localTextOf(winter), summerBefore = localTextOf(summer);
    kiv::pinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    EXPECT_EQ(localTextOf(winter), winterBefore);
    EXPECT_EQ(localTextOf(summer), summerBefore);

    for (const QByteArray chosen : {QByteArray("Asia/Baghdad"), QByteArray()}) {
        qputenv("TZ", chosen);
        kiv::pinLocalTimeZone();
        EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
        EXPECT_EQ(qgetenv("TZ"), chosen);
    }
}

TEST(PlatformStartup, FreedSmallBlocksAreMergedAtOnceInsteadOfListedForALaterMerge)
{
#if defined(__GLIBC__)
    if (fastListedAfterFreeingSmallBlocks() == 0)
        GTEST_SKIP() << "the allocator in use keeps no fast lists (a sanitizer's)";
    kiv::mergeFreedMemoryAtOnce();
    malloc_trim(0);  // merges what was listed before
    EXPECT_EQ(fastListedAfterFreeingSmallBlocks(), 0u);
#else
    GTEST_SKIP() << "glibc only";
#endif
}
