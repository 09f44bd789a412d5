// The blueprint tab driven offscreen over a real card holder: what Save refuses and stores, the
// preset tiles and colour swatches while a blueprint is edited, the name that follows the card
// type unless stored cards carry it, deletions by the owner and a delegate's approval request,
// and the pane bar of narrow widths.

#include "hub_services_fixture.h"
#include "cards_hub_fixture.h"

#include "core/data/local/app_database.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/approval_targets.h"
#include "features/cards/screens/tabs/blueprint_settings_tab.h"
#include "features/cards/utils/kiv_preset.h"
#include "features/cards/widgets/blueprint_tile_grid.h"
#include "features/cards/widgets/vault_card.h"
#include "support/row_views.h"
#include "widgets/row_stamp_delegate.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace kiv;
using namespace kiv::test;

namespace {

// Drives one BlueprintSettingsTab per test with mouse, key and accessibility actions, then checks
// the outcome in the widgets found by key, in the tab's form() and in the templates the holder
// keeps. open() seeds the holder and builds the tab over it, so it has to run before any helper
// that looks up a widget. The signed-in user, the delegate name and the approval requests are
// process-wide, so they are reset around each test. Saves and deletions finish later than the
// click that starts them, which is why the helpers wait before a test asserts.
class BlueprintTabTest : public CardsHubTest {
protected:
    void SetUp() override
    {
        CardsHubTest::SetUp();
        // The switch is static and covers tabs built later, so it is thrown before open() makes
        // one and turned back on in TearDown.
        BlueprintSettingsTab::setAnimationsEnabled(false);
        // Requests live in a single shared instance; one left by an earlier test would upset the
        // pendingCount() checks.
        ApprovalService::resetForTests();
    }
    void TearDown() override
    {
        // The tab was built on a reference to the holder, so it goes first; the base TearDown
        // destroys the holder.
        tab.reset();
        settle();
        BlueprintSettingsTab::setAnimationsEnabled(true);
        // The base SetUp signs the owner in again but leaves the delegate name alone, so a name
        // kept here would reach the next test.
        RbacSession::setDelegateUsername(std::nullopt);
        CardsHubTest::TearDown();
    }

    // The default size shows the wide layout; pass a narrow one, such as 412 x 800, to get the
    // pane bar.
    BlueprintSettingsTab& open(const std::vector<CardTemplate>& templates, QSize size = {1280, 720})
    {
        // This replaces the holder and waits until it has started, so the tab opens with the given
        // blueprints already loaded.
        startVouchers(templates);
        tab = std::make_unique<BlueprintSettingsTab>(*vouchers, locale, blueprintTabServices());
        tab->resize(size);
        tab->show();
        settle();
        return *tab;
    }

    // Looked up afresh at every call, so no test keeps a widget pointer across a save or a load.
    // The key has to exist, because callers use the result unchecked.
    QLineEdit* field(const char* key) { return findByKey<QLineEdit>(tab.get(), QString::fromLatin1(key)); }
    // Replaces the whole text instead of appending; setText() emits textChanged but not
    // textEdited.
    void type(const char* key, const QString& text) { field(key)->setText(text); }
    void clickSave()
    {
        QTest::mouseClick(findByKey<QPushButton>(tab.get(), QStringLiteral("cb_save")), Qt::LeftButton);
        // If no save is running after the click, as when the form was refused, the wait ends at
        // once.
        EXPECT_TRUE(waitUntil([&] { return !tab->isSaving(); }));
        settle();
    }
    // The tiles are painted inside one widget, so a tap is a click at the centre of the tile's
    // rectangle. Indexes count from 0 and preset slots from 1: index 2 is Template 3.
    void tapTile(const char* gridKey, int index)
    {
        auto* grid = findByKey<BlueprintTileGrid>(tab.get(), QString::fromLatin1(gridKey));
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(index).center());
    }
    const BlueprintTileGrid::Tile& tile(const char* gridKey, int index)
    {
        return findByKey<BlueprintTileGrid>(tab.get(), QString::fromLatin1(gridKey))->tiles().at(std::size_t(index));
    }
    // Returns a copy that stays as it was when the holder changes later, or nothing once the
    // blueprint is gone, so tests also use it as an existence check.
    std::optional<CardTemplate> stored(const QString& id) const
    {
        for (const CardTemplate& t : vouchers->cardTemplates())
            if (t.id == id)
                return t;
        return std::nullopt;
    }
    // Answers the delete dialog that the tab opened.
    void answerDelete(bool confirm)
    {
        // The dialog opens from a running coroutine, hence the wait. A failed ASSERT leaves only
        // this helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* dialog = QApplication::activeModalWidget();
        QTest::mouseClick(findByKey<QPushButton>(dialog, confirm ? QStringLiteral("cb_delete_confirm")
                                                                 : QStringLiteral("cb_delete_cancel")),
                          Qt::LeftButton);
    }
    void deleteThroughDialog(const CardTemplate& t, bool confirm = true)
    {
        // Shared with the coroutine, which may still be running if the wait below gives up; a
        // reference to a local would dangle then.
        auto done = std::make_shared<bool>(false);
        // Everything is passed as a parameter because parameters are copied into the coroutine's
        // frame. Captures would sit in the temporary lambda, which is gone before the coroutine
        // resumes.
        detach([](BlueprintSettingsTab* tab, CardTemplate t, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            // Suspends until the dialog is answered, so the coroutine runs detached and the answer
            // is given from outside it.
            co_await tab->confirmDelete(std::move(t));
            *done = true;
        }(tab.get(), t, done));
        answerDelete(confirm);
        ASSERT_TRUE(waitUntil([&] { return *done; }));
        settle();
    }

