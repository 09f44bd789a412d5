/*
 * Builds a scrolling page with a monthly matrix above a group of charts and fills both from the
 * registry's lists. A registry or language change marks the page stale, and ShownRefresh then
 * calls refresh(), which renews the offered zones and card types before redraw() captures its
 * inputs and hands the computing to a worker. The result comes back as steps that fill the matrix
 * first and the charts after it. A new zone choice goes through redraw() again, while a new
 * card-type choice goes straight to the charts.
 */
#include "clients_general_dashboard_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/widgets/reports/chart_card_container.h"
#include "features/clients_registry/widgets/reports/dashboard_charts.h"
#include "features/clients_registry/widgets/reports/monthly_performance_matrix_widget.h"
#include "features/clients_registry/widgets/reports/report_filter_dialog.h"
#include "widgets/reveal_in_turns.h"
#include "widgets/scroll_page_in_one_pass.h"
#include "widgets/shown_refresh.h"
#include "widgets/steps_in_turns.h"
#include "widgets/view_size.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kiv {

ClientsGeneralDashboardTab::ClientsGeneralDashboardTab(ClientsProvider& clients, LocaleProvider& locale, bool phone,
                                                       QWidget* parent)
    : QWidget(parent), m_clients(clients), m_locale(locale), m_phone(phone)
{
    m_refresh = new ShownRefresh(this, [this] { refresh(); });
    m_showing = new StepsInTurns(this);
    setObjectName(QStringLiteral("clients_general_dashboard_tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("general_dashboard_content"));
    content->setProperty("role", QStringLiteral("reportsPage"));
    // With static contents Qt repaints only the newly exposed part when the page is resized, so
    // what is already drawn has to stay anchored to the top left.
    content->setAttribute(Qt::WA_StaticContents);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(phone ? 8 : 16, phone ? 8 : 16, phone ? 8 : 16, 24);
    column->setSpacing(16);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("general_dashboard_scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    paintScrollPageInOnePass(*m_scroll);
    outer->addWidget(m_scroll);
    content->installEventFilter(this);

    // The cards are made inside the page: placed afterwards, each was styled anew under the style sheet.
    m_matrix = new MonthlyPerformanceMatrixWidget(m_clients, m_locale, phone, content);
    m_locations = new QPushButton;
    m_locations->setObjectName(QStringLiteral("locations_button"));
    m_locations->setProperty("variant", phone ? QStringLiteral("zoneFilterPhone") : QStringLiteral("zoneFilter"));
    m_locations->setIcon(MaterialIcons::icon(QStringLiteral("filter_alt"), AppColors::reportsZoneButton));
    m_locations->setIconSize(phone ? QSize(14, 14) : QSize(18, 18));
    // A slot cannot await the coroutine, so its task is detached and the dialog's outcome is
    // handled inside chooseLocations().
    connect(m_locations, &QPushButton::clicked, this, [this] { detach(chooseLocations()); });
    m_matrix->setTrailing(m_locations);
    column->addWidget(m_matrix);

    m_charts = new DashboardCharts(m_locale, phone, 380, true, content);
    connect(m_charts, &DashboardCharts::filterRequested, this, [this] { detach(chooseCardTypes()); });
    column->addWidget(m_charts);
    column->addStretch(1);

    // The matrix and each chart show in turns of their own; the figures follow.
    m_refresh->setHeld(true);
    new RevealInTurns(this, {m_matrix, m_charts->trendCard(), m_charts->typeCard()},
                      [this] { m_refresh->setHeld(false); });

    connect(&m_clients, &ClientsProvider::changed, m_refresh, &ShownRefresh::markStale);
    connect(&m_locale, &LocaleProvider::changed, this, &ClientsGeneralDashboardTab::applyTexts);
    // Comes last because it uses the button, the charts and the refresher made above. The stale
    // mark it sets also asks for the first figures.
    applyTexts();
}

void ClientsGeneralDashboardTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_locations->setText(s.filterLocations());
    m_charts->applyTexts();
    // The matrix' labels follow the language.
    m_refresh->markStale();
}

void ClientsGeneralDashboardTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_charts->setStacked(screenTypeOf(this) == ScreenType::mobile);
}

void ClientsGeneralDashboardTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_charts->setStacked(screenTypeOf(this) == ScreenType::mobile);
}

