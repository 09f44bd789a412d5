// The settings screen and its Alerts tab offscreen, over the test's own preference file, an
// in-memory secure store that can fail, and a power watcher with a scripted probe.

#include "shell/shell_fixture.h"

#include "core/config/preferences.h"
#include "core/locale/locale_provider.h"
#include "core/platform/power_source_probe.h"
#include "core/security/memory_secure_store.h"
#include "core/security/rbac_session.h"
#include "core/security/secure_storage_service.h"
#include "core/services/power_state_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/screens/settings_alerts_tab.h"
#include "features/system_management/screens/settings_screen.h"
#include "features/system_management/utils/alert_settings_form.h"
#include "providers/settings_provider.h"
#include "support/screen_helpers.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"
#include "widgets/password_field.h"
#include "widgets/toast.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// Answers with a default reading and runs no system tool, so the watcher can be started on any
// machine.
class MainsProbe : public PowerSourceProbe {
public:
    QCoro::Task<PowerSourceReading> query() override { co_return PowerSourceReading{}; }
    QString toolName() const override { return QStringLiteral("test"); }
};

// Keeps everything the Alerts tab reads and writes within the test: preferences in a temporary
// folder, secrets in memory, power readings from the probe above, and floating messages in a list.
// A test usually opens the tab, types into fields found by key, saves, and then compares three
// places: the last message, the file read again from disk, and the vault. Opening a second time
// stands for leaving the screen and coming back, since it builds a new tab on the same stores.
class SettingsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The preference file lives in this folder, so nothing below makes sense without it and
        // the setup stops here.
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        RbacSession::setActiveUser(ownerUser());
    }
    void TearDown() override
    {
        // The tab is destroyed and the events it left are run while the stores and the message
        // list are still there. The presenter, which captures the fixture, is taken out
        // afterwards.
        tab.reset();
        settle();
        FloatingMessages::setPresenter({});
        RbacSession::resetForTests();
    }
    // A second call replaces the tab and deletes the old one, so widgets found earlier are
    // dangling and must be looked up again.
    SettingsAlertsTab* openTab(int width = 1000)
    {
        tab = std::make_unique<SettingsAlertsTab>(locale, rbac, *prefs, vault, power);
        tab->resize(width, 900);
        tab->show();
        // Loading is asynchronous. Text typed before it ends could be overwritten by the stored
        // values.
        EXPECT_TRUE(waitUntil([&] { return tab->isLoaded(); }));
        return tab.get();
    }
    QLineEdit* edit(const QString& key) const { return findByKey<QLineEdit>(tab.get(), key); }
    // Types through key events, as a user would, over the selected old text. An empty text has no
    // keys to send and would leave the old value in place, so Delete is pressed instead.
    void setText(const QString& key, const QString& text)
    {
        QLineEdit* e = edit(key);
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, text);
    }
    void save()
    {
        // The count from before the click lets a test save more than once: an older message cannot
        // be mistaken for the new one. Waiting for isSaving to end as well means the stores can be
        // read right after.
        const std::size_t before = messages.size();
        QTest::mouseClick(findByKey<QPushButton>(tab.get(), QStringLiteral("alerts_save")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return messages.size() > before && !tab->isSaving(); }));
    }
    // The raw bytes, so that a damaged file can be compared without parsing. A file that cannot be
    // opened gives an empty array.
    QByteArray fileBytes() const
    {
        QFile f(prefs->filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Removes its folder when destroyed. It is declared before the preferences so that it outlives
    // them.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    MemorySecureStore vault;
    PowerStateService power{std::make_unique<MainsProbe>()};
    LocaleProvider locale;
    RbacProvider rbac;
    std::vector<FloatingMessage> messages;
    // Declared last and therefore destroyed first, before the stores and services it was built
    // from.
    std::unique_ptr<SettingsAlertsTab> tab;
};

}  // namespace

