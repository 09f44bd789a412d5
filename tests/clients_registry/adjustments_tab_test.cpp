// The settings dialog's adjustments tab: narrow or wide by the window's size, one form kept
// through every change of layout (with what was typed), the dialog's page, and its pictures
// over the seeded business with the editor open and with the shop details.

#include "clients_screen_fixture.h"

#include "features/accounts/data/approval_service.h"
#include "features/clients_registry/models/adjustable_transaction_model.h"
#include "features/clients_registry/screens/clients_settings_dialog.h"
#include "features/clients_registry/screens/tabs/adjustments_tab.h"
#include "features/clients_registry/widgets/adjustment_request_form.h"
#include "features/clients_registry/widgets/pending_adjustments_queue.h"
#include "support/seeded_business.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>

// Not the whole of kiv: the suite is named after the tab.
using namespace kiv::test;
using kiv::AdjustmentRequestForm;
using kiv::AdjustmentRequestText;
using kiv::ApprovalService;
using kiv::ClientsScreen;
using kiv::ClientsSettingsDialog;
using kiv::ShopTransaction;

namespace {

// Checks that the tab changes layout with its size without losing the form or its typed text. The
// fixture builds one tab on the first call of tab() and afterwards only resizes it, so a test can
// follow the same object through several layouts. Two tests drive that tab directly and compare
// form pointers, field text and the layouts() counter. The other two open the settings dialog over
// a host window and take the tab from its current page. Sizes and selections are followed by
// settle() where the test then reads a layout that has to catch up.
class AdjustmentsTab : public ClientsScreenFixture {
protected:
    void TearDown() override
    {
        // The tab was built on registry(), rbac and locale, so it goes before the base teardown
        // can take any of them away.
        m_tab.reset();
        ClientsScreenFixture::TearDown();
    }

    kiv::AdjustmentsTab& tab(QSize size)
    {
        if (!m_tab) {
            m_tab = std::make_unique<kiv::AdjustmentsTab>(registry(), *rbac, locale);
            m_tab->show();
        }
        m_tab->resize(size);
        settle();
        return *m_tab;
    }

    std::unique_ptr<kiv::AdjustmentsTab> m_tab;
};

// The scroll area the widget sits in.
QScrollArea* paneOf(QWidget* w)
{
    // The walk starts at the parent, so a scroll area passed in is not its own answer, and the
    // nearest enclosing one wins. The widget must not be null.
    for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    return nullptr;
}

}  // namespace

TEST_F(AdjustmentsTab, NarrowOrWideByTheWindow)
{
    // Narrow means a width under 600 or a height under 640. 599×900 fails by width alone, 1000×639
    // by height alone, and 600×640 sits exactly on both limits and is wide.
    const struct {
        QSize size;
        bool narrow;
    } cases[] = {{{1000, 600}, true}, {{1000, 700}, false}, {{599, 900}, true}, {{600, 640}, false}, {{1000, 639}, true}};
    for (const auto& c : cases) {
        // The same tab serves every row and the rows alternate, so each one after the first also
        // tests a switch from the other layout.
        kiv::AdjustmentsTab& t = tab(c.size);
        EXPECT_EQ(t.isNarrow(), c.narrow) << c.size.width() << "×" << c.size.height();
        // Narrow: one scrolling column with the queue under the form; wide: the form's own pane.
        QScrollArea* pane = paneOf(t.form());
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->objectName(), c.narrow ? QStringLiteral("adjust_scroll") : QStringLiteral("adjust_form_pane"));
        ASSERT_TRUE(t.queue());
        EXPECT_EQ(t.queue()->isEmbedded(), c.narrow);
        EXPECT_TRUE(t.queue()->isVisible());
        EXPECT_TRUE(t.form()->isVisible());
    }
}

TEST_F(AdjustmentsTab, TheSwitchKeepsTheSameFormAndWhatWasTyped)
{
    saveShop(QStringLiteral("S1"));
    save({typedSale(QStringLiteral("t1"), QStringLiteral("S1"), at(2026, 6, 5), 300, 300, {{QStringLiteral("Gold"), 10}})});
    kiv::AdjustmentsTab& t = tab({1000, 700});
    ASSERT_FALSE(t.isNarrow());
    AdjustmentRequestForm* form = t.form();
    form->pickShop(QStringLiteral("S1"));
    form->selectTransaction(QStringLiteral("t1"));
    QLineEdit* count = form->countField(QStringLiteral("Gold"));
    ASSERT_TRUE(count);
    count->setText(QStringLiteral("12"));
    // Only the difference from this count matters below, so the layouts made while opening the tab
    // don't disturb the test.
    const int made = t.layouts();

    // The returned reference is dropped because t already names this tab.
    tab({1000, 600});
    ASSERT_TRUE(t.isNarrow());
    // Equal pointers prove that the form was moved between layouts and not rebuilt from saved
    // values.
    EXPECT_EQ(t.form(), form);
    EXPECT_EQ(form->countField(QStringLiteral("Gold")), count);
    EXPECT_EQ(count->text(), QStringLiteral("12"));
    // The sale has 10 Gold for 300, which is 30 each, so the typed 12 gives 360.00.
    EXPECT_EQ(form->totalText(), QStringLiteral("360.00"));
    // Qt hides a widget that gets a new parent until it is shown again, so being present in the
    // new layout is not enough.
    EXPECT_TRUE(count->isVisible());

    tab({1000, 700});
    EXPECT_FALSE(t.isNarrow());
    EXPECT_EQ(t.form(), form);
    EXPECT_EQ(count->text(), QStringLiteral("12"));
    // One layout for going narrow and one for coming back.
    EXPECT_EQ(t.layouts(), made + 2);
    // A new size of the same class lays nothing out again.
    tab({1200, 800});
    EXPECT_EQ(t.layouts(), made + 2);
}

