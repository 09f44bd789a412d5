/*
 * Exercises a settings provider on top of the process-wide Preferences store. loadAll fills the
 * AppSettings that settings() returns, setters change that state, and saveAll writes it back; the
 * backup frequency is stored without waiting for saveAll. Coroutine calls are run to their end
 * through sync, so the expectations after them see finished work. ReplacementCounter watches the
 * store's directory to tell how many file writes one save costs.
 */
#include "core/config/preferences.h"
#include "core/di/service_locator.h"
#include "providers/settings_provider.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

using namespace kiv;
using kiv::test::sync;

TEST(SettingsProvider, FreshStoreGivesTheDefaults)
{
    SettingsProvider provider;
    int notified = 0;
    QObject::connect(&provider, &SettingsProvider::changed, [&] { ++notified; });
    sync(provider.loadAll());
    const AppSettings& s = provider.settings();
    EXPECT_EQ(s.usernamePrefix, QStringLiteral("NET"));
    EXPECT_EQ(s.purgeUsedCardsDays, 30);
    EXPECT_EQ(s.purgeExpiredCardsDays, 7);
    EXPECT_EQ(s.lowStockPercent, 20);
    EXPECT_EQ(s.backupFrequency, BackupFrequency::manual);
    EXPECT_EQ(s.provisioningEngine, QStringLiteral("usermanager"));
    EXPECT_EQ(s.hotspotDns, QStringLiteral("192.168.88.1"));
    // A whole load gives one notification, not one for each setting.
    EXPECT_EQ(notified, 1);
    // Addresses are compared, so a copy in the locator would not pass. The test itself registers
    // nothing.
    EXPECT_EQ(&getIt().get<SettingsProvider>(), &provider);
}

TEST(SettingsProvider, LoadKeepsStoredValuesAndIgnoresABadFrequency)
{
    Preferences& p = Preferences::instance();
    p.setString(AppSettings::kUsernamePrefixKey, QStringLiteral("WIFI"));
    // A stored 0 is a real value and has to survive the load; only a missing key gives the default
    // of 30.
    p.setInt(AppSettings::kPurgeUsedDaysKey, 0);
    p.setInt(AppSettings::kBackupFrequencyKey, 7);
    p.setString(AppSettings::kHotspotDnsKey, QStringLiteral(" https://hot.spot/login "));
    SettingsProvider provider;
    sync(provider.loadAll());
    EXPECT_EQ(provider.settings().usernamePrefix, QStringLiteral("WIFI"));
    EXPECT_EQ(provider.settings().purgeUsedCardsDays, 0);
    EXPECT_EQ(provider.settings().backupFrequency, BackupFrequency::manual);
    EXPECT_EQ(provider.settings().hotspotDns, QStringLiteral("hot.spot"));

    // The setter changes only this one value, yet saveAll also stores the engine, which this test
    // never set: the defaults are written out too.
    provider.setLowStockPercent(35);
    sync(provider.saveAll());
    EXPECT_EQ(p.getInt(AppSettings::kLowStockPercentKey), 35);
    EXPECT_EQ(p.getString(AppSettings::kProvisioningEngineKey), QStringLiteral("usermanager"));
}

namespace {
// How many times a file was put in place (the store writes a new copy and links or renames it in).
class ReplacementCounter {
public:
    explicit ReplacementCounter(const QString& path) : m_name(QFileInfo(path).fileName().toUtf8())
    {
        // inotify can only watch a directory that exists, and the store may not have been written
        // yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Non-blocking, so that the read loop in count() ends when the queue is empty instead of
        // hanging the test.
        m_fd = inotify_init1(IN_NONBLOCK);
        // The directory is watched because a watch on the file would stay with the old inode after
        // a replacement. IN_MOVED_TO reports a rename and IN_CREATE a link.
        inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), IN_MOVED_TO | IN_CREATE);
    }
    ~ReplacementCounter() { ::close(m_fd); }
    // Drains the queued events and returns the total since construction, so a second call adds to
    // the first result.
    int count()
    {
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // Events without a name have len 0. The comparison stops at the first NUL, so the
                // padding after the name does no harm, and a temporary copy under another name is
                // not counted.
                if (event->len > 0 && m_name == event->name)
                    ++m_count;
                // Records vary in length: with a 16-byte header and a len of 16, the next one
                // starts 32 bytes on.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return m_count;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};
}  // namespace

