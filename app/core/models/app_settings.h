#pragma once
// The console's general settings, with their defaults and preference keys.

#include <QString>

namespace kiv {

// Stored by position: 0 manual, 1 daily, 2 weekly.
enum class BackupFrequency { manual = 0, daily = 1, weekly = 2 };

struct AppSettings {
    static inline const QString kDefaultHotspotDns = QStringLiteral("192.168.88.1");

    QString usernamePrefix = QStringLiteral("NET");
    int purgeUsedCardsDays = 30;
    int purgeExpiredCardsDays = 7;
    int lowStockPercent = 20;
    BackupFrequency backupFrequency = BackupFrequency::manual;
    QString provisioningEngine = QStringLiteral("usermanager");
    QString hotspotDns = kDefaultHotspotDns;

    static inline const QString kProvisioningEngineKey = QStringLiteral("cfg_provisioning_engine");
    static inline const QString kUsernamePrefixKey = QStringLiteral("cfg_username_prefix");
    static inline const QString kPurgeUsedDaysKey = QStringLiteral("cfg_purge_used_days");
    static inline const QString kPurgeExpiredDaysKey = QStringLiteral("cfg_purge_expired_days");
    static inline const QString kLowStockPercentKey = QStringLiteral("cfg_low_stock_percent");
    static inline const QString kBackupFrequencyKey = QStringLiteral("cfg_backup_frequency");
    static inline const QString kHotspotDnsKey = QStringLiteral("hotspot_dns");

    // Trim; drop a lower-case "http://" or "https://", then a trailing "/login", then every
    // trailing "/"; trim again.
    static QString sanitizeHotspotDns(const QString& text);
};

}  // namespace kiv
