// Pictures of the settings screen and the logs screen inside the root view, English and Arabic,
// on the desktop window and in the phone preview: the owner's Alerts tab, a delegate's single
// tab, the logs over a trail of several hundred entries with filters, the date-range dialog and
// the export menu. Saved only when KIV_SCREENSHOT_DIR names a folder; the checks hold either way.

#include "console/root_view_fixture.h"
#include "core/domain/accounts/system_role.h"
#include "features/system_management/models/audit_log_list_model.h"
#include "core/routing/app_routes.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/screens/logs_screen.h"
#include "features/system_management/screens/settings_screen.h"
#include "widgets/admin_filter_dropdown.h"
#include "widgets/export_dropdown_button.h"
#include "widgets/kiv_segmented_slicer.h"
#include "widgets/navigator.h"

#include <QDialog>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>

namespace kiv::test {
namespace {

// Starts the whole app again for every language and device, signs a user in beforehand, walks to a
// screen by route and takes pictures on the way. The checks between the pictures look at widths,
// tab names and row counts. Entries for the logs are written through the provider that the running
// app holds, so fillTrail() needs start() first.
class SettingsLogsScreenshots : public RootViewFixture {
protected:
    void SetUp() override
    {
        RootViewFixture::SetUp();
        // A picture taken in the middle of a slide would differ from run to run. The switch is
        // static and outlives the fixture, so TearDown turns it on again for later tests.
        KivSegmentedSlicer::setAnimationsEnabled(false);
    }
    void TearDown() override
    {
        KivSegmentedSlicer::setAnimationsEnabled(true);
        RootViewFixture::TearDown();
    }
    void start(const QString& lang, bool phone, const SystemUser& user)
    {
        // The user is set before the app is built, so the root view comes up with that user's
        // rights.
        RbacSession::setActiveUser(user);
        startApp(lang, phone);
    }
    static SystemUser owner()
    {
        SystemUser u;
        u.id = QStringLiteral("owner_1");
        u.displayName = QStringLiteral("Ali");
        u.role = SystemRole::owner();
        return u;
    }
    // Pending events are run first so that the layout is final when the picture is taken. Without
    // a widget the whole app is taken; 412 goes with the phone and 1280 with the desktop.
    void shoot(const QString& name, const QString& lang, bool phone, QWidget* what = nullptr)
    {
        settle();
        saveScreenshot(what ? what : app.get(), name, lang, phone ? 412 : 1280);
    }
    // A trail of several hundred entries across the modules and severities.
    void fillTrail()
    {
        RbacProvider& rbac = app->tree().read<RbacProvider>();
        const std::array<std::pair<const char*, SystemModule>, 6> kinds{{{"SSH_COMMAND", SystemModule::network},
                                                                         {"DELEGATE_CREATED", SystemModule::auth},
                                                                         {"CARD_BATCH_DELETED", SystemModule::inventory},
                                                                         {"SHOP_UPDATED", SystemModule::clients},
                                                                         {"LEDGER_EDIT", SystemModule::financial},
                                                                         {"RAM_WARNING", SystemModule::system}}};
        // The remainders spread the entries: 360 over 6 kinds gives 60 of each. Entry 8 is
        // CARD_BATCH_DELETED (8 % 6 = 2) with severity 0 (8 % 4) under the name Ali (8 % 3 = 2).
        // Since 3 divides 6, a kind keeps one name throughout: SSH_COMMAND and SHOP_UPDATED go to
        // Sara, the rest to Ali.
        for (int i = 0; i < 360; ++i) {
            const auto& [action, module] = kinds[std::size_t(i % 6)];
            rbac.logDelegatedAction(QString::fromLatin1(action), module, LogSeverity(i % 4),
                                    QStringLiteral("entry %1: a detail line long enough to be cut at the end of a narrow row").arg(i),
                                    QStringLiteral("owner_1"), i % 3 ? QStringLiteral("Ali") : QStringLiteral("Sara"));
        }
    }
};

TEST_F(SettingsLogsScreenshots, SettingsAndLogsInBothLanguagesAndDevices)
{
    for (const bool phone : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (phone ? " phone" : " desktop"));
            // A new app for each pass has to bring an empty trail with it: the exact count of 60
            // below would be 120 if the second pass still saw the entries of the first.
            start(lang, phone, owner());
            Navigator& nav = app->navigator();
            nav.pushNamed(routes::systemSettings);
            auto* settings = qobject_cast<SettingsScreen*>(nav.currentWidget());
            ASSERT_TRUE(settings);
            EXPECT_EQ(settings->tabNames().size(), 3);
            auto* pages = findByKey<QStackedWidget>(settings, QStringLiteral("settings_pages"));
            pages->setCurrentIndex(2);
            settle();
            // The enabled save button is taken as the sign that the tab is ready to be measured
            // and pictured.
            EXPECT_TRUE(waitUntil([&] { return findByKey<QWidget>(settings, QStringLiteral("alerts_save"))->isEnabled(); }));
            // Nothing is cut at the end of the line: the content fits the width it is given.
            auto* scroll = findByKey<QScrollArea>(settings, QStringLiteral("alerts_scroll"));
            EXPECT_LE(findByKey<QWidget>(settings, QStringLiteral("alerts_content"))->minimumSizeHint().width(),
                      scroll->viewport()->width());
            shoot(QStringLiteral("settings_alerts"), lang, phone);
            // The whole tab, below the fold too.
            shoot(QStringLiteral("settings_alerts_content"), lang, phone, findByKey<QWidget>(settings, QStringLiteral("alerts_content")));

            fillTrail();
            nav.pushNamed(routes::systemLogs);
            auto* logs = qobject_cast<LogsScreen*>(nav.currentWidget());
            ASSERT_TRUE(logs);
            // At least 360, because the app may have logged entries of its own by now.
            EXPECT_GE(logs->model().rowCount(), 360);
            // The same rule as for the alerts: the least width the screen asks for must fit the
            // width it has, in the phone preview too.
            EXPECT_LE(logs->minimumSizeHint().width(), logs->width());
            shoot(QStringLiteral("logs"), lang, phone);
            AuditLogFilter filter;
            filter.module = SystemModule::inventory;
            filter.search = QStringLiteral("entry");
            filter.range = AuditDateRange{QDate::currentDate(), QDate::currentDate()};
            logs->setFilter(filter);
            // Inventory is one kind of six, so 360 / 6 = 60 remain. The search word occurs in
            // every detail line and the range starts and ends today, so neither takes away more.
            EXPECT_EQ(logs->model().rowCount(), 60);
            shoot(QStringLiteral("logs_filtered"), lang, phone);

            // The task ends when the dialog is answered. It is started without being awaited, so
            // that the test can go on and picture the open dialog.
            detach(logs->pickDateRange());
            settle();
            auto* dialog = logs->findChild<QDialog*>(QStringLiteral("logs_date_dialog"));
            ASSERT_TRUE(dialog);
            shoot(QStringLiteral("logs_date_dialog"), lang, phone, dialog);
            // Rejecting lets the waiting task finish while the logs screen still exists.
            dialog->reject();
            settle();

            QMenu* menu = logs->exportButton()->menu();
            // popup() returns at once, where exec() would block until the menu is closed. The
            // point is the lower left corner of the button in screen coordinates.
            menu->popup(logs->exportButton()->mapToGlobal(QPoint(0, logs->exportButton()->height())));
            settle();
            EXPECT_EQ(menu->actions().size(), 2);
            shoot(QStringLiteral("logs_export_menu"), lang, phone, menu);
            // The menu is a window of its own and would otherwise stay open into the next pass.
            menu->hide();
            settle();
        }
    }
}

TEST_F(SettingsLogsScreenshots, ADelegateSeesOnlyTheAlertsTab)
{
    SystemUser delegate = owner();
    delegate.id = QStringLiteral("u_perm");
    delegate.displayName = QStringLiteral("Sara");
    delegate.role = SystemRole::fromId(QStringLiteral("partner"));
    // The role's own permissions are emptied, so the one added below is all this user has.
    delegate.role.permissions = PermissionSet{};
    delegate.additionalPermissions.insert(SystemPermission::canModifySystemSettings);
    for (const bool phone : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (phone ? " phone" : " desktop"));
            start(lang, phone, delegate);
            RbacSession::setDelegateUsername(QStringLiteral("sara"));
            Navigator& nav = app->navigator();
            nav.pushNamed(routes::systemSettings);
            auto* settings = qobject_cast<SettingsScreen*>(nav.currentWidget());
            ASSERT_TRUE(settings);
            // The whole list is compared, so an extra tab fails. The English name is expected in
            // the Arabic pass as well.
            EXPECT_EQ(settings->tabNames(), QStringList{QStringLiteral("Alerts")});
            shoot(QStringLiteral("settings_delegate"), lang, phone);
        }
    }
}

}  // namespace
}  // namespace kiv::test