TEST_F(AdjustmentsTab, TheSettingsDialogShowsItAndFollowsTheProgramsWindow)
{
    // Each row starts in one class and is later resized into the other, so both directions are
    // covered.
    for (const auto& [window, narrow] : {std::pair{QSize(1280, 720), false}, {QSize(1000, 600), true}}) {
        QWidget host;
        host.resize(window);
        host.show();
        // The dialog is declared after host and is therefore destroyed first. A host that died
        // earlier would delete its child dialog, which lives on the stack.
        ClientsSettingsDialog dialog({registry(), *rbac, locale, ApprovalService::instance(), db()}, &host);
        dialog.show();
        dialog.setCurrentTab(ClientsSettingsDialog::adjustments);
        settle();
        auto* page = qobject_cast<kiv::AdjustmentsTab*>(dialog.currentPage());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->isNarrow(), narrow) << window.width() << "×" << window.height();
        AdjustmentRequestForm* form = page->form();
        // Only the host is resized. The dialog is left alone, so a change in the page shows that
        // it follows the window behind it.
        host.resize(narrow ? QSize(1280, 720) : QSize(1000, 600));
        settle();
        EXPECT_EQ(page->isNarrow(), !narrow);
        EXPECT_EQ(page->form(), form);
    }
}

TEST_F(AdjustmentsTab, Pictures)
{
    AppLook look;
    const SeededBusiness business = seedBusiness(db(), clients(), prefs(), at(2026, 6, 15));
    // A null device is the plain desktop look. The phone is tall enough at 915 but only 412 wide,
    // so it is narrow by width, while 1000×600 is narrow by height.
    const struct {
        const char* device;
        QSize size;
        const char* name;
    } shots[] = {{nullptr, {1280, 720}, "wide"}, {nullptr, {1000, 600}, "narrow"}, {"phone", {412, 915}, "phone"}};
    for (const auto& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.name) + " " + lang.toStdString());
            AppLook::use(locale, lang, shot.device);
            closeScreen();
            ClientsScreen& s = screen(shot.size);
            // Local to the round, so it is gone before the next round closes the screen that is
            // its parent.
            ClientsSettingsDialog dialog({registry(), *rbac, locale, ApprovalService::instance(), db()}, &s);
            dialog.show();
            dialog.setCurrentTab(ClientsSettingsDialog::adjustments);
            settle();
            auto* page = qobject_cast<kiv::AdjustmentsTab*>(dialog.currentPage());
            ASSERT_TRUE(page);
            EXPECT_EQ(page->isNarrow(), shot.size.height() < 640 || shot.size.width() < 600);
            AdjustmentRequestForm* form = page->form();
            form->pickShop(SeededBusiness::kSteady);
            settle();
            // All three pictures are filed under the main window's width, not that of the dialog
            // or the popup.
            const int width = s.window()->width();
            // Taken while a shop is picked but no transaction is, which is the state that shows
            // the shop's details.
            saveScreenshot(&dialog, QStringLiteral("clients_registry_adjustments_details_") + QLatin1String(shot.name), lang, width);
            // Stops the test before front() is called on an empty list.
            ASSERT_GT(form->transactionModel().rowCount(), 0);
            const ShopTransaction first = form->transactionModel().transactions().front();
            form->selectTransaction(first.id);
            ASSERT_TRUE(form->editorShown());
            // A transaction without count rows has no field to change, and its editor is pictured
            // as it opened.
            if (form->countRowCount() > 0) {
                QLineEdit* field = form->countField(AdjustmentRequestText::countRows(first).front().label);
                // Two more than the saved count, for example 12 for 10, so that the picture shows
                // an edited request.
                field->setText(QString::number(AdjustmentRequestText::countRows(first).front().original + 2));
            }
            settle();
            saveScreenshot(&dialog, QStringLiteral("clients_registry_adjustments_editor_") + QLatin1String(shot.name), lang, width);
            form->transactionChoice()->showPopup();
            settle();
            // The open list is a window of its own, so a picture of the dialog would not contain
            // it. The view's window is taken instead.
            saveScreenshot(form->transactionChoice()->view()->window(),
                           QStringLiteral("clients_registry_adjustments_list_") + QLatin1String(shot.name), lang, width);
            form->transactionChoice()->hidePopup();
            dialog.reject();
            settle();
        }
    }
}