    std::unique_ptr<BlueprintSettingsTab> tab;
};

// A blueprint bound to a preset slot, which places it in the customized list instead of My
// Templates. The card type is 100 whatever the name says, so "T-5" is of type 100 too.
CardTemplate customized(const QString& id, const QString& name, std::int64_t slot, std::uint32_t colour)
{
    CardTemplate t = blueprint(id, name, 100);
    t.kivTemplateId = slot;
    t.cardColor = colour;
    return t;
}

}  // namespace

// All rows run through one open tab. Refused text stays in the fields, so each row overwrites both
// of them, and stored blueprints pile up, so counts are compared with the size just before the
// row.
TEST_F(BlueprintTabTest, SaveRefusesABadCardTypeOrPriceAndStoresTheRest)
{
    struct Case {
        const char* cardType;
        const char* price;
        const char* message;  // none: stored
        double storedPrice;
    };
    // The two fields are read differently. "100.0" is no valid card type, while "95.0" passes as
    // the whole price 95. A price that reads as a number but is not whole, such as 95.5, inf or
    // nan, is refused; one that is no number at all, such as "abc", counts as no price and is
    // stored as 0.
    const Case cases[] = {
        {"0", "", "Card Type is required (e.g. 100, 250).", 0},
        {"-5", "", "Card Type is required (e.g. 100, 250).", 0},
        {"abc", "", "Card Type is required (e.g. 100, 250).", 0},
        {"100.0", "", "Card Type is required (e.g. 100, 250).", 0},
        {"", "", "Card Type is required (e.g. 100, 250).", 0},
        {"100", "95.5", "Selling price must be a whole number (e.g. 95, 200). No decimals allowed.", 0},
        {"100", "inf", "Selling price must be a whole number (e.g. 95, 200). No decimals allowed.", 0},
        {"100", "nan", "Selling price must be a whole number (e.g. 95, 200). No decimals allowed.", 0},
        {"100", "95", nullptr, 95},
        {"100", "95.0", nullptr, 95},
        {"100", "", nullptr, 0},
        {"100", "abc", nullptr, 0},
    };
    open({});
    // hasFocus() is true only in the active window, so the focus checks below depend on this.
    QApplication::setActiveWindow(tab.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cardType) + " / " + c.price);
        // Without this the exact comparison of the message list would also see the messages of
        // earlier rows.
        messages.clear();
        const std::size_t before = vouchers->cardTemplates().size();
        type("cb_card_type", QString::fromLatin1(c.cardType));
        type("cb_selling_price", QString::fromLatin1(c.price));
        clickSave();
        if (c.message) {
            // The whole list is compared, so a second message for the same click would fail as
            // well.
            EXPECT_EQ(messageTexts(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(vouchers->cardTemplates().size(), before);
            // The form keeps what was typed, and the field at fault takes the focus.
            EXPECT_EQ(field("cb_card_type")->text(), QString::fromLatin1(c.cardType));
            // The field at fault is worked out from the start of the message, which spares the
            // table another column.
            const bool typeAtFault = QString::fromUtf8(c.message).startsWith(QLatin1String("Card Type"));
            EXPECT_TRUE(field(typeAtFault ? "cb_card_type" : "cb_selling_price")->hasFocus());
        } else {
            EXPECT_TRUE(messages.empty());
            ASSERT_EQ(vouchers->cardTemplates().size(), before + 1);
            // New blueprints are appended, so back() is the one just saved.
            EXPECT_EQ(vouchers->cardTemplates().back().salePrice, c.storedPrice);
            // The name is made from the card type, 100 giving T-100. All four accepted rows end up
            // with it, so names are not unique and only ids tell blueprints apart.
            EXPECT_EQ(vouchers->cardTemplates().back().cardName, QStringLiteral("T-100"));
            EXPECT_TRUE(field("cb_card_type")->text().isEmpty());
        }
    }
    // Enter in a field saves as the button does.
    const std::size_t before = vouchers->cardTemplates().size();
    type("cb_card_type", QStringLiteral("250"));
    QTest::keyClick(field("cb_card_type"), Qt::Key_Return);
    // Waits for the stored count instead of isSaving(), which would also be false if the key had
    // done nothing.
    EXPECT_TRUE(waitUntil([&] { return vouchers->cardTemplates().size() == before + 1; }));
    // Two saves within one millisecond still make two blueprints.
    const auto all = vouchers->cardTemplates();
    QSet<QString> ids;
    for (const CardTemplate& t : all)
        ids.insert(t.id);
    // Four accepted rows and the one saved with Enter make five blueprints, so five different ids
    // are expected.
    EXPECT_EQ(ids.size(), qsizetype(all.size()));
}

