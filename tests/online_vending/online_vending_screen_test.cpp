// The online vending screen as an operator uses it, over real holders, the real engine and the
// vending API on loopback: the empty page, the sample message before and after a package is
// priced and its pool generated through the dialogs (cards pushed to the REST router peer), the
// sale in the feed, the metrics, the income strip, the financial centre and the audit trail;
// the pricing and generation dialogs' refusals; the gateway card; the access rules; the layout
// by width.

#include "online_vending_screen_fixture.h"

#include "core/locale/language_switch.h"
#include "core/theme/app_colors.h"
#include "core/utils/clock.h"
#include "features/vending/screens/online_generation_dialog.h"
#include "features/vending/screens/online_pricing_dialog.h"
#include "support/curl_client.h"
#include "support/focus_chain.h"
#include "support/routeros/router_peers_fixture.h"
#include "widgets/fitted_list_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

using namespace kiv;
using namespace kiv::test;

namespace {

// The amount is 95, the sender's phone 771234567 and the reference 9928172. The assertions below
// look for these values, or for their absence.
const QString kScreenTestSample = QStringLiteral("تم استلام مبلغ 95 ر.ي من 771234567 رقم الحوالة 9928172");

// Polls the visible top-level windows until one has both the object name and the type `D`. It
// returns null when the wait runs out, so callers check the result before using it.
template <typename D>
D* openDialog(const QString& key)
{
    D* found = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<D*>(w); d && d->objectName() == key && d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

// Looks once, without waiting, which lets it serve both as a wait condition and as a check that a
// dialog is absent.
bool dialogOpen(const QString& key)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == key && w->isVisible())
            return true;
    return false;
}

// Adds a connected router session, so generated cards can reach the peer's model instead of
// staying queued.
class OnlineVendingScreenPeerTest : public OnlineVendingScreenFixture<RouterPeersFixture> {
protected:
    void SetUp() override
    {
        OnlineVendingScreenFixture::SetUp();
        // Created before the test calls `startHolders`, which keeps an existing router.
        router = std::make_unique<RouterConfigProvider>();
        // The port map has to be set before connecting, because the peers listen on ports of their
        // own.
        router->apiService()->setPortMap(portMap());
        ASSERT_TRUE(sync(router->connectToRouter(routerConfig())));
    }
};

class OnlineVendingScreenTest : public OnlineVendingScreenFixture<> {
protected:
    // Opens the pricing dialog, types and saves. It returns once the dialog has closed or a
    // message has appeared, so it serves accepted and refused prices alike; the caller checks
    // which one happened.
    void price(const QString& templateId, const QString& cost, const QString& threshold = {})
    {
        // Started without waiting for its end, because the test itself must fill in and close the
        // dialog that it opens.
        detach(tab().editPricing(templateId));
        auto* dialog = openDialog<OnlinePricingDialog>(QStringLiteral("ov_pricing_dialog"));
        ASSERT_TRUE(dialog);
        dialog->costField()->setText(cost);
        // An empty threshold means "leave the field as the dialog opened it", not "clear it".
        if (!threshold.isEmpty())
            dialog->thresholdField()->setText(threshold);
        const std::size_t before = messages.size();
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("ov_pricing_dialog")) || messages.size() > before; }));
    }
    // Reads the stored record rather than the page, so it shows what was really saved. No value
    // means that the package has no record.
    std::optional<OnlinePackageConfigRecord> configOf(const QString& templateId) const
    {
        for (const OnlinePackageConfigRecord& c : sync(repository->getOnlinePackageConfigs()))
            if (c.templateId == templateId)
                return c;
        return std::nullopt;
    }
    // Rejects whatever dialog a refusal left open; otherwise the next `openDialog` with the same
    // key could pick up the old one.
    void closeDialogs()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->reject();
        settle();
    }
};

}  // namespace