TEST_F(SettingsTest, AlertsRoundTripThroughThePreferenceFileAndTheVault)
{
    openTab();
    setText(QStringLiteral("alerts_com_port"), QStringLiteral("  COM7 "));
    setText(QStringLiteral("alerts_gsm_to"), QStringLiteral("+964700 "));
    setText(QStringLiteral("alerts_bot_token"), QStringLiteral(" 123:abc "));
    setText(QStringLiteral("alerts_chat_id"), QStringLiteral("-100"));
    setText(QStringLiteral("alerts_auth_token"), QStringLiteral("tw-secret"));
    // Four kinds of number: 150 is cut to the upper limit of 100, "abc" is no number and falls
    // back to 88, 5000 minutes is cut to 1440, and -5 sessions is stored as it is.
    setText(QStringLiteral("alerts_cpu_warn"), QStringLiteral("150"));
    setText(QStringLiteral("alerts_ram_crit"), QStringLiteral("abc"));
    setText(QStringLiteral("alerts_cooldown_minutes"), QStringLiteral("5000"));
    setText(QStringLiteral("alerts_max_sessions"), QStringLiteral("-5"));
    save();
    EXPECT_EQ(messageTextsOf(messages).back(), QStringLiteral("Alert settings saved."));
    EXPECT_EQ(messages.back().colour, Toast::successColor());
    // The fields keep the text as typed.
    EXPECT_EQ(edit(QStringLiteral("alerts_cpu_warn"))->text(), QStringLiteral("150"));

    // A second object on the same path reads what reached the disk, not what the first one holds
    // in memory.
    Preferences reread(prefs->filePath());
    EXPECT_EQ(reread.getString(AlertSettingsForm::kComPortKey), QStringLiteral("COM7"));
    EXPECT_EQ(reread.getString(AlertSettingsForm::kGsmToNumberKey), QStringLiteral("+964700"));
    EXPECT_EQ(reread.getInt(AlertSettingsForm::kCpuWarnKey), 100);
    EXPECT_EQ(reread.getInt(AlertSettingsForm::kRamCritKey), 88);
    EXPECT_EQ(reread.getInt(AlertSettingsForm::kCooldownKey), 1440);
    EXPECT_EQ(reread.getInt(AlertSettingsForm::kMaxSessionsKey), -5);
    // The value is optional, and an empty optional does not equal false. This passes when the
    // switch, which was not touched, was really written to the file.
    EXPECT_EQ(reread.getBool(AlertSettingsForm::kAcLossKey), false);
    // The SMS token belongs in the vault and must not turn up in the preference file under its old
    // key.
    EXPECT_FALSE(reread.containsKey(SecureStorageService::kLegacySmsAuthTokenPreference));
    EXPECT_EQ(vault.values().value(SecureStorageService::kTelegramBotToken), QStringLiteral("123:abc"));
    EXPECT_EQ(vault.values().value(SecureStorageService::kSmsAuthToken), QStringLiteral("tw-secret"));

    // Opened again: the stored values, clamped.
    openTab();
    EXPECT_EQ(edit(QStringLiteral("alerts_cpu_warn"))->text(), QStringLiteral("100"));
    EXPECT_EQ(edit(QStringLiteral("alerts_cooldown_minutes"))->text(), QStringLiteral("1440"));
    EXPECT_EQ(edit(QStringLiteral("alerts_bot_token"))->text(), QStringLiteral("123:abc"));
    EXPECT_EQ(edit(QStringLiteral("alerts_auth_token"))->text(), QStringLiteral("tw-secret"));
}

