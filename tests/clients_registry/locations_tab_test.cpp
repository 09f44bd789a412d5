// The zones tab: adding (trimmed, blanks and duplicates dropped, at most five), the rights of
// each user, a delegate's deletion through the approvals, and a zone list the store refuses.

#include "registry_dialog_fixture.h"

#include "features/accounts/data/approval_context.h"
#include "features/clients_registry/models/zone_list_model.h"
#include "features/clients_registry/screens/tabs/locations_tab.h"
#include "features/clients_registry/widgets/zone_row_delegate.h"
#include "core/utils/detach.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// Builds the tab on the fixture's registry and drives it through its real widgets: keys go to the
// name field, clicks to the list. The tests therefore cover the wiring between screen, model and
// registry as well as the model's own rules.
class LocationsTabTest : public RegistryDialogFixture {
protected:
    // The tab is made on the first call and kept afterwards, so a test can put zones in the
    // registry or switch the user before it opens.
    LocationsTab& tab()
    {
        if (!m_tab) {
            // The arguments below are evaluated in no fixed order, so this call puts whatever
            // registry() prepares in place before *rbac is dereferenced.
            registry();
            m_tab = std::make_unique<LocationsTab>(registry(), *rbac, locale, ApprovalService::instance());
            m_tab->resize(800, 600);
            m_tab->show();
        }
        return *m_tab;
    }
    void TearDown() override
    {
        // The tab was built on the registry and rbac, so it goes before the base class takes its
        // own state down.
        m_tab.reset();
        RegistryDialogFixture::TearDown();
    }

    // setText() works on a disabled field too, so a test can offer a name that a user without the
    // right could not type. The field is left as the tab leaves it, which tells whether the name
    // was taken.
    void add(const QString& name)
    {
        tab().nameField()->setText(name);
        QTest::keyClick(tab().nameField(), Qt::Key_Return);
    }

    // Each row reads as number and name, such as "1 North", so one comparison checks both the
    // order and the numbering.
    QStringList rows()
    {
        QStringList shown;
        const ZoneListModel& m = tab().model();
        for (int r = 0; r < m.rowCount(); ++r)
            shown << QString::number(m.index(r, 0).data(ZoneListModel::NumberRole).toInt()) + QLatin1Char(' ') +
                         m.index(r, 0).data().toString();
        return shown;
    }

    // The delegate answers with an empty rectangle when the row has no such button for the active
    // user.
    bool deleteShown(const QString& zone)
    {
        const QModelIndex index = tab().model().index(tab().model().rowOf(zone), 0);
        return !tab().rowDelegate()->actionRect(index, ZoneRowDelegate::kDelete).isEmpty();
    }

    // Presses the row's delete button and answers the question.
    void deleteZone(const QString& zone, bool yes)
    {
        const QModelIndex index = tab().model().index(tab().model().rowOf(zone), 0);
        const QRect button = tab().rowDelegate()->actionRect(index, ZoneRowDelegate::kDelete);
        // A failed ASSERT leaves only this helper and the calling test runs on, so callers check
        // the outcome themselves.
        ASSERT_FALSE(button.isEmpty());
        // The button is painted by the delegate and is no widget, so the click goes to the list's
        // viewport at the button's place.
        QTest::mouseClick(tab().list()->viewport(), Qt::LeftButton, {}, button.center());
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* dialog = QApplication::activeModalWidget();
        findByKey<QPushButton>(dialog, yes ? QStringLiteral("confirm_dialog_confirm") : QStringLiteral("confirm_dialog_cancel"))->click();
        settle();
    }

    std::unique_ptr<LocationsTab> m_tab;
};

}  // namespace

TEST_F(LocationsTabTest, AddsTrimmedNamesUpToFive)
{
    EXPECT_TRUE(findByKey<QLabel>(&tab(), QStringLiteral("zones_empty"))->isVisibleTo(&tab()));
    // Watches the model through the additions and deletions below; in this mode a broken model
    // rule is logged and does not fail the test.
    QAbstractItemModelTester tester(&tab().model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    add(QStringLiteral("  North "));
    add(QStringLiteral("   "));
    // A blank name stays in the field, while a duplicate, just below, clears it.
    EXPECT_EQ(tab().nameField()->text(), QStringLiteral("   "));
    add(QStringLiteral("North"));
    EXPECT_EQ(tab().nameField()->text(), QString());
    for (const char* zone : {"South", "East", "West"})
        add(QString::fromLatin1(zone));
    // Six names were offered so far, but the blank one and the second "North" took no slot.
    EXPECT_EQ(rows(), (QStringList{"1 North", "2 South", "3 East", "4 West"}));
    EXPECT_EQ(tab().addButton()->text(), QStringLiteral("Add Zone"));
    EXPECT_TRUE(tab().addButton()->isEnabled());
    add(QStringLiteral("Centre"));
    EXPECT_EQ(tab().addButton()->text(), QStringLiteral("Slots Full (5/5)"));
    EXPECT_FALSE(tab().addButton()->isEnabled());
    EXPECT_FALSE(tab().nameField()->isEnabled());
    EXPECT_EQ(registry().customLocations(), (QStringList{"North", "South", "East", "West", "Centre"}));
    const QModelIndex second = tab().model().index(1, 0);
    EXPECT_TRUE(tab().rowDelegate()->shownTexts(second).contains(QStringLiteral("Zone 2 of 5")));

    // The owner's deletion: numbers close up.
    deleteZone(QStringLiteral("South"), false);
    // Cancelling the question keeps all five zones.
    EXPECT_EQ(rows().size(), 5);
    deleteZone(QStringLiteral("South"), true);
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 4; }));
    // The number follows the position: East moves from 3 to 2 once South is gone.
    EXPECT_EQ(rows(), (QStringList{"1 North", "2 East", "3 West", "4 Centre"}));
    // The owner's deletion takes effect at once, so no message about an approval appears.
    EXPECT_TRUE(messages.empty());
}

