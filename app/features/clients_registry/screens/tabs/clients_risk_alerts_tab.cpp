#include "clients_risk_alerts_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/widgets/risk_alerts/inactivity_alerts_panel.h"
#include "features/clients_registry/widgets/risk_alerts/risk_performance_table.h"
#include "features/clients_registry/widgets/risk_alerts/risk_section_header.h"
#include "features/clients_registry/widgets/risk_alerts/risk_summary_card.h"
#include "services/export_engine_service.h"
#include "widgets/reveal_in_turns.h"
#include "widgets/shown_refresh.h"
#include "widgets/floating_message.h"
#include "widgets/responsive_grid.h"
#include "widgets/scroll_page_in_one_pass.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

namespace {

const QString kIcons[6] = {QStringLiteral("storefront"),    QStringLiteral("emoji_events"),
                           QStringLiteral("thumb_up"),      QStringLiteral("trending_flat"),
                           QStringLiteral("trending_down"), QStringLiteral("warning")};
constexpr std::chrono::milliseconds kFailureTime{5000};

}  // namespace

ClientsRiskAlertsTab::ClientsRiskAlertsTab(ClientsProvider& clients, LocaleProvider& locale, QWidget* parent)
    : QWidget(parent), m_clients(clients), m_locale(locale)
{
    m_refresh = new ShownRefresh(this, [this] { refresh(); });
    setObjectName(QStringLiteral("clients_risk_alerts_tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("risk_content"));
    content->setProperty("role", QStringLiteral("page"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(14);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("risk_scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    paintScrollPageInOnePass(*m_scroll);
    outer->addWidget(m_scroll);
    // The page's height follows its width (wrapping titles and filters): a change inside it
    // must size it again, which the scroll area does on a layout request of its own.
    content->installEventFilter(this);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("risk_header"));
    auto* headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 0, 0, 4);
    headerColumn->setSpacing(4);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("risk_title"));
    m_title->setProperty("role", QStringLiteral("headlineSmall"));
    m_title->setWordWrap(true);
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("risk_subtitle"));
    m_subtitle->setProperty("role", QStringLiteral("bodyMedium"));
    m_subtitle->setWordWrap(true);
    headerColumn->addWidget(m_title);
    headerColumn->addWidget(m_subtitle);
    column->addWidget(m_header);

    m_distribution = new RiskSectionHeader(AppColors::riskSlate);
    m_distribution->setObjectName(QStringLiteral("risk_section_distribution"));
    column->addWidget(m_distribution);
    m_grid = new ResponsiveGrid(6, 3, 12, 12);
    m_grid->setObjectName(QStringLiteral("risk_cards"));
    column->addWidget(m_grid);

    m_inactive = new RiskSectionHeader(AppColors::riskInactiveSection);
    m_inactive->setObjectName(QStringLiteral("risk_section_inactive"));
    column->addWidget(m_inactive);

    auto* performanceRow = new QHBoxLayout;
    performanceRow->setSpacing(12);
    m_performance = new RiskSectionHeader(AppColors::riskSlate);
    m_performance->setObjectName(QStringLiteral("risk_section_performance"));
    performanceRow->addWidget(m_performance, 1, Qt::AlignVCenter);
    m_export = new QPushButton;
    m_export->setObjectName(QStringLiteral("risk_export"));
    m_export->setProperty("variant", QStringLiteral("slate"));
    m_export->setIcon(MaterialIcons::icon(QStringLiteral("download"), AppColors::onAccent));
    m_export->setIconSize({18, 18});
    // Icon then word in both languages: drawn right to left, the style set the word over the
    // button's edge.
    m_export->setLayoutDirection(Qt::LeftToRight);
    m_exportMenu = new QMenu(m_export);
    m_exportMenu->setObjectName(QStringLiteral("risk_export_menu"));
    m_excel = m_exportMenu->addAction(QString());
    m_csv = m_exportMenu->addAction(QString());
    connect(m_excel, &QAction::triggered, this, [this] { detach(exportAs(ExportFormat::excel)); });
    connect(m_csv, &QAction::triggered, this, [this] { detach(exportAs(ExportFormat::csv)); });
    m_export->setMenu(m_exportMenu);
    performanceRow->addWidget(m_export, 0, Qt::AlignVCenter);
    column->addLayout(performanceRow);

    column->addStretch(1);
    // The cards are made and shown in a turn of their own, the alerts in the next (made with the
    // page, they and their polish held its first turn too long), each inside the page (made apart
    // and then placed, they were styled anew). The table, the page's costliest part (its filters and
    // their lists), is made in a turn of its own after them; its filters in the next, they are
    // styled in the one after (on its show, their polish came with the page's layout and paint),
    // and it shows in the last. The figures follow.
    m_refresh->setHeld(true);
    m_grid->hide();
    std::vector<std::function<void()>> steps;
    steps.emplace_back([this] {
        for (int i = 0; i < 6; ++i) {
            auto* card = new RiskSummaryCard(kIcons[i], AppColors::riskSummaryCards[std::size_t(i)], m_grid);
            card->setObjectName(QStringLiteral("risk_card_%1").arg(i));
            card->setLabel(i == 0 ? AppStrings::of(m_locale).totalShops()
                                  : RiskClassificationEngine::bracketLabels()[std::size_t(i - 1)]);
            m_grid->addChild(card);
            m_cards[std::size_t(i)] = card;
        }
        m_grid->show();
    });
    steps.emplace_back([this, content, column] {
        m_panel = new InactivityAlertsPanel(m_locale, content);
        column->insertWidget(column->indexOf(m_inactive) + 1, m_panel);
        // Made after the export button, the alerts' keys came after it in the focus chain; the
        // button goes back after them.
        QWidget* last = nullptr;
        for (QWidget* w = m_panel->nextInFocusChain(); m_panel->isAncestorOf(w); w = w->nextInFocusChain()) {
            if (w->focusPolicy() & Qt::TabFocus)
                last = w;
        }
        if (last)
            QWidget::setTabOrder(last, m_export);
    });
    steps.emplace_back([this, content, column] {
        m_table = new RiskPerformanceTable(m_locale, content);
        column->insertWidget(column->count() - 1, m_table);
        m_table->hide();
    });
    steps.emplace_back([this] { m_table->makeFilters(); });
    steps.emplace_back([this] {
        // The table itself was styled when made: its new filters are not reached through it.
        for (QWidget* part : m_table->findChildren<QWidget*>())
            part->ensurePolished();
    });
    steps.emplace_back([this] { m_table->show(); });
    // A step's layout and paint can come after the next turn's timer: a turn left empty after each
    // step keeps them out of the next step's turn.
    std::vector<std::function<void()>> turns;
    for (auto& step : steps) {
        turns.push_back(std::move(step));
        turns.emplace_back([] {});
    }
    new RevealInTurns(this, std::move(turns), [this] { m_refresh->setHeld(false); });

    connect(&m_clients, &ClientsProvider::changed, m_refresh, &ShownRefresh::markStale);
    connect(&m_locale, &LocaleProvider::changed, this, &ClientsRiskAlertsTab::applyTexts);
    applyTexts();
}

ClientsRiskAlertsTab::~ClientsRiskAlertsTab() = default;

void ClientsRiskAlertsTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_exportMenu->setLayoutDirection(layoutDirection());
    m_title->setText(s.riskAlertsDashboard());
    m_subtitle->setText(s.riskDashboardSubtitle());
    m_distribution->setTitle(s.repaymentRateDistribution());
    m_inactive->setTitle(s.inactiveShopAlerts());
    m_performance->setTitle(s.shopPerformanceAnalysis());
    if (m_cards[0])
        m_cards[0]->setLabel(s.totalShops());
    m_export->setText(s.s(QStringLiteral("Export"), QStringLiteral("تصدير")));
    m_export->setToolTip(s.exportBothTablesTooltip());
    m_export->setAccessibleName(s.exportBothTablesTooltip());
    m_excel->setText(s.exportAsExcel());
    m_csv->setText(s.exportAsCsv());
    // The export's "Settled" follows the language.
    m_refresh->markStale();
}

void ClientsRiskAlertsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

void ClientsRiskAlertsTab::refresh()
{
    const int year = clock().now().date().year();

    QStringList zones = m_clients.availableLocations();
    zones.removeAll(ClientsProvider::kNoLocation);
    if (zones != m_zones)
        m_zones = std::move(zones);
    std::vector<std::int64_t> cardTypes = m_clients.availableCardTypes();
    if (cardTypes != m_cardTypes)
        m_cardTypes = std::move(cardTypes);

    m_settled = AppStrings::of(m_locale).exportSettled();
    // Every shop's metrics, the cards' counts, the alerts, the export and the table's rows are
    // made on a worker from immutable copies; the holder's figures are taken here, on its thread.
    const ClientsProvider::FiguresSnapshot figures = m_clients.figuresSnapshot();
    auto job = [shops = m_clients.shops(), figures, index = m_clients.transactionIndex(), nowUs = clock().nowUs(), year,
                selection = m_table->selection(), zones = m_zones, cardTypes = m_cardTypes]() mutable {
        Figures f;
        f.shopCount = shops->size();
        auto metrics = std::make_shared<const ShopRiskMetricsList>(
            RiskClassificationEngine::buildShopMetrics(*shops, *figures.index, *figures.figures, nowUs));
        const RiskBrackets brackets = RiskClassificationEngine::computeBrackets(*metrics);
        f.bracketCounts = {brackets.rate95Plus.size(), brackets.rate90to94.size(), brackets.rate80to89.size(),
                           brackets.rate70to79.size(), brackets.rateBelow70.size()};
        f.buckets = RiskClassificationEngine::computeInactivityBuckets(*metrics);
        f.exportRows = RiskClassificationEngine::computeExportRows(-1, *metrics);
        selection.keepOffered(zones, cardTypes);
        f.rows = RiskPerformanceTable::MadeRows{selection, selection.rows(year, *index, *metrics)};
        f.index = std::move(index);
        f.metrics = std::move(metrics);
        f.year = year;
        return f;
    };
    m_figuresJob.run(std::move(job), [this](Figures f) {
        m_cards[0]->setNumber(f.shopCount);
        for (int i = 0; i < 5; ++i)
            m_cards[std::size_t(i + 1)]->setNumber(f.bracketCounts[std::size_t(i)]);
        m_panel->setBuckets(std::move(f.buckets));
        m_exportRows = std::move(f.exportRows);
        m_table->setData(std::move(f.index), std::move(f.metrics), f.year, m_zones, m_cardTypes, std::move(f.rows));
        ++m_shown;
    });
}