TEST_F(BlueprintTabTest, SaveDoesNothingForADelegateWithoutTheRight)
{
    open({});
    RbacSession::setActiveUser(userWith({SystemPermission::canDeleteTemplates}));
    // For a permitted user "0" brings a message. The silence checked below shows that the right is
    // tested before the fields are.
    type("cb_card_type", QStringLiteral("0"));
    clickSave();
    type("cb_card_type", QStringLiteral("100"));
    clickSave();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(vouchers->cardTemplates().empty());

    // The field still holds "100" from the ignored click. The same tab, neither hidden nor
    // reloaded, now saves it, so the right counts at the moment of the click.
    RbacSession::setActiveUser(userWith({SystemPermission::canManageTemplates}));
    clickSave();
    EXPECT_EQ(vouchers->cardTemplates().size(), 1u);
}

TEST_F(BlueprintTabTest, PresetTilesWhileABlueprintIsEdited)
{
    // Slot 3 is preset tile index 2, and palette entry 4 is swatch index 4.
    const CardTemplate held = customized(QStringLiteral("c1"), QStringLiteral("T-100"), 3, kBlueprintPalette[4]);
    open({held, blueprint(QStringLiteral("m1"), QStringLiteral("Gold"))});
    EXPECT_TRUE(tile("cb_presets", 2).used);
    EXPECT_EQ(tile("cb_presets", 2).tooltip, QStringLiteral("Template 3 already used"));
    EXPECT_EQ(tile("cb_presets", 0).tooltip, QStringLiteral("Template 1"));

    // Once loaded, the blueprint's own slot and colour turn from used to selected, since it does
    // not compete with itself.
    tab->load(held);
    EXPECT_FALSE(tile("cb_presets", 2).used);
    EXPECT_TRUE(tile("cb_presets", 2).selected);
    EXPECT_FALSE(tile("cb_swatches", 4).used);
    EXPECT_TRUE(tile("cb_swatches", 4).selected);
    tapTile("cb_presets", 2);  // held by the edited blueprint itself: nothing happens
    EXPECT_EQ(tab->form().editingId, QStringLiteral("c1"));

    // T8 starts a new blueprint priced 0.5, which Save refuses until the price is whole.
    tapTile("cb_presets", 7);
    // Leaving edit mode here matters: otherwise the save below would overwrite c1 instead of
    // adding a third blueprint.
    EXPECT_EQ(tab->form().editingId, std::nullopt);
    EXPECT_EQ(field("cb_selling_price")->text(), QStringLiteral("0.5"));
    EXPECT_EQ(findByKey<QPushButton>(tab.get(), QStringLiteral("cb_save"))->text(), QStringLiteral("SAVE BLUEPRINT"));
    type("cb_card_type", QStringLiteral("50"));
    clickSave();
    EXPECT_EQ(messageTexts().last(), QStringLiteral("Selling price must be a whole number (e.g. 95, 200). No decimals allowed."));
    EXPECT_EQ(vouchers->cardTemplates().size(), 2u);
    // Only the price is corrected; the card type 50 is still in the form after the refusal.
    type("cb_selling_price", QStringLiteral("1"));
    clickSave();
    ASSERT_EQ(vouchers->cardTemplates().size(), 3u);
    const CardTemplate added = vouchers->cardTemplates().back();
    EXPECT_EQ(added.kivTemplateId, 8);
    EXPECT_EQ(added.dataUnit, QStringLiteral("MB"));
    // Comparing the full JSON catches a change in any stored field, not just in the slot or the
    // colour.
    EXPECT_EQ(stored(QStringLiteral("c1"))->toJson(), held.toJson());  // the edited one as it was
    EXPECT_TRUE(tile("cb_presets", 7).used);
}