TEST_F(LocationsTabTest, EachUserSeesWhatTheyMayDo)
{
    registry().addCustomLocation(QStringLiteral("North"));
    struct Case {
        const char* name;
        SystemUser user;
        bool canAdd;
        bool canDelete;
    };
    // Holds the same two permissions as "d1" and differs only in the first argument, yet must get
    // neither control.
    SystemUser partner = userWith(QStringLiteral("partner"), {SystemPermission::canManageZones, SystemPermission::canDeleteZones});
    for (const Case& c : std::vector<Case>{
             {"owner", userWith(SystemRole::kOwnerId), true, true},
             {"both rights", userWith(QStringLiteral("d1"), {SystemPermission::canManageZones, SystemPermission::canDeleteZones}), true, true},
             {"manage only", userWith(QStringLiteral("d2"), {SystemPermission::canManageZones}), true, false},
             {"delete only", userWith(QStringLiteral("d3"), {SystemPermission::canDeleteZones}), false, true},
             {"read-only", partner, false, false},
         }) {
        // The tab opens with the first case; the later users reach a tab already on screen, which
        // has to follow the change.
        rbac->setActiveUser(c.user);
        settle();
        EXPECT_EQ(tab().nameField()->isEnabled(), c.canAdd) << c.name;
        EXPECT_EQ(tab().addButton()->isEnabled(), c.canAdd) << c.name;
        EXPECT_EQ(deleteShown(QStringLiteral("North")), c.canDelete) << c.name;
    }
    // Without the right, Enter adds nothing.
    add(QStringLiteral("South"));
    // The loop's last case is still the active user here, so the order of the cases matters to
    // this check.
    EXPECT_EQ(registry().customLocations(), QStringList{QStringLiteral("North")});
}

TEST_F(LocationsTabTest, ADelegatesDeletionWaitsForTheOwner)
{
    registry().addCustomLocation(QStringLiteral("North"));
    registry().addCustomLocation(QStringLiteral("South"));
    rbac->setActiveUser(userWith(QStringLiteral("clerk"), {SystemPermission::canDeleteZones}));
    settle();
    deleteZone(QStringLiteral("North"), true);
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    // Asking again for the same zone files no second request; it only brings the second message.
    deleteZone(QStringLiteral("North"), true);
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messageTexts(), (QStringList{"Request sent to the Owner for approval. It will take effect once approved.",
                                           "This request is already waiting for Owner approval."}));
    EXPECT_EQ(rows(), (QStringList{"1 North", "2 South"}));
    // An ASSERT, because pending().front() below needs an entry to exist.
    ASSERT_EQ(ApprovalService::instance().pendingCount(), 1);

    rbac->setActiveUser(userWith(SystemRole::kOwnerId));
    auto targets = std::make_shared<ApprovalTargets>();
    // A plain pointer: the registry stays owned by the fixture and must outlive the approval.
    targets->clients = &registry();
    ApprovalContext context;
    context.targets = targets;
    EXPECT_EQ(sync(ApprovalService::instance().approve(context, ApprovalService::instance().pending().front().id)), std::nullopt);
    settle();
    // Only the approval removes the zone, and South then closes up to number 1.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("1 South")});
}

TEST_F(LocationsTabTest, AZoneListTheStoreRefusesShowsInRed)
{
    registry().addCustomLocation(QStringLiteral("North"));
    // Opened while the store still accepts writes, so the refused write is the one made by the
    // addition below.
    tab();
    // The preference file's place is taken by a folder: no write can replace it.
    QFile::remove(prefsPath());
    ASSERT_TRUE(QDir().mkpath(prefsPath() + QStringLiteral("/blocked")));
    add(QStringLiteral("South"));
    EXPECT_FALSE(tab().errorText().isEmpty());
    EXPECT_TRUE(findByKey<QLabel>(&tab(), QStringLiteral("zones_error"))->isVisibleTo(&tab()));
    // After a refusal the typed name stays, so it can be tried again without retyping.
    EXPECT_EQ(tab().nameField()->text(), QStringLiteral("South"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("1 North")});
    // The registry's own list must not keep South either, or it would differ from what is stored.
    EXPECT_EQ(registry().customLocations(), QStringList{QStringLiteral("North")});

    deleteZone(QStringLiteral("North"), true);
    EXPECT_FALSE(tab().errorText().isEmpty());
    // A refused deletion leaves the zone in its row, as a refused addition leaves the list without
    // the new one.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("1 North")});
}