TEST_F(OnlineVendingScreenPeerTest, ANewUserPricesGeneratesAndSellsThroughTheSandbox)
{
    // Gold carries a sale price of 100 and Day none, yet both must start as not active: a
    // blueprint's price alone does not put a package on sale.
    startHolders({onlineBlueprint(QStringLiteral("tpl-gold"), QStringLiteral("Gold"), 100.0),
                  onlineBlueprint(QStringLiteral("tpl-day"), QStringLiteral("Day"))});
    open();
    // The first three cards hold sales figures; the fourth shows the state of the API.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(metric(i), QStringLiteral("0 Cards • 0 YER"));
    EXPECT_EQ(metric(3), QStringLiteral("ACTIVE / LISTENING"));
    EXPECT_TRUE(tab().incomeStrip()->showsNone());
    for (const QString& id : {QStringLiteral("tpl-gold"), QStringLiteral("tpl-day")})
        EXPECT_EQ(tab().inventory().index(tab().inventory().rowOf(id), OnlineInventoryModel::CostColumn)
                      .data(OnlineInventoryModel::SecondLineRole)
                      .toString(),
                  QStringLiteral("Not active — edit & save"));
    EXPECT_TRUE(tab().feedSection()->showsEmpty());
    EXPECT_TRUE(sandbox().showsReady());
    EXPECT_EQ(sandbox().text(), kScreenTestSample);

    // Nothing priced at 95 yet: the red unmatched text and its lines in the stream.
    QTest::mouseClick(sandbox().executeButton(), Qt::LeftButton);
    // No message has been shown before this point, so a non-empty list is enough to know that the
    // run has answered.
    ASSERT_TRUE(waitUntil([&] { return !messages.empty() && !tab().state().simulating(); }, 10000));
    EXPECT_EQ(lastMessage(), QStringLiteral("Transferred amount (95.0 YER) does not match any active Online Package."));
    EXPECT_EQ(lastColour(), AppColors::vendingFailure);
    EXPECT_TRUE(sandbox().logLines().first().contains(QStringLiteral("MISMATCH: Amount 95.0 YER")));
    EXPECT_FALSE(sandbox().showsReady());

    // Priced at 95 through the dialog.
    detach(tab().editPricing(QStringLiteral("tpl-gold")));
    auto* pricing = openDialog<OnlinePricingDialog>(QStringLiteral("ov_pricing_dialog"));
    ASSERT_TRUE(pricing);
    // With nothing saved yet, the dialog opens on the blueprint's sale price and a threshold of
    // 10.
    EXPECT_EQ(pricing->costField()->text(), QStringLiteral("100"));
    EXPECT_EQ(pricing->thresholdField()->text(), QStringLiteral("10"));
    pricing->costField()->setText(QStringLiteral("95"));
    // Return in the cost field saves just as the button does.
    QTest::keyClick(pricing->costField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("ov_pricing_dialog")); }));
    // The row follows the stored package through a watched query, so it may change a little after
    // the dialog has closed and needs its own wait.
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("tpl-gold")).configured; }));
    EXPECT_EQ(row(QStringLiteral("tpl-gold")).price, 95.0);

    // 5 cards through the generation dialog; its buttons are inert while the run lasts.
    QTest::mouseClick(tab().inventorySection()->generateButton(), Qt::LeftButton);
    auto* generation = openDialog<OnlineGenerationDialog>(QStringLiteral("ov_generation_dialog"));
    ASSERT_TRUE(generation);
    EXPECT_EQ(generation->quantityField()->text(), QStringLiteral("100"));
    EXPECT_EQ(generation->templateBox()->currentIndex(), 0);
    generation->quantityField()->setText(QStringLiteral("5"));
    const std::size_t before = messages.size();
    QTest::mouseClick(generation->generateButton(), Qt::LeftButton);
    // The run may already be over when the click returns, so the busy state is checked only if it
    // can still be seen. While it lasts, `reject` must leave the dialog open.
    if (generation->generating()) {
        EXPECT_FALSE(generation->cancelButton()->isEnabled());
        EXPECT_EQ(generation->generateButton()->text(), QStringLiteral("Generating..."));
        generation->reject();
        EXPECT_TRUE(generation->isVisible());
    }
    // The longer limit leaves time for the cards to be generated and stored.
    ASSERT_TRUE(waitUntil([&] { return messages.size() > before; }, 20000));
    EXPECT_EQ(lastMessage(), QStringLiteral("Successfully generated 5 online cards for Gold!"));
    EXPECT_EQ(lastColour(), AppColors::vendingAmount);
    EXPECT_FALSE(dialogOpen(QStringLiteral("ov_generation_dialog")));
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("tpl-gold")).stock == 5; }));
    // Reaching the router is waited for separately from the success message, with five users
    // expected in the peer's model.
    ASSERT_TRUE(waitUntil([&] { return model->count("user-manager/user") == 5u; }, 20000));
    // Five cards in stock are below the threshold of 10 that was saved unchanged with the price.
    EXPECT_TRUE(row(QStringLiteral("tpl-gold")).lowStock);

    // The API lists the package; its list is kept for 10 s.
    const QString packages = loopbackUrl(daemon->port(), QStringLiteral("/api/v1/packages"));
    // This first request also fills the API's cached list, which the end of the test relies on.
    CurlReply listed = curl({packages});
    ASSERT_EQ(listed.status, 200);
    EXPECT_TRUE(listed.body.contains("\"Gold\"")) << listed.body.toStdString();
    EXPECT_TRUE(listed.body.contains("\"stockCount\":5")) << listed.body.toStdString();

    // The sample again: the lowest-id pool card is sold.
    const QString pin = texts(QStringLiteral("SELECT username FROM vouchers WHERE assigned_shop_id = 'SYS_ONLINE_HUB' "
                                             "AND status = 0 ORDER BY id LIMIT 1"))
                            .value(0);
    // Taken before the sale so that the check below measures only the 95 it adds.
    const double incomeBefore = finances->getDailyIncome(kiv::clock().now());
    runSandbox(kScreenTestSample);
    EXPECT_EQ(lastMessage(), QStringLiteral("Voucher dispensed successfully (PIN: %1).").arg(pin));
    EXPECT_EQ(lastColour(), AppColors::vendingAmount);
    // Stock and feed are refreshed independently of the message, so each is waited for before its
    // figures are read.
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("tpl-gold")).stock == 4; }));
    ASSERT_TRUE(waitUntil([&] { return tab().feed().rowCount() == 1; }));
    const QModelIndex top = tab().feed().index(0, 0);
    EXPECT_EQ(top.data(OnlineSalesFeedModel::WalletRole).toString(), QStringLiteral("Jaib"));
    EXPECT_EQ(top.data(OnlineSalesFeedModel::WalletColourRole).value<QColor>(), QColor(0x7C, 0x3A, 0xED));
    EXPECT_EQ(top.data(OnlineSalesFeedModel::ReferenceRole).toString(), QStringLiteral("Ref: 9928172"));
    EXPECT_EQ(top.data(OnlineSalesFeedModel::PinRole).toString(), QStringLiteral("PIN: ") + pin);
    EXPECT_EQ(metric(0), QStringLiteral("1 Cards • 95 YER"));
    EXPECT_EQ(row(QStringLiteral("tpl-gold")).sales.todayCount, 1);
    // The strip also catches up on its own; only after it has something to show do its texts mean
    // anything.
    ASSERT_TRUE(waitUntil([&] { return !tab().incomeStrip()->showsNone(); }));
    EXPECT_EQ(tab().incomeStrip()->amountText(0), QStringLiteral("95 YER"));
    EXPECT_EQ(tab().incomeStrip()->captionText(0), QStringLiteral("1 Cards"));
    // The sandbox sale counts as real income: the financial holder's total for the day rises by
    // exactly 95.
    EXPECT_EQ(finances->getDailyIncome(kiv::clock().now()), incomeBefore + 95);
    // Who ran the test, without the PIN, the phone or the message.
    const QStringList audit =
        texts(QStringLiteral("SELECT performed_by, details FROM audit_logs WHERE action = 'VENDING_SANDBOX_SALE'"));
    // Exactly one row: the earlier run that matched no package left no sale in the audit trail.
    ASSERT_EQ(audit.size(), 1);
    // `texts` joins the selected columns with a bar, so the text before the first one is
    // `performed_by`.
    EXPECT_TRUE(audit[0].startsWith(QStringLiteral("Ali|"))) << audit[0].toStdString();
    EXPECT_TRUE(audit[0].contains(QStringLiteral("Ref: 9928172")));
    EXPECT_TRUE(audit[0].contains(QStringLiteral("Amount: 95.0 YER")));
    EXPECT_TRUE(audit[0].contains(QStringLiteral("Profile: Gold")));
    EXPECT_FALSE(audit[0].contains(pin));
    EXPECT_FALSE(audit[0].contains(QStringLiteral("771234567")));

    // The same reference again: refused; a blank text does nothing.
    runSandbox(kScreenTestSample);
    EXPECT_EQ(lastMessage(), QStringLiteral("Duplicate Transaction: Reference \"9928172\" was already redeemed."));
    EXPECT_EQ(lastColour(), AppColors::vendingFailure);
    // `runSandbox` cannot be used for a blank text, as it waits for a message that must not come.
    // Messages and log lines are recorded first and compared after the events have settled.
    const std::size_t shown = messages.size();
    const QStringList lines = sandbox().logLines();
    sandbox().field()->setPlainText(QStringLiteral("   \n "));
    QTest::mouseClick(sandbox().executeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(messages.size(), shown);
    EXPECT_EQ(sandbox().logLines(), lines);
    // Neither the refused duplicate nor the blank text added a second entry.
    EXPECT_EQ(count(QStringLiteral("audit_logs"), QStringLiteral("action = 'VENDING_SANDBOX_SALE'")), 1);

    // The API's list shows the new stock once its 10 s have passed.
    EXPECT_TRUE(curl({packages}).body.contains("\"stockCount\":5"));
    // The clock is frozen, so the cached list would stay valid for as long as the test runs. One
    // millisecond beyond the limit makes the next request read the stock again, now 4.
    m_clock.advanceMs(VendingApiDaemon::kPackageCacheMs + 1);
    listed = curl({packages});
    EXPECT_TRUE(listed.body.contains("\"stockCount\":4")) << listed.body.toStdString();
}

