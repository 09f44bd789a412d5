/*
 * Builds the reports page as a fixed frame (rail, header, stack of three holders) and fills the
 * holders later. ensurePage makes a tab's widget inside its holder when the stack reports a new
 * index, or when the zero-length timer started by showEvent has run. The stack's current index is
 * the record of the selected tab: showTab sets it, and applyTexts reads it back after replacing
 * the strip's items. relayout moves the same title, strip and close button between two header
 * forms on show and on resize.
 */
#include "clients_reports_screen.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/clients_registry/screens/tabs/clients_general_dashboard_tab.h"
#include "features/clients_registry/screens/tabs/clients_risk_alerts_tab.h"
#include "features/clients_registry/screens/tabs/clients_shops_performance_tab.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/navigator.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

ClientsReportsScreen::ClientsReportsScreen(ClientsProvider& clients, LocaleProvider& locale, Navigator& navigator,
                                           QWidget* parent)
    : QWidget(parent), m_clients(clients), m_locale(locale), m_navigator(navigator)
{
    setObjectName(QStringLiteral("clients_reports_screen"));
    setProperty("role", QStringLiteral("reportsPage"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Made without a parent. The layout it is added to is installed on this screen, so addWidget
    // makes the screen its owner.
    m_rail = new GlassNavBar(navigator, m_locale, NavPillar::clients);
    m_rail->setObjectName(QStringLiteral("reports_nav_rail"));
    row->addWidget(m_rail);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addWidget(content, 1);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("reports_header"));
    m_header->setProperty("role", QStringLiteral("reportsHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_headerColumn = new QVBoxLayout(m_header);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(12);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("reports_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("reports_close"));
    m_close->setProperty("variant", QStringLiteral("reportsClose"));
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::iconInk));
    m_close->setIconSize({22, 22});
    // The shortcut triggers the button's own click, so Escape and the mouse both end in close().
    m_close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_close, &QPushButton::clicked, this, &ClientsReportsScreen::close);
    m_strip = new KivTabControllerSlicer({}, KivSlicerTheme::royalBlue);
    m_strip->setObjectName(QStringLiteral("reports_tab_strip"));
    m_headerColumn->addLayout(m_titleRow);
    m_headerColumn->addWidget(m_strip);
    column->addWidget(m_header);
    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("reports_pages"));
    // All three holders exist from the start, so the stack's indexes 0 to 2 are valid and
    // showTab(2) works before that tab's page has been made.
    for (std::size_t i = 0; i < 3; ++i) {
        m_holders[i] = new QWidget;
        m_holders[i]->setObjectName(QStringLiteral("reports_page_%1").arg(i));
        auto* holderLayout = new QVBoxLayout(m_holders[i]);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_pages->addWidget(m_holders[i]);
    }
    column->addWidget(m_pages, 1);
    m_strip->bind(m_pages);
    // Connected after the holders are added: the first addWidget already makes index 0 current,
    // and that change must not ask for a page.
    connect(m_pages, &QStackedWidget::currentChanged, this, &ClientsReportsScreen::ensurePage);
    m_firstPage = new QTimer(this);
    m_firstPage->setSingleShot(true);
    m_firstPage->setInterval(0);
    connect(m_firstPage, &QTimer::timeout, this, [this] {
        // The timer's first turn can come in the same pass as the frame's paint: the page waits
        // one more.
        if (!m_firstPageWaited) {
            // Stays true from here on, so the extra turn is taken once. When the screen is shown
            // again, the first timeout goes straight to ensurePage.
            m_firstPageWaited = true;
            m_firstPage->start();
            return;
        }
        // The current index rather than 0: if showTab(1) was called before the screen was shown,
        // tab 1 is made here and tab 0 waits until it is picked.
        ensurePage(m_pages->currentIndex());
    });

    connect(&m_locale, &LocaleProvider::changed, this, &ClientsReportsScreen::applyTexts);
    applyTexts();
    // The title row is still empty at this point, which makes relayout build the header whatever
    // the form is.
    relayout();
}

void ClientsReportsScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_title->setText(s.reportsAnalytics());
    m_close->setToolTip(s.s(QStringLiteral("Close"), QStringLiteral("إغلاق")));
    m_close->setAccessibleName(m_close->toolTip());
    // The order must match the cases in ensurePage, because the strip and the stack share one
    // index.
    m_strip->slicer()->setItems({{s.tabGeneralDashboard(), QStringLiteral("dashboard")},
                                 {s.tabShopsPerformance(), QStringLiteral("storefront")},
                                 {s.tabRiskAlerts(), QStringLiteral("warning")}});
    // Read from the stack, so a language change that replaces the items keeps the open tab
    // selected.
    m_strip->slicer()->setSelectedIndex(m_pages->currentIndex());
}

