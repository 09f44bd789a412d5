#pragma once
// The change-notifying holder of the general settings, persisted in the preference store.

#include "core/models/app_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace kiv {

class SettingsProvider : public QObject {
    Q_OBJECT
public:
    // Registers itself in the service locator unless a holder is registered already.
    explicit SettingsProvider(QObject* parent = nullptr);
    ~SettingsProvider() override;

    const AppSettings& settings() const { return m_settings; }

    QCoro::Task<void> loadAll();
    QCoro::Task<void> saveAll();

    void setUsernamePrefix(const QString& prefix);
    void setPurgeUsedCardsDays(int days);
    void setPurgeExpiredCardsDays(int days);
    void setLowStockPercent(int percent);
    void setHotspotDns(const QString& text);
    // Stores it, persists it at once and re-arms the automatic database archive.
    void setBackupFrequency(BackupFrequency frequency);

    // Counts the cards that are available or sold; may throw (then the switch is allowed).
    using ActiveCardCounter = std::function<QCoro::Task<int>()>;
    // A refusal text while active cards exist; none when switched or unchanged.
    QCoro::Task<std::optional<QString>> setProvisioningEngine(QString engine, ActiveCardCounter countActiveCards);

    // Re-arms the archive schedule; the backup scheduler plugs in here.
    using BackupScheduleApplier = std::function<void(BackupFrequency)>;
    static void setBackupScheduleApplier(BackupScheduleApplier applier);

Q_SIGNALS:
    void changed();

private:
    void applyBackupSchedule(BackupFrequency frequency);
    AppSettings m_settings;
};

}  // namespace kiv