// Empty fields can mean that the user cleared them or that the vault could not be read. After a
// failed read, saving must not replace the stored secrets with the empty text.
TEST_F(SettingsTest, AFailedVaultReadLeavesTheTokensStoredOnSave)
{
    vault.values()[SecureStorageService::kTelegramBotToken] = QStringLiteral("kept-token");
    vault.values()[SecureStorageService::kTelegramChatId] = QStringLiteral("kept-chat");
    vault.values()[SecureStorageService::kSmsAuthToken] = QStringLiteral("kept-sms");
    vault.failReads(true);
    openTab();
    EXPECT_TRUE(edit(QStringLiteral("alerts_bot_token"))->text().isEmpty());
    EXPECT_TRUE(edit(QStringLiteral("alerts_auth_token"))->text().isEmpty());
    // Reads work again before the save and writes were not blocked at any time, so tokens that
    // survive do so because the tab left them alone.
    vault.failReads(false);
    setText(QStringLiteral("alerts_com_port"), QStringLiteral("COM2"));
    save();
    EXPECT_EQ(vault.values().value(SecureStorageService::kTelegramBotToken), QStringLiteral("kept-token"));
    EXPECT_EQ(vault.values().value(SecureStorageService::kTelegramChatId), QStringLiteral("kept-chat"));
    EXPECT_EQ(vault.values().value(SecureStorageService::kSmsAuthToken), QStringLiteral("kept-sms"));
    EXPECT_EQ(Preferences(prefs->filePath()).getString(AlertSettingsForm::kComPortKey), QStringLiteral("COM2"));
}

// Preferences and secrets are saved separately. When the vault refuses, the port is already in the
// file and stays there, the message turns red, and the button is usable for another try.
TEST_F(SettingsTest, AFailedSecretWriteIsRedAndKeepsThePreferences)
{
    openTab();
    setText(QStringLiteral("alerts_bot_token"), QStringLiteral("new-token"));
    setText(QStringLiteral("alerts_com_port"), QStringLiteral("COM9"));
    // Set after loading and typing, so the failure falls on the save.
    vault.failWrites(true);
    save();
    EXPECT_EQ(messages.back().colour, Toast::errorColor());
    // The start of the text is compared because the store's own error follows the colon.
    EXPECT_TRUE(messages.back().text.startsWith(
        QStringLiteral("Settings saved, but the Telegram or SMS secrets could not be stored: ")));
    EXPECT_EQ(Preferences(prefs->filePath()).getString(AlertSettingsForm::kComPortKey), QStringLiteral("COM9"));
    EXPECT_FALSE(vault.values().contains(SecureStorageService::kTelegramBotToken));
    EXPECT_TRUE(findByKey<QPushButton>(tab.get(), QStringLiteral("alerts_save"))->isEnabled());
}