TEST_F(OnlineVendingScreenTest, PricingRefusesBadCostsAndCollisionsAndSavesAnEnabledPackage)
{
    // Three starting points for the dialog: sale prices of 95 and 120, and a package without one.
    startHolders({onlineBlueprint(QStringLiteral("a"), QStringLiteral("Gold"), 95.0), onlineBlueprint(QStringLiteral("b"), QStringLiteral("Day"), 120.0),
                  onlineBlueprint(QStringLiteral("c"), QStringLiteral("Week"))});
    open();
    // No sale price and no record: the row falls back to a price of 0 and a threshold of 10.
    EXPECT_EQ(row(QStringLiteral("c")).price, 0.0);
    EXPECT_EQ(row(QStringLiteral("c")).threshold, 10);

    // The first save: POS and online price equal, enabled, the threshold as typed.
    price(QStringLiteral("a"), QStringLiteral("95"), QStringLiteral("3"));
    // A closed dialog is the sign of an accepted price, as a refusal keeps it open with the text
    // still in it.
    EXPECT_FALSE(dialogOpen(QStringLiteral("ov_pricing_dialog")));
    std::optional<OnlinePackageConfigRecord> a = configOf(QStringLiteral("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->posPrice, 95.0);
    EXPECT_EQ(a->onlinePrice, 95.0);
    EXPECT_TRUE(a->isOnlineEnabled);
    EXPECT_EQ(a->lowStockThreshold, 3);
    EXPECT_EQ(a->profileName, QStringLiteral("Gold"));
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("a")).configured; }));

    const QString whole = QStringLiteral("Selling cost must be a whole number greater than 0 (e.g. 95, 200).");
    // Every one of these reads as a number and still fails the rule: 95.5 has a fraction, 0 and -5
    // are not above zero, and inf and nan are no whole amounts. Text that is no number at all is a
    // different case, tried further down.
    for (const QString& bad : {QStringLiteral("95.5"), QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("inf"), QStringLiteral("nan")}) {
        price(QStringLiteral("b"), bad);
        EXPECT_EQ(lastMessage(), whole) << bad.toStdString();
        EXPECT_EQ(lastColour(), AppColors::vendingFailure);
        EXPECT_TRUE(dialogOpen(QStringLiteral("ov_pricing_dialog")));
        // The refused dialog is still open and has to go before the next round opens its own.
        closeDialogs();
    }
    // None of the five refusals may have left a record behind.
    EXPECT_FALSE(configOf(QStringLiteral("b")));
    // Another enabled package's price collides; a disabled one's does not.
    price(QStringLiteral("b"), QStringLiteral("95"));
    // Package a was saved at 95 and is enabled. Since a message is matched to a package by its
    // amount, a second one at 95 would make the match ambiguous.
    EXPECT_EQ(lastMessage(), QStringLiteral("PRICE COLLISION: Another active package uses this exact Selling Cost. SMS Vending "
                                            "requires unique prices."));
    EXPECT_TRUE(dialogOpen(QStringLiteral("ov_pricing_dialog")));
    closeDialogs();
    // Written straight to the repository, because saving through the dialog enables the package.
    // It has no blueprint either, so it exists only as a stored record.
    OnlinePackageConfigsCompanion off = OnlinePackageConfigsCompanion::insert(QStringLiteral("z"), QStringLiteral("Old"));
    off.posPrice = 300.0;
    off.onlinePrice = 300.0;
    off.isOnlineEnabled = false;
    sync(repository->upsertOnlinePackageConfig(off));
    price(QStringLiteral("c"), QStringLiteral("300"));
    EXPECT_FALSE(dialogOpen(QStringLiteral("ov_pricing_dialog")));
    // The disabled package also costs 300, which shows that only enabled ones take part in the
    // collision check.
    EXPECT_EQ(configOf(QStringLiteral("c"))->onlinePrice, 300.0);

    // Unreadable text keeps the opening price and threshold: Day's sale price, 10.
    const std::size_t before = messages.size();
    // `price` ends here because the dialog closes; the message count, unchanged, confirms that
    // nothing was refused.
    price(QStringLiteral("b"), QStringLiteral("abc"), QStringLiteral("x"));
    EXPECT_EQ(messages.size(), before);
    std::optional<OnlinePackageConfigRecord> b = configOf(QStringLiteral("b"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->onlinePrice, 120.0);
    EXPECT_EQ(b->lowStockThreshold, 10);
    // An empty cost is treated like unreadable text: the price stays at 120.
    price(QStringLiteral("b"), QString());
    EXPECT_EQ(configOf(QStringLiteral("b"))->onlinePrice, 120.0);
    // Its own price again, and a later save updates both prices.
    price(QStringLiteral("a"), QStringLiteral("95"));
    // The collision check leaves out the package being edited; otherwise saving it again at an
    // unchanged price would be refused.
    EXPECT_FALSE(dialogOpen(QStringLiteral("ov_pricing_dialog")));
    price(QStringLiteral("a"), QStringLiteral("97"));
    a = configOf(QStringLiteral("a"));
    EXPECT_EQ(a->posPrice, 97.0);
    EXPECT_EQ(a->onlinePrice, 97.0);
    // The four records are a, b, c and z. Repeated saves of a and b updated their records instead
    // of adding new ones.
    EXPECT_EQ(count(QStringLiteral("online_package_configs")), 4);
}

