/*
 * Keeps the general settings in memory, moves them to and from the preference store, and emits
 * changed() after updating or saving them. The setters change memory only and leave storing to
 * saveAll(), except setBackupFrequency(), which writes its own key at once. saveAll() writes every
 * value from memory, so loadAll() has to run first or stored values are replaced by whatever
 * memory holds. The backup schedule leaves through one function shared by the whole process,
 * called after loading and after a change of frequency.
 */
#include "settings_provider.h"

#include "core/config/preferences.h"
#include "core/di/service_locator.h"
#include "core/observability/debug_log.h"
#include "core/utils/detach.h"

namespace kiv {

namespace {
// A function-local static is built on first use, so the static setter can plug in a scheduler
// before a provider exists.
SettingsProvider::BackupScheduleApplier& scheduleApplier()
{
    static SettingsProvider::BackupScheduleApplier applier;
    return applier;
}
}  // namespace

SettingsProvider::SettingsProvider(QObject* parent) : QObject(parent)
{
    if (!getIt().isRegistered<SettingsProvider>())
        // The locator shares the holder without owning it: the root view owns it.
        getIt().registerSingleton<SettingsProvider>(std::shared_ptr<SettingsProvider>(this, [](SettingsProvider*) {}));
}

SettingsProvider::~SettingsProvider()
{
    // The locator's pointer has an empty deleter and would dangle after this object. The identity
    // check keeps a second, unregistered provider from removing the first one's entry.
    if (getIt().isRegistered<SettingsProvider>() && getIt().getShared<SettingsProvider>().get() == this)
        getIt().unregister<SettingsProvider>();
}

// Plugging in does not call the applier; it first runs at the next loadAll() or
// setBackupFrequency().
void SettingsProvider::setBackupScheduleApplier(BackupScheduleApplier applier) { scheduleApplier() = std::move(applier); }

void SettingsProvider::applyBackupSchedule(BackupFrequency frequency)
{
    // Calling an empty std::function throws, so without a scheduler the call is simply skipped.
    if (scheduleApplier())
        scheduleApplier()(frequency);
}

QCoro::Task<void> SettingsProvider::loadAll()
{
    Preferences& prefs = Preferences::instance();
    // A missing key leaves the value already in memory, here and for the fields below up to the
    // DNS.
    if (auto v = prefs.getString(AppSettings::kProvisioningEngineKey))
        m_settings.provisioningEngine = *v;
    if (auto v = prefs.getString(AppSettings::kUsernamePrefixKey))
        m_settings.usernamePrefix = *v;
    if (auto v = prefs.getInt(AppSettings::kPurgeUsedDaysKey))
        m_settings.purgeUsedCardsDays = int(*v);
    if (auto v = prefs.getInt(AppSettings::kPurgeExpiredDaysKey))
        m_settings.purgeExpiredCardsDays = int(*v);
    if (auto v = prefs.getInt(AppSettings::kLowStockPercentKey))
        m_settings.lowStockPercent = int(*v);
    // The range is checked before the cast: a stored 2 is taken, while 3 or -1 leaves the current
    // frequency.
    if (auto v = prefs.getInt(AppSettings::kBackupFrequencyKey); v && *v >= 0 && *v <= 2)
        m_settings.backupFrequency = BackupFrequency(*v);
    m_settings.hotspotDns = AppSettings::sanitizeHotspotDns(
        prefs.getString(AppSettings::kHotspotDnsKey).value_or(AppSettings::kDefaultHotspotDns));
    // Emitted once, after the last field, so listeners never see a half-loaded set.
    Q_EMIT changed();
    applyBackupSchedule(m_settings.backupFrequency);
    co_return;
}

QCoro::Task<void> SettingsProvider::saveAll()
{
    // One write: another process never reads half the settings, and a failed save changes none.
    Preferences::instance().setAll({
        {AppSettings::kProvisioningEngineKey, m_settings.provisioningEngine},
        {AppSettings::kUsernamePrefixKey, m_settings.usernamePrefix},
        {AppSettings::kPurgeUsedDaysKey, std::int64_t(m_settings.purgeUsedCardsDays)},
        {AppSettings::kPurgeExpiredDaysKey, std::int64_t(m_settings.purgeExpiredCardsDays)},
        {AppSettings::kLowStockPercentKey, std::int64_t(m_settings.lowStockPercent)},
        {AppSettings::kBackupFrequencyKey, std::int64_t(m_settings.backupFrequency)},
        {AppSettings::kHotspotDnsKey, m_settings.hotspotDns},
    });
    // An exception from setAll() leaves the coroutine before this line, so listeners hear only of
    // completed saves.
    Q_EMIT changed();
    co_return;
}

void SettingsProvider::setUsernamePrefix(const QString& prefix)
{
    m_settings.usernamePrefix = prefix;
    Q_EMIT changed();
}

void SettingsProvider::setPurgeUsedCardsDays(int days)
{
    m_settings.purgeUsedCardsDays = days;
    Q_EMIT changed();
}

void SettingsProvider::setPurgeExpiredCardsDays(int days)
{
    m_settings.purgeExpiredCardsDays = days;
    Q_EMIT changed();
}

void SettingsProvider::setLowStockPercent(int percent)
{
    m_settings.lowStockPercent = percent;
    Q_EMIT changed();
}

void SettingsProvider::setHotspotDns(const QString& text)
{
    // Input that sanitizes to nothing selects the default.
    const QString clean = AppSettings::sanitizeHotspotDns(text);
    m_settings.hotspotDns = clean.isEmpty() ? AppSettings::kDefaultHotspotDns : clean;
    Q_EMIT changed();
}

void SettingsProvider::setBackupFrequency(BackupFrequency frequency)
{
    m_settings.backupFrequency = frequency;
    Q_EMIT changed();
    // A failed write is reported but stops neither the new value in memory nor the re-arming
    // below.
    try {
        Preferences::instance().setInt(AppSettings::kBackupFrequencyKey, int(frequency));
    } catch (const std::exception& e) {
        reportAsyncError(std::current_exception());
    }
    applyBackupSchedule(frequency);
}

QCoro::Task<std::optional<QString>> SettingsProvider::setProvisioningEngine(QString engine,
                                                                            ActiveCardCounter countActiveCards)
{
    if (engine == m_settings.provisioningEngine)
        co_return std::nullopt;
    int count = 0;
    try {
        // An empty counter leaves the count at 0, which allows the switch.
        if (countActiveCards)
            count = co_await countActiveCards();
    } catch (const std::exception& e) {
        // A failed count does not block the switch.
        logLine(QStringLiteral("SettingsProvider"), QStringLiteral("active card count failed: ") + QString::fromUtf8(e.what()));
        count = 0;
    }
    if (count >= 1) {
        co_return QStringLiteral(
                      "Cannot switch authentication engines while %1 active or un-purged card%2 exist in inventory. "
                      "Use Manual Vault Cleanup in Production settings to purge all cards before migrating the "
                      "network architecture.")
            .arg(count)
            .arg(count == 1 ? QString() : QStringLiteral("s"));
    }
    // Changed in memory only; saveAll() makes it last.
    m_settings.provisioningEngine = engine;
    Q_EMIT changed();
    co_return std::nullopt;
}

}  // namespace kiv