// The tiles are no widgets of their own, so assistive tools reach them only through the child
// interfaces of the grid. These must agree with what a mouse user sees and can do.
TEST_F(BlueprintTabTest, PaintedTilesReadAsNamedButtonsThatPressLikeAClick)
{
    open({customized(QStringLiteral("c1"), QStringLiteral("T-100"), 3, kBlueprintPalette[4])});
    auto* presetGrid = findByKey<BlueprintTileGrid>(tab.get(), QStringLiteral("cb_presets"));
    QAccessibleInterface* presets = QAccessible::queryAccessibleInterface(presetGrid);
    ASSERT_TRUE(presets);
    ASSERT_EQ(presets->childCount(), 15);
    QAccessibleInterface* used = presets->child(2);
    EXPECT_EQ(used->text(QAccessible::Name), QStringLiteral("Template 3 already used"));
    EXPECT_EQ(used->role(), QAccessible::Button);
    EXPECT_TRUE(used->state().disabled);
    // A used tile offers no action, besides being reported as disabled.
    EXPECT_TRUE(used->actionInterface()->actionNames().isEmpty());
    EXPECT_EQ(used->parent(), presets);
    EXPECT_EQ(presets->indexOfChild(used), 2);
    // childAt() takes screen coordinates, hence the mapping from the grid's own.
    const QPoint t8 = presetGrid->mapToGlobal(presetGrid->tileRect(7).center());
    EXPECT_EQ(presets->childAt(t8.x(), t8.y()), presets->child(7));

    QAccessibleInterface* t1 = presets->child(0);
    EXPECT_EQ(t1->text(QAccessible::Name), QStringLiteral("Template 1"));
    EXPECT_FALSE(t1->state().checked);
    t1->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tab->form().presetSlot, 1);
    // The same interface object said unchecked before the press, so it reads the grid's live
    // state.
    EXPECT_TRUE(t1->state().checked);

    QAccessibleInterface* swatches =
        QAccessible::queryAccessibleInterface(findByKey<BlueprintTileGrid>(tab.get(), QStringLiteral("cb_swatches")));
    ASSERT_EQ(swatches->childCount(), 15);
    EXPECT_EQ(swatches->child(4)->text(QAccessible::Name), QStringLiteral("Used by another template"));
    // Pressed even though the tile is in use: the request has to be ignored, and the form must not
    // take that colour.
    swatches->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_NE(tab->form().colour, kBlueprintPalette[4]);
    swatches->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tab->form().colour, kBlueprintPalette[0]);
    EXPECT_TRUE(swatches->child(0)->state().checked);
}

TEST_F(BlueprintTabTest, TheTypeNameFollowsTheCardTypeUnlessCardsCarryIt)
{
    // Both start with the same name and type, so the only difference between the two saves is the
    // voucher inserted in between.
    open({blueprint(QStringLiteral("a"), QStringLiteral("T-100"), 100),
          blueprint(QStringLiteral("b"), QStringLiteral("T-100"), 100)});
    tab->load(*stored(QStringLiteral("a")));
    type("cb_card_type", QStringLiteral("250"));
    clickSave();
    EXPECT_EQ(stored(QStringLiteral("a"))->cardName, QStringLiteral("T-250"));
    EXPECT_EQ(stored(QStringLiteral("a"))->cardType, 250);

    // A card of the online pool carries T-100 now: the other blueprint keeps the name.
    runJob(*db, [](DbSession& s) {
        // The row goes straight into the database, past the holder. Its profile_name is what ties
        // the card to a blueprint called T-100.
        s.customUpdate(QStringLiteral("INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name, assigned_shop_id) "
                                 "VALUES ('B1', 'U1', 'h', 'T-100', 'SYS_ONLINE_HUB')"),
                  {}, {QStringLiteral("vouchers")});
    });
    tab->load(*stored(QStringLiteral("b")));
    type("cb_card_type", QStringLiteral("250"));
    clickSave();
    // The type moves from 100 to 250 all the same; just the name stays, so the card still finds
    // its blueprint by name.
    EXPECT_EQ(stored(QStringLiteral("b"))->cardName, QStringLiteral("T-100"));
    EXPECT_EQ(stored(QStringLiteral("b"))->cardType, 250);
    EXPECT_EQ(tab->form().editingId, std::nullopt);
}