TEST_F(OnlineVendingScreenTest, GenerationRefusesBadQuantitiesAndQueuesWhenTheRouterIsAway)
{
    startHolders({onlineBlueprint(QStringLiteral("a"), QStringLiteral("Gold"), 95.0)});
    open();
    // Runs the dialog once with the given quantity. Success and refusal both show a message, so
    // one wait covers them, and the caller tells them apart by the text.
    const auto generate = [&](const QString& quantity) {
        QTest::mouseClick(tab().inventorySection()->generateButton(), Qt::LeftButton);
        auto* dialog = openDialog<OnlineGenerationDialog>(QStringLiteral("ov_generation_dialog"));
        EXPECT_TRUE(dialog);
        if (!dialog)
            return;
        EXPECT_EQ(dialog->templateBox()->count(), 1);
        EXPECT_EQ(dialog->templateBox()->currentText(), QStringLiteral("Gold (5GB)"));
        dialog->quantityField()->setText(quantity);
        const std::size_t before = messages.size();
        // Return in the quantity field starts the run in the same way as the button.
        QTest::keyClick(dialog->quantityField(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return messages.size() > before; }, 20000));
    };
    // Zero and negative counts, text, an empty field, and 3000000000, which is above the largest
    // 32-bit signed integer (2147483647). Unlike the pricing dialog, this one refuses unreadable
    // text instead of keeping its opening value.
    for (const QString& bad : {QStringLiteral("0"), QStringLiteral("-3"), QStringLiteral("abc"), QString(), QStringLiteral("3000000000")}) {
        generate(bad);
        EXPECT_EQ(lastMessage(), QStringLiteral("Please enter a valid quantity greater than 0.")) << bad.toStdString();
        EXPECT_TRUE(dialogOpen(QStringLiteral("ov_generation_dialog")));
        closeDialogs();
    }
    // Checked in the database, since the refusals must stop before any card is written.
    EXPECT_EQ(count(QStringLiteral("vouchers")), 0);

    // No router session: the cards wait and a job is queued for the router.
    generate(QStringLiteral("3"));
    EXPECT_EQ(lastMessage(), QStringLiteral("Successfully generated 3 online cards for Gold!"));
    // Stock counts the cards at once, although they have not reached a router.
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("a")).stock == 3; }));
    // The job may be queued after the success message, hence a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("provisioning_jobs")) > 0; }, 20000));
    // All three cards carry the pending mark and belong to the online pool.
    EXPECT_EQ(count(QStringLiteral("vouchers"), QStringLiteral("sync_pending = 1 AND assigned_shop_id = 'SYS_ONLINE_HUB'")), 3);

    // A run the engine refuses: its error, the controls back, the dialog open.
    RbacSession::setActiveUser(userWith({SystemPermission::canViewSystem}));
    // The signed-in user has changed while the page is open. The dialog still opens; it is the run
    // that fails, and its reason is shown after "Generation failed:".
    generate(QStringLiteral("2"));
    EXPECT_EQ(lastMessage(), QStringLiteral("Generation failed: You do not have permission to perform this action."));
    auto* dialog = openDialog<OnlineGenerationDialog>(QStringLiteral("ov_generation_dialog"));
    ASSERT_TRUE(dialog);
    // After a failed run the user must be able to try again or leave, so both buttons and the
    // caption return to their idle state.
    EXPECT_TRUE(dialog->generateButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_EQ(dialog->generateButton()->text(), QStringLiteral("Generate Batch"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("ov_generation_dialog")); }));
    // Still the three cards from the earlier run: the refused one stored nothing, not even part of
    // its batch.
    EXPECT_EQ(count(QStringLiteral("vouchers")), 3);
}