void ClientsGeneralDashboardTab::refresh()
{
    // The no-location entry is removed before the comparison, so it is neither offered in the
    // dialog nor part of the selection.
    QStringList zones = m_clients.availableLocations();
    zones.removeAll(ClientsProvider::kNoLocation);
    if (zones != m_zones) {
        m_zones = std::move(zones);
        // Built from m_zones because the local list has just been moved from. With A, B, C offered
        // and only B selected, an unchanged list keeps B, but a list of A, B, C, D selects all
        // four. The comparison heeds order, so a reordered list resets the selection too.
        m_selectedLocations = QSet<QString>(m_zones.begin(), m_zones.end());
    }
    std::vector<std::int64_t> cardTypes = m_clients.availableCardTypes();
    if (cardTypes != m_cardTypes) {
        m_cardTypes = std::move(cardTypes);
        // The card-type selection is held by the charts; this class keeps only the list on offer.
        m_charts->setSelectedTypes(QSet<std::int64_t>(m_cardTypes.begin(), m_cardTypes.end()));
    }
    redraw();
}

void ClientsGeneralDashboardTab::redraw()
{
    // Read at each redraw, so a new calendar year is picked up by the next one. The matrix and the
    // charts' figures share this one value.
    const int year = clock().now().date().year();
    m_matrix->setYear(year);
    m_matrix->setAllowedLocations(m_selectedLocations);
    // Everything the worker needs is captured by value here, after the matrix has its year and
    // zones, so the job reads no member of the tab. It gets every offered card type, not just the
    // selected ones, which is why a new card-type choice needs no new job.
    auto job = [matrix = m_matrix->matrixJob(), index = m_clients.transactionIndex(), shops = m_clients.shops(),
                zones = m_selectedLocations, year, cardTypes = m_cardTypes] {
        const std::vector<char> passing = ReportDashboard::zoneFilterSlots(*index, *shops, zones);
        return Figures{matrix(), ReportDashboard::compute(*index, year, passing, cardTypes)};
    };
    // The matrix, then the charts, each with its layout and paint in a turn of its own.
    m_figuresJob.run(std::move(job), [this](Figures figures) {
        // The steps run after this callback may have returned, so the matrix is kept alive by a
        // shared pointer, and copying a step copies only that pointer. The dashboard part is moved
        // out on the next line and must not be read from here afterwards.
        auto shown = std::make_shared<Figures>(std::move(figures));
        std::vector<std::function<void()>> charts = m_charts->settingFigures(std::move(shown->dashboard));
        // The count rises in the last step, so refreshCount() changes only once the matrix and
        // both chart steps are done.
        m_showing->run({[this, shown] { m_matrix->showMatrix(shown->matrix); }, std::move(charts[0]),
                        [this, types = std::move(charts[1])] {
                            types();
                            ++m_shown;
                        }});
    });
}

QCoro::Task<void> ClientsGeneralDashboardTab::chooseLocations()
{
    QPointer<ClientsGeneralDashboardTab> self = this;
    // The dialog works with positions in this copy, because a refresh can replace m_zones while it
    // is open. With A, B, C offered and A, C selected, positions 0 and 2 are ticked; an answer of
    // 1 selects B.
    const QStringList offered = m_zones;
    QSet<int> ticked;
    for (int i = 0; i < offered.size(); ++i)
        if (m_selectedLocations.contains(offered[i]))
            ticked.insert(i);
    const std::optional<QSet<int>> chosen = co_await showReportFilterDialog(
        this, m_locale, AppStrings::of(m_locale).filterLocationsTitle(), offered, ticked);
    // The tab may be destroyed during the wait, so the guard is tested before any member is
    // touched. No answer leaves the selection alone, whereas an empty set is an answer and is
    // applied.
    if (!self || !chosen)
        co_return;
    QSet<QString> zones;
    for (int i : *chosen)
        zones.insert(offered[i]);
    m_selectedLocations = std::move(zones);
    redraw();
}

QCoro::Task<void> ClientsGeneralDashboardTab::chooseCardTypes()
{
    QPointer<ClientsGeneralDashboardTab> self = this;
    // The namespace is spelled out because this method's own name hides the free function.
    const std::optional<QSet<std::int64_t>> chosen = co_await kiv::chooseCardTypes(
        this, m_locale, AppStrings::of(m_locale).selectCardTypes(), m_cardTypes, m_charts->selectedTypes());
    if (self && chosen)
        m_charts->setSelectedTypes(*chosen);
}

// The posted event goes to the scroll area, not the page, so it does not come back through this
// filter. Qt takes ownership of it, and the page still receives its own request.
bool ClientsGeneralDashboardTab::eventFilter(QObject* watched, QEvent* event)
{
    // The page's height follows its width: a change inside it sizes the scroll area's page again.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest)
        QCoreApplication::postEvent(m_scroll, new QEvent(QEvent::LayoutRequest));
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
