/*
 * Lays out the online vending page and ties it to one OnlineVendingTabState, which supplies its
 * figures and carries out its actions. Button and shortcut signals start coroutines here, which
 * call the state directly or open a dialog whose save callback calls it. New figures come back
 * through the state's changed signal, and rebuild then refills the metric cards, the income strip
 * and the models behind the inventory and the feed. The log and the running flag have their own
 * signals and touch just the sandbox.
 */
#include "online_vending_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/utils/detach.h"
#include "features/vending/models/online_inventory_model.h"
#include "features/vending/models/online_sales_feed_model.h"
#include "features/vending/screens/online_generation_dialog.h"
#include "features/vending/screens/online_pricing_dialog.h"
#include "features/vending/screens/online_vending_message.h"
#include "features/vending/widgets/online_income_strip.h"
#include "features/vending/widgets/online_inventory_section.h"
#include "features/vending/widgets/online_metric_card.h"
#include "features/vending/widgets/online_sales_feed.h"
#include "features/vending/widgets/online_sms_sandbox.h"
#include "widgets/responsive_grid.h"
#include "widgets/show_dialog.h"
#include "widgets/view_size.h"

#include <QBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>

namespace kiv {

OnlineVendingTab::OnlineVendingTab(OnlineVendingTabState::Services services, QWidget* parent)
    : QWidget(parent), m_locale(services.locale), m_state(new OnlineVendingTabState(services, this)),
      m_inventory(new OnlineInventoryModel(this)), m_feed(new OnlineSalesFeedModel(this))
{
    setObjectName(QStringLiteral("ov_tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ov_scroll"));
    // The page is fitted to the viewport's width, and with the horizontal bar off there is no bar
    // to reach content wider than that.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ov_page"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#ov_page { background: %1; }").arg(AppColors::vendingPage.name()));
    m_column = new QVBoxLayout(page);
    m_column->setSpacing(0);

    m_metricGrid = new ResponsiveGrid(4, 4, 16, 12);
    m_metricGrid->setObjectName(QStringLiteral("ov_metrics"));
    const std::array<QString, 4> keys{QStringLiteral("today"), QStringLiteral("month"), QStringLiteral("total"), QStringLiteral("gateway")};
    for (std::size_t i = 0; i < 4; ++i) {
        m_metrics[i] = new OnlineMetricCard(keys[i]);
        m_metricGrid->addChild(m_metrics[i]);
    }
    // The fourth card gets no look here: its icon and colour depend on whether the server runs, so
    // rebuild sets them.
    m_metrics[0]->setLook(QStringLiteral("today"), AppColors::vendingTeal);
    m_metrics[1]->setLook(QStringLiteral("calendar_month"), AppColors::vendingNavy);
    m_metrics[2]->setLook(QStringLiteral("account_balance_wallet"), AppColors::vendingAmount);
    m_column->addWidget(m_metricGrid);
    m_column->addSpacing(16);
    m_strip = new OnlineIncomeStrip;
    m_column->addWidget(m_strip);
    m_column->addSpacing(24);
    m_inventorySection = new OnlineInventorySection(*m_inventory);
    m_column->addWidget(m_inventorySection);
    m_column->addSpacing(24);
    m_bottom = new QBoxLayout(QBoxLayout::LeftToRight);
    m_feedSection = new OnlineSalesFeed(*m_feed);
    m_sandbox = new OnlineSmsSandbox;
    // Top alignment keeps the shorter of the two at its own height instead of stretching it to the
    // taller one.
    m_bottom->addWidget(m_feedSection, 6, Qt::AlignTop);
    m_bottom->addWidget(m_sandbox, 4, Qt::AlignTop);
    m_column->addLayout(m_bottom);
    m_column->addSpacing(40);
    m_column->addStretch(1);
    m_scroll->setWidget(page);

    connect(m_state, &OnlineVendingTabState::changed, this, &OnlineVendingTab::rebuild);
    connect(m_state, &OnlineVendingTabState::logChanged, this, [this] { m_sandbox->setLog(m_state->activityLogs()); });
    connect(m_state, &OnlineVendingTabState::busyChanged, this, [this] { m_sandbox->setRunning(m_state->simulating()); });
    // A slot cannot await, so each action's task is handed to detach.
    connect(m_sandbox, &OnlineSmsSandbox::executeRequested, this, [this] { detach(simulateIncomingSms()); });
    connect(m_inventorySection, &OnlineInventorySection::refreshRequested, this, [this] { detach(refresh()); });
    connect(m_inventorySection, &OnlineInventorySection::generateRequested, this, [this] { detach(showGlobalGenerationDialog()); });
    connect(m_inventorySection, &OnlineInventorySection::editRequested, this,
            [this](const QString& id) { detach(editPricing(id)); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 acts only while the focus is in this page or one of its children, not elsewhere in the
    // window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { detach(refresh()); });
    connect(&m_locale, &LocaleProvider::changed, this, &OnlineVendingTab::applyTexts);
    // Each call places its second widget right after its first, so the chain is built in order:
    // generate, refresh, table, sandbox field, execute.
    setTabOrder(m_inventorySection->generateButton(), m_inventorySection->refreshButton());
    setTabOrder(m_inventorySection->refreshButton(), m_inventorySection->table());
    setTabOrder(m_inventorySection->table(), m_sandbox->field());
    setTabOrder(m_sandbox->field(), m_sandbox->executeButton());
    // Shows what the log holds already; logChanged reports just later changes.
    m_sandbox->setLog(m_state->activityLogs());
    applyTexts();
    relayout(true);
}

OnlineVendingTab::~OnlineVendingTab() = default;

// Ends in rebuild because the metric cards and the strip get their wording there, together with
// the figures.
void OnlineVendingTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_inventory->setLanguage(s.languageCode());
    m_feed->setLanguage(s.languageCode());
    m_inventorySection->applyTexts(s);
    m_feedSection->applyTexts(s);
    m_sandbox->applyTexts(s);
    rebuild();
}

void OnlineVendingTab::rebuild()
{
    const AppStrings s = AppStrings::of(m_locale);
    const OnlinePeriodFigures& f = m_state->sales().figures;
    m_metrics[0]->setTexts(s.ovMTodayTitle(), s.ovCardsYer(f.todayCount, f.todayAmount), s.ovMTodaySub());
    m_metrics[1]->setTexts(s.ovMMonthTitle(), s.ovCardsYer(f.monthCount, f.monthAmount), s.ovMMonthSub());
    m_metrics[2]->setTexts(s.ovMTotalTitle(), s.ovCardsYer(f.totalCount, f.totalAmount), s.ovMTotalSub());
    const bool running = m_state->serverRunning();
    m_metrics[3]->setLook(running ? QStringLiteral("check_circle") : QStringLiteral("sensors"),
                          running ? AppColors::vendingAmount : AppColors::warning);
    m_metrics[3]->setTexts(s.ovMGwTitle(), running ? s.ovGwActive() : s.ovGwStandby(), s.ovMGwSub());
    m_strip->setFigures(m_state->incomes(), s);
    std::vector<OnlineInventoryRow> rows = m_state->inventoryRows();
    // Asked before the rows are moved into the model, since the moved vector no longer tells.
    const bool templatesExist = !rows.empty();
    m_inventory->setRows(std::move(rows));
    m_inventorySection->setCanGenerate(templatesExist, DeviceCapabilities::isPcPlatform());
    m_feed->setSales(m_state->sales().newest);
}

void OnlineVendingTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Switches between the wide and the mobile arrangement, and does nothing while the kind stays the
// same. The constructor forces the first pass.
void OnlineVendingTab::relayout(bool force)
{
    const bool mobile = screenTypeOf(this) == ScreenType::mobile;
    if (!force && m_laidOut && mobile == m_mobile)
        return;
    m_laidOut = true;
    m_mobile = mobile;
    // The bottom margin is zero because the column already ends in a 40 pixel gap.
    m_column->setContentsMargins(mobile ? 12 : 24, mobile ? 14 : 20, mobile ? 12 : 24, 0);
    m_strip->setMobile(mobile);
    m_inventorySection->setMobile(mobile);
    m_feedSection->setMobile(mobile);
    m_bottom->setDirection(mobile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_bottom->setSpacing(mobile ? 16 : 20);
    // Side by side, a 1000 pixel row less the 20 gap leaves 980, shared 6 to 4 as 588 for the feed
    // and 392 for the sandbox, minimum widths permitting. Stacked, the factors would divide height
    // instead, so they drop to zero.
    m_bottom->setStretch(0, mobile ? 0 : 6);
    m_bottom->setStretch(1, mobile ? 0 : 4);
}

QCoro::Task<void> OnlineVendingTab::refresh()
{
    co_await m_state->refresh();
}

QCoro::Task<void> OnlineVendingTab::simulateIncomingSms()
{
    // The page can be destroyed while the task waits; then no message is shown. An empty optional
    // from the state shows nothing either.
    QPointer<OnlineVendingTab> self = this;
    const std::optional<OnlineVendingTabState::Outcome> outcome = co_await m_state->simulateIncomingSms(m_sandbox->text());
    if (self && outcome)
        showOnlineVendingOutcome(*outcome);
}

// Opens the pricing dialog for one template and waits until it closes. Both the template and its
// inventory row must exist; an id missing from either ends the action without a dialog.
QCoro::Task<void> OnlineVendingTab::editPricing(QString templateId)
{
    const std::vector<CardTemplate> templates = m_state->templates();
    const auto t = std::find_if(templates.begin(), templates.end(), [&](const CardTemplate& c) { return c.id == templateId; });
    const int row = m_inventory->rowOf(templateId);
    if (t == templates.end() || row < 0)
        co_return;
    const OnlineInventoryRow& shown = m_inventory->rows()[std::size_t(row)];
    OnlineVendingTabState* state = m_state;
    const CardTemplate chosen = *t;
    // Copied out of the row, because a rebuild while the dialog is open replaces the model's rows.
    // savePricing gets these shown values next to the typed texts.
    const double price = shown.price;
    const std::int64_t threshold = shown.threshold;
    auto* dialog = new OnlinePricingDialog(
        chosen.cardName, price, threshold, AppStrings::of(m_locale),
        [state, chosen, price, threshold](QString cost, QString low) {
            return state->savePricing(chosen, std::move(cost), std::move(low), price, threshold);
        },
        this);
    // The dialog saves through its callback, so the accepted flag returned here is not used.
    co_await showDialog<bool>(dialog, std::function<std::optional<bool>(OnlinePricingDialog&, int)>(
                                          [](OnlinePricingDialog&, int result) { return result == QDialog::Accepted; }));
}

QCoro::Task<void> OnlineVendingTab::showGlobalGenerationDialog()
{
    std::vector<CardTemplate> templates = m_state->templates();
    // Checks again what rebuild told the generate button, as the method is public and can be
    // called without it.
    if (templates.empty() || !DeviceCapabilities::isPcPlatform())
        co_return;
    OnlineVendingTabState* state = m_state;
    auto* dialog = new OnlineGenerationDialog(
        std::move(templates), AppStrings::of(m_locale),
        [state](CardTemplate t, QString quantity) { return state->generate(std::move(t), std::move(quantity)); }, this);
    co_await showDialog<bool>(dialog, std::function<std::optional<bool>(OnlineGenerationDialog&, int)>(
                                          [](OnlineGenerationDialog&, int result) { return result == QDialog::Accepted; }));
}

}  // namespace kiv