TEST_F(OnlineVendingScreenTest, ThePhonePreviewNeitherOffersNorOpensGeneration)
{
    // Set before the holders and the screen exist, so that the page is built for a phone from the
    // start. `TearDown` clears it for the next test.
    DevicePreview::configure({QStringLiteral("--device=phone")});
    startHolders({onlineBlueprint(QStringLiteral("a"), QStringLiteral("Gold"), 95.0)});
    open(390, 800);
    EXPECT_FALSE(tab().inventorySection()->generateButton()->isEnabled());
    EXPECT_TRUE(findByKey<QWidget>(screen.get(), QStringLiteral("ov_phone_no_generate"))->isVisibleTo(screen.get()));
    // Called directly, past the disabled button, to show that the dialog is also refused behind
    // it.
    detach(tab().showGlobalGenerationDialog());
    settle();
    EXPECT_FALSE(dialogOpen(QStringLiteral("ov_generation_dialog")));
}

TEST_F(OnlineVendingScreenTest, FeedShowsTheNewestThirtyAndTheGatewayFollowsTheApi)
{
    startHolders({onlineBlueprint(QStringLiteral("a"), QStringLiteral("Gold"), 95.0)});
    const QDateTime now = kiv::clock().now().toLocalTime();
    // Inserts a sale directly into the table, which gives full control over its time and amount
    // without needing a package or stock.
    const auto store = [&](const QString& id, const QDateTime& at, double amount) {
        OnlineVendingSalesCompanion row = OnlineVendingSalesCompanion::insert(id, QStringLiteral("M-Floos"), QStringLiteral("R") + id, amount);
        row.profileName = QStringLiteral("Gold");
        row.createdAt = at;
        sync(db->run([row](DbSession& s) { s.insert(row); }));
    };
    // One sale per hour going back from noon: S0 is at 11:00 and S30 at 05:00 on the day before.
    // That is one more than the feed shows, so the oldest has to drop out.
    for (int i = 0; i < 31; ++i)
        store(QStringLiteral("S%1").arg(i), now.addSecs(-3600 * (i + 1)), 95.5);
    open();
    ASSERT_TRUE(waitUntil([&] { return tab().feed().rowCount() == 30; }));
    EXPECT_EQ(tab().feed().index(0, 0).data(KeyedRowsModel::KeyRole).toString(), QStringLiteral("S0"));
    EXPECT_EQ(tab().feed().index(0, 0).data(OnlineSalesFeedModel::AmountRole).toString(), QStringLiteral("96 YER"));
    // The total is rounded once, after adding: 31 × 95.5 = 2960.5 gives 2961, whereas adding rows
    // already rounded to 96 would give 2976. It covers all 31 sales, not just the 30 in the feed.
    EXPECT_EQ(metric(2), QStringLiteral("31 Cards • 2961 YER"));
    store(QStringLiteral("NEW"), now, 200);
    // The page is already open, so the new sale has to arrive through the watched query. Its time
    // is noon, which puts it ahead of S0.
    ASSERT_TRUE(waitUntil([&] { return tab().feed().index(0, 0).data(KeyedRowsModel::KeyRole).toString() == QStringLiteral("NEW"); }));
    EXPECT_EQ(tab().feed().rowCount(), 30);
    // 2960.5 + 200 = 3160.5, shown as 3161. The feed stays at 30 rows while the count rises to 32.
    EXPECT_EQ(metric(2), QStringLiteral("32 Cards • 3161 YER"));
    EXPECT_EQ(metric(3), QStringLiteral("ACTIVE / LISTENING"));
    EXPECT_EQ(tab().metricCard(3)->tint(), AppColors::vendingAmount);

    // A second API on the taken port cannot start: its page reads standby, in amber.
    screen.reset();
    // Moving the pointer leaves the first API running and keeps its port taken until the test body
    // ends. The screen had to go first because it referred to the API through the fixture.
    const std::unique_ptr<VendingApiDaemon> holder = std::move(daemon);
    daemon = std::make_unique<VendingApiDaemon>(db, QHostAddress(QHostAddress::LocalHost), holder->port());
    // `sync` passes the failure of the start on to the caller as an exception.
    EXPECT_ANY_THROW(sync(daemon->start()));
    EXPECT_FALSE(daemon->isRunning());
    // The new screen is handed the API that failed to start, so the fourth card reports that one
    // and not the API still running.
    open();
    EXPECT_EQ(metric(3), QStringLiteral("STANDBY / READY"));
    EXPECT_EQ(tab().metricCard(3)->tint(), AppColors::warning);
}