TEST(SettingsProvider, SaveAllWritesEverySettingInOneWrite)
{
    Preferences& p = Preferences::instance();
    SettingsProvider provider;
    sync(provider.loadAll());
    provider.setUsernamePrefix(QStringLiteral("WIFI"));
    provider.setPurgeUsedCardsDays(12);
    // Created just before the save, so that earlier writes of the file are not counted.
    ReplacementCounter writes(p.filePath());
    sync(provider.saveAll());
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(p.getString(AppSettings::kUsernamePrefixKey), QStringLiteral("WIFI"));
    EXPECT_EQ(p.getInt(AppSettings::kPurgeUsedDaysKey), 12);
    EXPECT_EQ(p.getInt(AppSettings::kBackupFrequencyKey), 0);
    EXPECT_EQ(p.getString(AppSettings::kHotspotDnsKey), QStringLiteral("192.168.88.1"));
}

// A trailing /login goes only when it ends the text; with a slash behind it, only the slash is
// removed. Input with nothing left after cleaning gives the default address.
TEST(SettingsProvider, HotspotDnsSanitiser)
{
    const struct {
        const char* in;
        const char* stored;
    } cases[] = {
        {"  https://10.5.50.1/login  ", "10.5.50.1"},
        {"http://", "192.168.88.1"},
        {"", "192.168.88.1"},
        {"hotspot.lan/login/", "hotspot.lan/login"},
        {"HTTPS://hotspot.lan", "HTTPS://hotspot.lan"},  // only the lower-case scheme goes
        {"http://a.b///", "a.b"},
    };
    SettingsProvider provider;
    for (const auto& c : cases) {
        provider.setHotspotDns(QString::fromUtf8(c.in));
        EXPECT_EQ(provider.settings().hotspotDns.toStdString(), c.stored) << c.in;
    }
}

TEST(SettingsProvider, BackupFrequencyIsPersistedAtOnce)
{
    std::optional<BackupFrequency> applied;
    // The applier is static and so outlives this provider. It holds a reference to the local
    // variable, which is why the test clears it before returning.
    SettingsProvider::setBackupScheduleApplier([&](BackupFrequency f) { applied = f; });
    SettingsProvider provider;
    provider.setBackupFrequency(BackupFrequency::daily);
    EXPECT_EQ(Preferences::instance().getInt(AppSettings::kBackupFrequencyKey), 1);
    EXPECT_EQ(applied, BackupFrequency::daily);
    SettingsProvider::setBackupScheduleApplier({});
}

TEST(SettingsProvider, EngineSwitchIsRefusedWhileActiveCardsExist)
{
    SettingsProvider provider;
    int counts = 0;
    // Builds a counting callback that reports n cards. n is captured by value because it is gone
    // by the time the callback runs.
    auto counter = [&](int n) {
        return [&counts, n]() -> QCoro::Task<int> {
            ++counts;
            co_return n;
        };
    };
    EXPECT_EQ(sync(provider.setProvisioningEngine(QStringLiteral("usermanager"), counter(9))), std::nullopt);
    EXPECT_EQ(counts, 0);  // the same engine is not counted

    // A returned text is the refusal; an empty optional means there was no objection.
    const auto one = sync(provider.setProvisioningEngine(QStringLiteral("hotspot"), counter(1)));
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->startsWith(QStringLiteral(
        "Cannot switch authentication engines while 1 active or un-purged card exist in inventory.")));
    const auto five = sync(provider.setProvisioningEngine(QStringLiteral("hotspot"), counter(5)));
    ASSERT_TRUE(five);
    EXPECT_TRUE(five->contains(QStringLiteral("5 active or un-purged cards exist")));
    EXPECT_EQ(provider.settings().provisioningEngine, QStringLiteral("usermanager"));

    // The co_return after the throw is what makes this lambda a coroutine, so the exception comes
    // out of the awaited task and not out of the call.
    auto failing = []() -> QCoro::Task<int> {
        throw std::runtime_error("database locked");
        co_return 0;
    };
    // A count that fails does not block the switch: no refusal comes back and the engine changes.
    EXPECT_EQ(sync(provider.setProvisioningEngine(QStringLiteral("hotspot"), failing)), std::nullopt);
    EXPECT_EQ(provider.settings().provisioningEngine, QStringLiteral("hotspot"));
}