TEST_F(BlueprintTabTest, LockedInitialColourAndUnknownChoicesAreSavedAsTheyAre)
{
    CardTemplate odd = blueprint(QStringLiteral("o"), QStringLiteral("Odd"), 5);
    // "Odd" holds the very colour a fresh form starts with, so that swatch counts as used from the
    // beginning.
    odd.cardColor = BlueprintForm::kDefaultColour;
    odd.dataUnit = QStringLiteral("PB");
    odd.activePeriodUnit = QStringLiteral("Years");
    odd.passwordType = QStringLiteral("Hex");
    open({odd});
    EXPECT_TRUE(tile("cb_swatches", 2).used);  // 0xFF1E3A5F, the form's colour, held by "Odd"
    type("cb_card_type", QStringLiteral("10"));
    clickSave();
    ASSERT_EQ(vouchers->cardTemplates().size(), 2u);
    // A used colour cannot be picked by a tap, but as the form's starting value it does not block
    // a save.
    EXPECT_EQ(vouchers->cardTemplates().back().cardColor, BlueprintForm::kDefaultColour);

    tab->load(*stored(QStringLiteral("o")));
    // The list has no entry for PB, so the box shows KB while the form keeps the loaded value.
    EXPECT_EQ(findByKey<QComboBox>(tab.get(), QStringLiteral("cb_data_unit"))->currentText(), QStringLiteral("KB"));
    EXPECT_EQ(findByKey<QComboBox>(tab.get(), QStringLiteral("cb_active_unit"))->currentText(), QStringLiteral("Hours"));
    // Saved without touching the boxes. If the save read what they display, PB would become KB and
    // Years would become Hours.
    clickSave();
    const CardTemplate after = *stored(QStringLiteral("o"));
    EXPECT_EQ(after.dataUnit, QStringLiteral("PB"));
    EXPECT_EQ(after.activePeriodUnit, QStringLiteral("Years"));
    EXPECT_EQ(after.passwordType, QStringLiteral("Hex"));
}

TEST_F(BlueprintTabTest, OwnerDeletionsAndAnUpdateOfABlueprintGoneMeanwhile)
{
    // Slot 5 is preset tile 4 and the colour is swatch 10; both are checked for release after the
    // deletion.
    const CardTemplate slot5 = customized(QStringLiteral("c5"), QStringLiteral("T-5"), 5, kBlueprintPalette[10]);
    const CardTemplate gold = blueprint(QStringLiteral("g"), QStringLiteral("Gold"), 9);
    open({slot5, gold, blueprint(QStringLiteral("s"), QStringLiteral("Silver"), 7)});
    tab->load(gold);
    // An unsaved edit, there to show whether deleting another blueprint disturbs the form.
    type("cb_network_name", QStringLiteral("Typed Net"));

    deleteThroughDialog(slot5, false);  // cancelled
    EXPECT_TRUE(stored(QStringLiteral("c5")));
    deleteThroughDialog(slot5);
    EXPECT_FALSE(stored(QStringLiteral("c5")));
    EXPECT_EQ(tab->form().editingId, QStringLiteral("g"));  // another blueprint: the editor stays
    EXPECT_EQ(field("cb_network_name")->text(), QStringLiteral("Typed Net"));
    EXPECT_FALSE(tile("cb_presets", 4).used);
    EXPECT_FALSE(tile("cb_swatches", 10).used);
    // c5 was the only customized blueprint, so the empty notice takes the place of its list.
    EXPECT_NE(findByKey<QWidget>(tab.get(), QStringLiteral("cb_no_customized")), nullptr);

    deleteThroughDialog(gold);  // the one under edit: the editor starts anew
    EXPECT_EQ(tab->form().editingId, std::nullopt);
    EXPECT_TRUE(field("cb_card_type")->text().isEmpty());

    // Gone from the holder while being edited: Save stores nothing and resets all the same.
    tab->load(*stored(QStringLiteral("s")));
    // Deleted through the holder directly, so the tab's own deletion path does not get to reset
    // the editor first.
    sync(vouchers->deleteCardTemplate(QStringLiteral("s")));
    type("cb_card_type", QStringLiteral("300"));
    clickSave();
    // An update whose target has vanished must not bring it back as a new blueprint.
    EXPECT_TRUE(vouchers->cardTemplates().empty());
    EXPECT_EQ(tab->form().editingId, std::nullopt);
}

