#pragma once
// The Alerts tab of the settings screen: the GSM modem, Telegram and SMS channels, the session
// limit, the resource thresholds, the alert cooldown and the mains-power-loss alert. It loads
// the stored values when it opens, writes them with its own button, and starts or stops the
// power watcher as the power-loss switch moves (before any save; the stored flag changes only
// on save).
//
// Save waits for the load. The secrets show masked; only the owner has the eye that reveals
// them, for both fields at once.

#include "features/system_management/utils/alert_settings_form.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <vector>

class QBoxLayout;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kiv {

class LocaleProvider;
class NoticeBanner;
class PasswordField;
class PowerStateService;
class Preferences;
class RbacProvider;
class SecureStore;

class SettingsAlertsTab : public QWidget {
    Q_OBJECT
public:
    SettingsAlertsTab(LocaleProvider& locale, const RbacProvider& rbac, Preferences& preferences, SecureStore& secrets,
                      PowerStateService& powerState, QWidget* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    bool isSaving() const { return m_saving; }
    bool acLossEnabled() const { return m_acLoss; }
    // The layout classes in force: GSM fields side by side, channel and bottom boxes side by
    // side, session limit beside the thresholds box, threshold groups side by side, phone.
    struct LayoutClass {
        bool gsmWide = false, pairsWide = false, thresholdRow = false, groupsWide = false, phone = false;
        bool operator==(const LayoutClass&) const = default;
    };
    LayoutClass layoutClass() const { return m_class; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* field(QLineEdit* edit, const QString& key, QLabel** label);
    QFrame* section(const QString& key, const QString& icon, const QColor& accent, QLabel** title, QVBoxLayout** body);
    QWidget* thresholdField(QLineEdit* edit, const QString& key, const QColor& colour, QLabel** label);
    QWidget* thresholdGroup(const QString& key, const QString& icon, const QColor& colour, const QString& title,
                            std::vector<QWidget*> fields);
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    void syncPowerWatcher();
    void setAcLoss(bool on);
    void setRevealed(bool shown);
    void updatePowerCard();
    void updateSaveButton();
    void applyTexts();
    void relayout(bool force = false);
    AlertSettingsForm formOfFields() const;
    void fillFields(const AlertSettingsForm& form);

    LocaleProvider& m_locale;
    const RbacProvider& m_rbac;
    Preferences& m_preferences;
    SecureStore& m_secrets;
    PowerStateService& m_powerState;

    QVBoxLayout* m_column = nullptr;
    NoticeBanner* m_info = nullptr;
    QLineEdit *m_comPort, *m_gsmTo, *m_chatId, *m_accountSid, *m_fromNumber, *m_toNumber;
    PasswordField *m_botToken, *m_authToken;
    QLineEdit *m_maxSessions, *m_cpuWarn, *m_cpuCrit, *m_ramWarn, *m_ramCrit, *m_disk, *m_cooldown;
    QLabel *m_comPortLabel, *m_gsmToLabel, *m_botTokenLabel, *m_chatIdLabel, *m_sidLabel, *m_authLabel, *m_fromLabel,
        *m_toLabel, *m_maxSessionsLabel, *m_cpuWarnLabel, *m_cpuCritLabel, *m_ramWarnLabel, *m_ramCritLabel,
        *m_diskLabel, *m_cooldownLabel;
    QLabel *m_gsmTitle, *m_tgTitle, *m_smsTitle, *m_thrTitle, *m_sysThrTitle, *m_acTitle, *m_coolTitle;
    QLabel *m_gsmNote, *m_tgDesc, *m_sysThrNote, *m_acDesc, *m_coolDesc;
    QLabel *m_acSwitchLabel, *m_acState, *m_activeBadge, *m_minUnit;
    QFrame* m_acCard = nullptr;
    QCheckBox* m_acSwitch = nullptr;
    QPushButton* m_save = nullptr;
    QBoxLayout *m_gsmRow, *m_channelsRow, *m_bottomRow, *m_thresholdBlock, *m_groupsRow;

    LayoutClass m_class;
    bool m_classSet = false;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_acLoss = false;
    bool m_telegramRead = false, m_smsTokenRead = false;
    bool m_telegramEdited = false, m_smsTokenEdited = false;
};

}  // namespace kiv