// The preferences are written before the secrets, and a refusal there ends the save. The empty
// vault at the end shows that the typed token did not get through.
TEST_F(SettingsTest, ARefusedPreferenceWriteChangesNothingAndWritesNoSecret)
{
    prefs->setString(AlertSettingsForm::kComPortKey, QStringLiteral("COM1"));
    openTab();
    setText(QStringLiteral("alerts_com_port"), QStringLiteral("COM4"));
    setText(QStringLiteral("alerts_bot_token"), QStringLiteral("typed"));
    // A file that cannot be read is never written over (the tests run as root, for whom a
    // read-only folder is no refusal).
    {
        // The file is damaged after the tab has loaded, so the refusal meets a tab with good
        // values. The inner block closes the file, which flushes the text before it is read back.
        QFile f(prefs->filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{not json");
    }
    const QByteArray before = fileBytes();
    save();
    EXPECT_EQ(messages.back().colour, Toast::errorColor());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(vault.values().isEmpty());
    EXPECT_FALSE(tab->isSaving());
}

// Opening the tab is enough to move the token, no save is needed: the field shows it, the vault
// holds it, and the old key is gone from the file on disk.
TEST_F(SettingsTest, TheOldTokenMovesIntoTheVault)
{
    prefs->setString(SecureStorageService::kLegacySmsAuthTokenPreference, QStringLiteral("legacy-tok"));
    openTab();
    EXPECT_EQ(edit(QStringLiteral("alerts_auth_token"))->text(), QStringLiteral("legacy-tok"));
    EXPECT_EQ(vault.values().value(SecureStorageService::kSmsAuthToken), QStringLiteral("legacy-tok"));
    EXPECT_FALSE(Preferences(prefs->filePath()).containsKey(SecureStorageService::kLegacySmsAuthTokenPreference));
}

// The switch starts the watcher at once, while the flag is stored by a save. The two can therefore
// differ until the tab is opened again, and then the stored flag wins.
TEST_F(SettingsTest, ThePowerSwitchActsBeforeSaveAndReopeningFollowsTheStoredFlag)
{
    openTab();
    EXPECT_FALSE(power.isRunning());
    auto* badge = findByKey<QLabel>(tab.get(), QStringLiteral("alerts_ac_active"));
    EXPECT_FALSE(badge->isVisible());
    // The click goes to the row around the switch, which must work like the switch itself.
    QTest::mouseClick(findByKey<QPushButton>(tab.get(), QStringLiteral("alerts_ac_row")), Qt::LeftButton);
    EXPECT_TRUE(power.isRunning());
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("ACTIVE"));
    EXPECT_EQ(findByKey<QLabel>(tab.get(), QStringLiteral("alerts_ac_state"))->text(),
              QStringLiteral("Monitoring active — polled every 60 seconds via WMIC"));
    // The flag may be missing from the file at this point. Missing and false both mean that
    // nothing has been stored.
    EXPECT_FALSE(Preferences(prefs->filePath()).getBool(AlertSettingsForm::kAcLossKey).value_or(false));
    // Left without saving: the next opening loads the stored flag and stops the watcher.
    openTab();
    EXPECT_FALSE(power.isRunning());
    EXPECT_FALSE(findByKey<QCheckBox>(tab.get(), QStringLiteral("alerts_ac_switch"))->isChecked());
}

// Both secret fields share one shown state: the eye of the first reveals both, and the eye of the
// second hides both again.
TEST_F(SettingsTest, OnlyTheOwnerRevealsBothSecretsTogether)
{
    vault.values()[SecureStorageService::kTelegramBotToken] = QStringLiteral("bot-secret");
    vault.values()[SecureStorageService::kSmsAuthToken] = QStringLiteral("sms-secret");
    openTab();
    auto* bot = findByKey<PasswordField>(tab.get(), QStringLiteral("alerts_bot_token"));
    auto* sms = findByKey<PasswordField>(tab.get(), QStringLiteral("alerts_auth_token"));
    EXPECT_EQ(bot->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sms->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(bot->eyeAction()->isVisible());
    bot->eyeAction()->trigger();
    EXPECT_TRUE(bot->isShown());
    EXPECT_TRUE(sms->isShown());
    sms->eyeAction()->trigger();
    EXPECT_FALSE(bot->isShown());
    EXPECT_FALSE(sms->isShown());

    SystemUser delegate = userWith({SystemPermission::canModifySystemSettings});
    RbacSession::setActiveUser(delegate);
    RbacSession::setDelegateUsername(QStringLiteral("sara"));
    // The new tab is built for the delegate. The two pointers still refer to fields of the deleted
    // tab until they are looked up again.
    openTab();
    bot = findByKey<PasswordField>(tab.get(), QStringLiteral("alerts_bot_token"));
    sms = findByKey<PasswordField>(tab.get(), QStringLiteral("alerts_auth_token"));
    EXPECT_FALSE(bot->eyeAction()->isVisible());
    EXPECT_FALSE(sms->eyeAction()->isVisible());
    // Still filled, masked.
    EXPECT_EQ(bot->text(), QStringLiteral("bot-secret"));
    // Without an eye the delegate has no way to reveal the field here, so it must start out
    // masked.
    EXPECT_EQ(bot->echoMode(), QLineEdit::Password);
}

TEST_F(SettingsTest, AlertsLayoutFollowsTheWidthClasses)
{
    using C = SettingsAlertsTab::LayoutClass;
    // From 1000 to 700 the second and third flags drop, from 700 to 600 the fourth, and from 600
    // to 400 the first. The fifth stays false at all these widths.
    const struct {
        int width;
        C expected;
    } cases[] = {
        {1000, C{true, true, true, true, false}},
        {700, C{true, false, false, true, false}},
        {600, C{true, false, false, false, false}},
        {400, C{false, false, false, false, false}},
    };
    openTab();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // One tab is resized from wide to narrow, so the change from class to class is tested and
        // not just the first layout.
        tab->resize(c.width, 900);
        settle();
        EXPECT_EQ(tab->layoutClass(), c.expected);
    }
    // Every note is shown outside the phone layout.
    EXPECT_TRUE(findByKey<QLabel>(tab.get(), QStringLiteral("alerts_gsm_note"))->isVisible());
}

TEST_F(SettingsTest, SettingsTabsFollowThePermissionsOfTheUser)
{
    Navigator nav;
    SettingsProvider settings;
    // The user is set before the screen is built, since the tabs are chosen for the active user.
    // Each screen is dropped at the end of its check.
    const auto screenFor = [&](const SystemUser& user) {
        RbacSession::setActiveUser(user);
        return std::make_unique<SettingsScreen>(locale, rbac, settings, SettingsScreen::Services{*prefs, vault, power}, nav);
    };
    EXPECT_EQ(screenFor(ownerUser())->tabNames(), (QStringList{"Router", "Router Cleaner", "Alerts"}));
    // The engineer role lacks the cleaner tab but keeps the router. A user with nothing but the
    // settings permission is left with the alerts.
    EXPECT_EQ(screenFor(makeUser(QStringLiteral("e1"), QStringLiteral("Omar"), QStringLiteral("engineer")))->tabNames(),
              (QStringList{"Router", "Alerts"}));
    EXPECT_EQ(screenFor(userWith({SystemPermission::canModifySystemSettings}))->tabNames(), (QStringList{"Alerts"}));
}

TEST_F(SettingsTest, SaveAllWritesTheSettingsAndReportsARefusal)
{
    // Save All writes to the application-wide preferences, which are separate from the fixture's
    // own file. They are pointed into the temporary folder before the provider and the screen are
    // built.
    Preferences::resetInstance(dir.filePath(QStringLiteral("app_prefs.json")));
    Navigator nav;
    SettingsProvider settings;
    auto screen = std::make_unique<SettingsScreen>(locale, rbac, settings, SettingsScreen::Services{*prefs, vault, power}, nav);
    screen->resize(1280, 800);
    screen->show();
    settle();
    auto* button = findByKey<QPushButton>(screen.get(), QStringLiteral("settings_save_all"));
    // The value is changed in the provider and not through a field, so this covers the path from
    // the provider to the file.
    settings.setHotspotDns(QStringLiteral("10.5.50.1"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !messages.empty() && !screen->isSaving(); }));
    EXPECT_EQ(messages.back().text, QStringLiteral("Configuration saved successfully."));
    EXPECT_EQ(messages.back().colour, Toast::successColor());
    Preferences& app = Preferences::instance();
    // Reads the file again, so the keys below are checked against the disk.
    app.reload();
    // One setting was changed, yet all seven keys must be there: the save writes the unchanged
    // values too.
    for (const QString& key : {AppSettings::kProvisioningEngineKey, AppSettings::kUsernamePrefixKey, AppSettings::kPurgeUsedDaysKey,
                               AppSettings::kPurgeExpiredDaysKey, AppSettings::kLowStockPercentKey,
                               AppSettings::kBackupFrequencyKey, AppSettings::kHotspotDnsKey})
        EXPECT_TRUE(app.containsKey(key)) << key.toStdString();
    EXPECT_EQ(app.getString(AppSettings::kHotspotDnsKey), QStringLiteral("10.5.50.1"));

    // A file that cannot be read refuses the write: red, the file as it was, the button usable.
    {
        // The app has already loaded its preferences, so the damage is first met when the save
        // goes to the file. The block closes it before the click.
        QFile f(app.filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{broken");
    }
    // The wait below ends at the first message in the list, so the success message from before has
    // to go.
    messages.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !messages.empty() && !screen->isSaving(); }));
    EXPECT_EQ(messages.back().colour, Toast::errorColor());
    QFile f(app.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The broken text must be left byte for byte; replacing it would destroy whatever could still
    // be recovered from it.
    EXPECT_EQ(f.readAll(), QByteArray("{broken"));
    EXPECT_TRUE(button->isEnabled());
    // The label is back to its idle text after the refusal, so the user can press it again.
    EXPECT_EQ(button->text(), QStringLiteral("Save All"));
}