// Three confirmations of the same deletion: without the right it is refused and nothing is queued,
// with the right it becomes a request, and repeated it is recognised as already waiting.
TEST_F(BlueprintTabTest, ADelegatesDeleteWaitsForTheOwner)
{
    const CardTemplate gold = blueprint(QStringLiteral("g"), QStringLiteral("Gold"), 9);
    open({gold});
    // The delegate name is what makes a permitted deletion wait for approval; in the owner's test
    // above, without one, it takes effect directly.
    RbacSession::setDelegateUsername(QStringLiteral("sara.eng"));
    RbacSession::setActiveUser(userWith({SystemPermission::canManageTemplates}));
    deleteThroughDialog(gold);
    EXPECT_EQ(messageTexts().last(), QStringLiteral("You do not have permission to perform this action."));
    EXPECT_EQ(ApprovalService::instance().pendingCount(), 0);

    RbacSession::setActiveUser(userWith({SystemPermission::canDeleteTemplates}));
    deleteThroughDialog(gold);
    EXPECT_EQ(messageTexts().last(),
              QStringLiteral("Request sent to the Owner for approval. It will take effect once approved."));
    deleteThroughDialog(gold);
    EXPECT_EQ(messageTexts().last(), QStringLiteral("This request is already waiting for Owner approval."));
    // Still 1 after two confirmations. It is an ASSERT because front() below needs a request to
    // exist.
    ASSERT_EQ(ApprovalService::instance().pendingCount(), 1);
    EXPECT_TRUE(stored(QStringLiteral("g")));

    RbacSession::setDelegateUsername(std::nullopt);
    RbacSession::setActiveUser(ownerUser());
    ApprovalContext owner;
    auto targets = std::make_shared<ApprovalTargets>();
    // A plain pointer to the fixture's holder, which has to outlive the approval; the targets do
    // not own it.
    targets->cardTemplates = vouchers.get();
    owner.targets = targets;
    // Copied, so the id stays valid while approve() works on the pending list.
    const ApprovalRequest request = ApprovalService::instance().pending().front();
    EXPECT_EQ(request.actionKey, QStringLiteral("system.delete_template"));
    // No value means no error. The approval itself carries out the deletion, as the next check
    // shows.
    EXPECT_EQ(sync(ApprovalService::instance().approve(owner, request.id)), std::nullopt);
    EXPECT_FALSE(stored(QStringLiteral("g")));
}

TEST_F(BlueprintTabTest, NarrowWidthsSwitchPanesAndLoadReturnsToTheForm)
{
    const CardTemplate gold = blueprint(QStringLiteral("g"), QStringLiteral("Gold"), 9);
    open({gold, customized(QStringLiteral("c"), QStringLiteral("T-1"), 1, kBlueprintPalette[0])}, {412, 800});
    auto* bar = findByKey<MobilePaneBar>(tab.get(), QStringLiteral("cb_pane_bar"));
    ASSERT_TRUE(bar->isVisible());
    // An ASSERT, as the entries are indexed right after it. The figures in the labels count each
    // list separately.
    ASSERT_EQ(bar->items().size(), 3u);
    EXPECT_EQ(bar->items()[0].label, QStringLiteral("Design"));
    EXPECT_EQ(bar->items()[1].label, QStringLiteral("My Templates (1)"));
    EXPECT_EQ(bar->items()[2].label, QStringLiteral("Customized Templates (1)"));
    EXPECT_TRUE(tab->formScroll()->isVisible());

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->segmentRect(2).center());
    EXPECT_EQ(tab->mobilePane(), 2);
    EXPECT_FALSE(tab->formScroll()->isVisible());
    EXPECT_TRUE(findByKey<QWidget>(tab.get(), QStringLiteral("cb_customized_templates"))->isVisible());
    EXPECT_FALSE(findByKey<QWidget>(tab.get(), QStringLiteral("cb_my_templates"))->isVisible());

    // Scrolled down first, so that the 0 expected below comes from load() and not from a form that
    // never moved.
    tab->formScroll()->verticalScrollBar()->setValue(200);
    tab->load(gold);
    EXPECT_EQ(tab->mobilePane(), 0);
    EXPECT_TRUE(tab->formScroll()->isVisible());
    EXPECT_EQ(tab->formScroll()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(findByKey<QPushButton>(tab.get(), QStringLiteral("cb_save"))->text(), QStringLiteral("UPDATE BLUEPRINT"));
    // A larger minimum would keep the window from shrinking to this width.
    EXPECT_LE(tab->minimumSizeHint().width(), 412);
}