TEST_F(OnlineVendingScreenTest, ADelegateSignedInWhileOpenWritesNothing)
{
    startHolders({onlineBlueprint(QStringLiteral("a"), QStringLiteral("Gold"), 95.0)});
    open();
    // The owner stays the active user and only the delegate name is set, with the page already
    // open. The rights therefore have to be checked when an action runs, not just when the page is
    // built.
    RbacSession::setDelegateUsername(QStringLiteral("sara"));
    const QString refused = QStringLiteral("You do not have permission to perform this action.");
    runSandbox(kScreenTestSample);
    EXPECT_EQ(lastMessage(), refused);
    EXPECT_EQ(lastColour(), AppColors::vendingFailure);
    // The sandbox still looks unused: the refusal comes before anything is written to its stream.
    EXPECT_TRUE(sandbox().showsReady());
    price(QStringLiteral("a"), QStringLiteral("95"));
    // The price itself is valid, so only the missing right can be the reason for the refusal.
    EXPECT_EQ(lastMessage(), refused);
    closeDialogs();
    EXPECT_EQ(count(QStringLiteral("online_package_configs")), 0);
    // The dialog may open for a delegate; the refusal comes when the run is started, here with the
    // quantity left as it was.
    QTest::mouseClick(tab().inventorySection()->generateButton(), Qt::LeftButton);
    auto* dialog = openDialog<OnlineGenerationDialog>(QStringLiteral("ov_generation_dialog"));
    ASSERT_TRUE(dialog);
    const std::size_t before = messages.size();
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return messages.size() > before; }));
    EXPECT_EQ(lastMessage(), refused);
    closeDialogs();
    EXPECT_EQ(count(QStringLiteral("vouchers")), 0);
    // Refused attempts leave no audit entry either.
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 0);
}