ExportRows ClientsRiskAlertsTab::exportRows() const
{
    ExportRows rows;
    rows.reserve(m_exportRows.size());
    for (std::size_t i = 0; i < m_exportRows.size(); ++i) {
        const std::vector<QString> texts = RiskClassificationEngine::exportTexts(m_exportRows[i], i, m_settled);
        rows.emplace_back(texts.begin(), texts.end());
    }
    return rows;
}

QCoro::Task<void> ClientsRiskAlertsTab::exportAs(ExportFormat format)
{
    QPointer<ClientsRiskAlertsTab> self = this;
    const ExportRows rows = exportRows();
    std::optional<QString> failure;
    try {
        co_await ExportEngineService::exportDual(format, rows, rows);
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self || !failure)
        co_return;
    FloatingMessages::show({QStringLiteral("Export failed: ") + *failure, AppColors::dangerBright, kFailureTime,
                            QStringLiteral("error")});
}

bool ClientsRiskAlertsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest)
        QCoreApplication::postEvent(m_scroll, new QEvent(QEvent::LayoutRequest));
    return QWidget::eventFilter(watched, event);
}

void ClientsRiskAlertsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ClientsRiskAlertsTab::relayout()
{
    const QSizeF view = viewSize(this);
    m_phone = AndroidUi::isPhone(view);
    m_header->setVisible(!m_phone);
    // The phone's and a narrow window's cards: three in a row, six on a wide phone.
    std::optional<int> columns;
    if (m_phone)
        columns = width() >= 700 ? 6 : 3;
    else if (screenTypeOf(view.width()) == ScreenType::mobile)
        columns = 3;
    m_grid->setColumnsOverride(columns);
}



}  // namespace kiv