TEST_F(BlueprintTabTest, VaultCardsShowTheButtonsTheRightsAllowAndReportThemByBlueprint)
{
    // The slot, not the name, sorts "Own" into the customized list.
    open({blueprint(QStringLiteral("g1"), QStringLiteral("Gold")), customized(QStringLiteral("c1"), QStringLiteral("Own"), 2, 0xFF1565C0)});
    auto* mine = findByKey<QListView>(tab.get(), QStringLiteral("cb_my_templates_list"));
    auto* custom = findByKey<QListView>(tab.get(), QStringLiteral("cb_customized_templates_list"));
    EXPECT_EQ(rowKeys(mine->model()), QStringList{"g1"});
    EXPECT_EQ(rowKeys(custom->model()), QStringList{"c1"});

    struct Case {
        SystemUser user;
        bool edit;
        bool remove;
    };
    // Editing hangs on one right and deleting on another, independently. The last row holds an
    // unrelated right and gets neither button.
    const Case cases[] = {
        {ownerUser(), true, true},
        {userWith({SystemPermission::canManageTemplates}), true, false},
        {userWith({SystemPermission::canDeleteTemplates}), false, true},
        {userWith({SystemPermission::canGenerateVouchers}), false, false},
    };
    for (const Case& k : cases) {
        RbacSession::setActiveUser(k.user);
        // The tab reads the rights again whenever it is shown.
        tab->hide();
        tab->show();
        settle();
        for (QListView* view : {mine, custom}) {
            const QString id = rowKeys(view->model()).first();
            // The pointer difference prints the index of the failing row.
            EXPECT_EQ(rowActionShown(view, id, 0, VaultCard::kEdit), k.edit) << (&k - cases);
            EXPECT_EQ(rowActionShown(view, id, 0, VaultCard::kDelete), k.remove) << (&k - cases);
        }
    }

    // The loop ends with a user who sees no buttons, so the owner has to return before any can be
    // clicked.
    RbacSession::setActiveUser(ownerUser());
    tab->hide();
    tab->show();
    settle();
    // The mouse over a card's button shows the hand, as over any button of the console.
    const QRect edit = static_cast<RowStampDelegate*>(custom->itemDelegate())
                           ->actionRect(indexOfKey(custom->model(), QStringLiteral("c1")), VaultCard::kEdit);
    QTest::mouseMove(custom->viewport(), edit.center());
    EXPECT_TRUE(waitUntil([&] { return custom->viewport()->cursor().shape() == Qt::PointingHandCursor; }));
    ASSERT_TRUE(clickRowAction(custom, QStringLiteral("c1"), 0, VaultCard::kEdit));
    EXPECT_EQ(tab->form().editingId, QStringLiteral("c1"));
    // The click returns while the dialog is still open, which lets the next line answer it.
    // Cancelling has to leave g1 stored.
    ASSERT_TRUE(clickRowAction(mine, QStringLiteral("g1"), 0, VaultCard::kDelete));
    answerDelete(false);
    settle();
    EXPECT_TRUE(stored(QStringLiteral("g1")));

    // Enter on the current card opens it for editing too.
    mine->setFocus(Qt::TabFocusReason);
    // Enter acts on the current item, so one is set first.
    mine->setCurrentIndex(mine->model()->index(0, 0));
    QTest::keyClick(mine, Qt::Key_Return);
    // c1 was under edit until now, so g1 here can only come from the key press.
    EXPECT_EQ(tab->form().editingId, QStringLiteral("g1"));
}