TEST_F(OnlineVendingScreenTest, NarrowWidthsStackTheFeedOverTheSandbox)
{
    startHolders({onlineBlueprint(QStringLiteral("a"), QStringLiteral("Gold"), 95.0)});
    open(1280, 900);
    settle();
    EXPECT_FALSE(tab().stacked());
    QWidget* feed = tab().feedSection();
    QWidget* box = tab().sandbox();
    // Equal tops mean that the two sections stand side by side.
    EXPECT_EQ(feed->y(), box->y());
    const double ratio = double(feed->width()) / double(box->width());
    // The feed gets three parts of the width to the sandbox's two, 3 / 2 = 1.5; the tolerance
    // allows for whole pixels and spacing.
    EXPECT_NEAR(ratio, 1.5, 0.1);
    EXPECT_EQ(tab().metricCard(0)->y(), tab().metricCard(3)->y());

    // The open page is resized rather than reopened, so the layout has to switch while in use.
    screen->resize(560, 900);
    settle();
    EXPECT_TRUE(tab().stacked());
    // The added 1 turns "less than" into "at most": the feed may end exactly where the sandbox
    // begins, but must not overlap it.
    EXPECT_LT(feed->y() + feed->height(), box->y() + 1);
    // The first two cards now stand one above the other, at the same width.
    EXPECT_LT(tab().metricCard(0)->y(), tab().metricCard(1)->y());
    EXPECT_EQ(tab().metricCard(0)->width(), tab().metricCard(1)->width());
}

