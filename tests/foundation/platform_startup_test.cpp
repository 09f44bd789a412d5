#include "platform_startup.h"
#include "support/zone_scope.h"

#include <QDateTime>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ctime>

namespace {

QString localTextOf(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toLocalTime().toString(Qt::ISODate);
}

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