int ClientsReportsScreen::currentTab() const { return m_pages->currentIndex(); }

void ClientsReportsScreen::showTab(int index) { m_pages->setCurrentIndex(index); }

void ClientsReportsScreen::ensurePage(int index)
{
    // The index is -1 when a stack has no current page. A tab picked while the screen is hidden is
    // not made here: the next showEvent starts the timer, which asks again for whichever tab is
    // current then.
    if (index < 0 || index > 2 || m_made[std::size_t(index)] || !isVisible())
        return;
    // The size is read at this moment, so a tab is given the phone flags that hold when it is
    // first opened.
    const QSizeF view = viewSize(this);
    const bool phone = AndroidUi::isPhone(view);
    // Made inside its holder: a page made apart and then placed was styled anew, every widget of
    // it polished again under the style sheet.
    QWidget* holder = m_holders[std::size_t(index)];
    QWidget* page = nullptr;
    switch (index) {
    case 0:
        page = new ClientsGeneralDashboardTab(m_clients, m_locale, phone, holder);
        break;
    case 1:
        page = new ClientsShopsPerformanceTab(m_clients, m_locale, phone, AndroidUi::isPhoneLandscape(view), holder);
        break;
    default:
        page = new ClientsRiskAlertsTab(m_clients, m_locale, holder);
        break;
    }
    // A filled slot makes later calls for this index return early, so each page is made once.
    m_made[std::size_t(index)] = page;
    holder->layout()->addWidget(page);
}

ClientsGeneralDashboardTab* ClientsReportsScreen::generalTab() const
{
    // The cast relies on ensurePage storing this type in slot 0. A tab not yet made gives null, as
    // the cast keeps a null pointer null.
    return static_cast<ClientsGeneralDashboardTab*>(m_made[0]);
}

ClientsShopsPerformanceTab* ClientsReportsScreen::shopsTab() const
{
    return static_cast<ClientsShopsPerformanceTab*>(m_made[1]);
}

ClientsRiskAlertsTab* ClientsReportsScreen::riskTab() const { return static_cast<ClientsRiskAlertsTab*>(m_made[2]); }

void ClientsReportsScreen::close() { m_navigator.pop(); }

void ClientsReportsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
    // The first page is made in the next turn: the screen's frame (rail, header, tab strip) is
    // laid out and painted first, in a turn of its own. A timer, not a posted call, which would
    // run before that paint.
    m_firstPage->start();
}

void ClientsReportsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ClientsReportsScreen::relayout()
{
    const QSizeF view = viewSize(this);
    const bool compact = AndroidUi::isPhoneLandscape(view);
    const bool mobile = screenTypeOf(view.width()) == ScreenType::mobile;
    m_strip->slicer()->setDense(compact);
    m_title->setFont(uiFont(compact ? 16 : mobile ? 18 : 22, QFont::Bold));
    // An empty title row marks the constructor's call. Without that test a first form that is not
    // compact would equal the initial false, and the header would never be put together.
    if (compact == m_compact && m_titleRow->count() > 0)
        return;
    m_compact = compact;
    // Both forms hold the title, the strip (compact: in the same row) and the close button.
    while (m_titleRow->count() > 0)
        m_titleRow->takeAt(0);
    // Taking the items out of a layout leaves the widgets themselves alive as children of the
    // header. The strip is in this column only when the last form was not compact; otherwise the
    // call finds nothing and does nothing.
    m_headerColumn->removeWidget(m_strip);
    m_titleRow->addWidget(m_title, compact ? 0 : 1);
    if (compact) {
        m_title->setWordWrap(false);
        // The title keeps to one line of at most 190 pixels with no stretch, so the strip gets the
        // rest of the row.
        m_title->setMaximumWidth(190);
        m_titleRow->addWidget(m_strip, 1);
        m_headerColumn->setContentsMargins(12, 4, 12, 4);
    } else {
        m_title->setWordWrap(true);
        // Lifts the 190 pixel limit that the compact form may have left behind.
        m_title->setMaximumWidth(QWIDGETSIZE_MAX);
        // Room for two wrapped lines: with a line spacing of 28 the limit is 28 * 2 + 4 = 60
        // pixels. It is computed after setFont above, since it depends on the font.
        m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 4);
        m_headerColumn->addWidget(m_strip);
        m_headerColumn->setContentsMargins(mobile ? 12 : 24, mobile ? 10 : 16, mobile ? 12 : 24, mobile ? 8 : 12);
    }
    m_titleRow->addWidget(m_close, 0, Qt::AlignVCenter);
}

}  // namespace kiv