TEST_F(OnlineVendingScreenTest, ThePageAndItsDialogsAreFilledByKeyboardInBothLanguages)
{
    // Lives for the whole test, so that it is there for each change of language below.
    LanguageSwitch languageSwitch(locale);
    startHolders({onlineBlueprint(QStringLiteral("a"), QStringLiteral("Gold"), 95.0)});
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        SCOPED_TRACE(lang.toStdString());
        // Set before `open`, so that the page and its dialogs are built in the language under
        // test.
        locale.setLocale(lang);
        open();
        // Qt gives keyboard focus only to widgets in the active window, so the chain could not be
        // followed without this.
        screen->activateWindow();
        // The expected order is the same in English and Arabic, even though Arabic reads from
        // right to left.
        expectFocusChain(screen.get(), {QStringLiteral("ov_generate"), QStringLiteral("ov_refresh"),
                                        QStringLiteral("ov_inventory_table"), QStringLiteral("ov_sb_field"),
                                        QStringLiteral("ov_sb_execute")});
        detach(tab().editPricing(QStringLiteral("a")));
        auto* pricing = openDialog<OnlinePricingDialog>(QStringLiteral("ov_pricing_dialog"));
        ASSERT_TRUE(pricing);
        // The chain runs through the input fields first and reaches cancel before save.
        expectFocusChain(pricing, {QStringLiteral("ov_pricing_cost"), QStringLiteral("ov_pricing_threshold"),
                                   QStringLiteral("ov_pricing_cancel"), QStringLiteral("ov_pricing_save")});
        closeDialogs();
        detach(tab().showGlobalGenerationDialog());
        auto* generation = openDialog<OnlineGenerationDialog>(QStringLiteral("ov_generation_dialog"));
        ASSERT_TRUE(generation);
        expectFocusChain(generation, {QStringLiteral("ov_gd_template"), QStringLiteral("ov_gd_quantity"),
                                      QStringLiteral("ov_gd_cancel"), QStringLiteral("ov_gd_generate")});
        closeDialogs();
        // The page is destroyed before the next language is set, and the pending events are run,
        // so that no window of the first round is left to take the focus or be found by name.
        screen.reset();
        settle();
    }
}
