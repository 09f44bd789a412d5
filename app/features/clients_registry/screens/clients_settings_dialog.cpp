/*
 * Runs the settings dialog as a tab strip bound to a stack of empty holder widgets, of which one
 * at a time carries a real page. Whatever moves the stack's index, the strip or setCurrentTab,
 * ends in the stack's currentChanged signal, and showTab answers it by destroying the old page and
 * building the new one. The services are kept as references, so they must outlive the dialog. A
 * language change rewrites the dialog's own texts through applyTexts and leaves the page in place.
 */
#include "clients_settings_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/clients_registry/screens/tabs/adjustments_tab.h"
#include "features/clients_registry/screens/tabs/locations_tab.h"
#include "features/clients_registry/screens/tabs/return_cards_tab.h"
#include "widgets/form_parts.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/show_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kiv {

namespace {

std::vector<KivSlicerTabItem> tabItems(const AppStrings& s)
{
    // The order must follow the Tab enum: the strip, the stack and the switch in showTab share the
    // same index.
    return {{s.filterLocations(), QStringLiteral("location_on")},
            {s.tabAdjustments(), QStringLiteral("request_quote")},
            {s.tabReturnCards(), QStringLiteral("assignment_return")}};
}

}  // namespace

ClientsSettingsDialog::ClientsSettingsDialog(ClientsSettingsServices services, QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setUpFormDialog(this, QStringLiteral("clients_settings_dialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("clients_settings_header"));
    header->setProperty("role", QStringLiteral("settingsHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 14, 12, 12);
    auto* titleRow = new QHBoxLayout;
    m_title = roleLabel("settingsTitle", QStringLiteral("clients_settings_title"));
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 8);
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("clients_settings_close"));
    m_close->setProperty("role", QStringLiteral("dialogClose"));
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::surface));
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_close, 0, Qt::AlignTop);
    headerColumn->addLayout(titleRow);
    m_strip = new KivTabControllerSlicer(tabItems(AppStrings::of(services.locale)), KivSlicerTheme::crimsonRed);
    m_strip->setObjectName(QStringLiteral("clients_settings_tabs"));
    m_strip->slicer()->setOnDark(true);
    headerColumn->addWidget(m_strip);
    column->addWidget(header);

    m_pages = new QStackedWidget;
    // The holders keep the stack's indexes fixed while pages come and go. A tab added to the enum
    // before tabCount_ gets its holder here, but needs its own entry in tabItems and its own case
    // in showTab.
    for (int i = 0; i < tabCount_; ++i)
        m_pages->addWidget(new QWidget);
    m_strip->bind(m_pages);
    column->addWidget(m_pages, 1);

    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_pages, &QStackedWidget::currentChanged, this, &ClientsSettingsDialog::showTab);
    connect(&m_services.locale, &LocaleProvider::changed, this, &ClientsSettingsDialog::applyTexts);
    applyTexts();
    if (parent) {
        const QSize window = parent->window()->size();
        // A 1280 × 720 window gives 850 × 680; an 800 × 600 one gives 784 × 584, leaving 16 pixels
        // spare each way.
        resize(std::min(850, window.width() - 16), std::min(680, window.height() - 16));
    }
    // The stack took index 0 when its first holder was added, before the signal was connected, so
    // the first page has to be built by hand.
    showTab(locations);
}

void ClientsSettingsDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_services.locale);
    setLayoutDirection(m_services.locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(s.clientsRegistrySettings());
    m_title->setText(s.clientsRegistrySettings());
    m_close->setToolTip(s.close());
    m_close->setAccessibleName(s.close());
    // Measured on the parent's window, not on this dialog, and read again at each language change.
    // Without a parent the header is not compact.
    const bool compact = parentWidget() && parentWidget()->window()->width() < 600;
    m_title->setProperty("compact", compact);
    m_strip->slicer()->setDense(compact);
    m_strip->slicer()->setItems(tabItems(s));
}

int ClientsSettingsDialog::currentTab() const { return m_pages->currentIndex(); }

// Choosing the tab already shown emits no signal, so its page and what was typed there stay.
void ClientsSettingsDialog::setCurrentTab(int tab) { m_pages->setCurrentIndex(tab); }

QWidget* ClientsSettingsDialog::currentPage() const { return m_page; }

void ClientsSettingsDialog::showTab(int tab)
{
    // The page left goes with everything it held.
    delete m_page;
    // Cleared before the early return below, so that currentPage() gives null and the next call
    // does not delete the same page twice. The stack has no holder for an index outside its range,
    // such as -1.
    m_page = nullptr;
    QWidget* holder = m_pages->widget(tab);
    if (!holder)
        return;
    ClientsSettingsServices& s = m_services;
    switch (tab) {
    case locations:
        m_page = new LocationsTab(s.clients, s.rbac, s.locale, s.approvals);
        break;
    case adjustments:
        m_page = new AdjustmentsTab(s.clients, s.rbac, s.locale);
        break;
    default:
        m_page = new ReturnCardsTab(s.clients, s.rbac, s.locale, s.approvals, s.database, s.scannerCodes);
        break;
    }
    // The holder outlives its pages, so its layout is made on the first visit and used again on
    // later ones. Adding the page to it also gives the page its parent.
    if (!holder->layout()) {
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
    }
    holder->layout()->addWidget(m_page);
}

QCoro::Task<void> showClientsSettingsDialog(QWidget* parent, ClientsSettingsServices services)
{
    auto* dialog = new ClientsSettingsDialog(services, parent);
    // Every way of closing counts as the same answer, which is dropped: the caller learns just
    // that the dialog is done.
    co_await showDialog<bool, ClientsSettingsDialog>(dialog, [](ClientsSettingsDialog&, int) -> std::optional<bool> { return true; });
}

}  // namespace kiv
