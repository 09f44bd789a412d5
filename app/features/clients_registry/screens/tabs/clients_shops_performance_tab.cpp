#include "clients_shops_performance_tab.h"

#include "core/locale/locale_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/utils/shop_leaderboard.h"
#include "features/clients_registry/widgets/shops_performance/comparative_leaderboard.h"
#include "features/clients_registry/widgets/shops_performance/individual_shop_dashboard.h"

#include "widgets/shown_refresh.h"
#include "widgets/steps_in_turns.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

ClientsShopsPerformanceTab::ClientsShopsPerformanceTab(ClientsProvider& clients, LocaleProvider& locale, bool phone,
                                                       bool phoneLandscape, QWidget* parent)
    : QWidget(parent), m_clients(clients), m_locale(locale), m_phone(phone), m_phoneLandscape(phoneLandscape)
{
    m_refresh = new ShownRefresh(this, [this] { refresh(); });
    m_turns = new StepsInTurns(this);
    setObjectName(QStringLiteral("clients_shops_performance_tab"));
    setProperty("role", QStringLiteral("reportsPage"));
    setAttribute(Qt::WA_StyledBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The tab's own child from the start (the leaderboard borrows it): a field without a parent
    // shown by the leaderboard became a window of its own for a moment.
    m_search = new QLineEdit(this);
    m_search->hide();
    m_zones = ShopLeaderboard::zoneSet(m_clients.availableLocations());
    showLeaderboard(false);
    // The leaderboard is built from the registry as it is then: its first show needs no second pass.
    m_refresh->markFresh();
    connect(&m_clients, &ClientsProvider::changed, m_refresh, &ShownRefresh::markStale);
}

ClientsShopsPerformanceTab::~ClientsShopsPerformanceTab()
{
    delete m_leaderboard;
    m_leaderboard = nullptr;
    delete m_search;
}

void ClientsShopsPerformanceTab::showLeaderboard(bool focusSearch)
{
    // Built in a turn of its own, and shown in a later one: its making (widgets
    // polished by the style sheet, the rows computed), its first layout and its first paint
    // (every cell's text shaped, its glyphs drawn for the first time) then no longer share one turn
    // with the tab's making or with each other.
    // The first step runs at once: the tab's own first layout and paint come before the build.
    m_turns->run({[] {}, [this] { buildLeaderboard(); },
                  [this, focusSearch] {
                      if (!m_leaderboard)
                          return;
                      m_leaderboard->show();
                      if (focusSearch)
                          m_search->setFocus();
                  }});
}

void ClientsShopsPerformanceTab::buildLeaderboard()
{
    if (m_selected || m_leaderboard)
        return;
    QPointer<ClientsShopsPerformanceTab> self = this;
    ComparativeLeaderboard::Callbacks callbacks;
    callbacks.searchChanged = [self](const QString& text) {
        if (self)
            self->applySearch(text);
    };
    callbacks.shopSelected = [self](const Shop& shop) {
        if (self)
            self->selectShop(shop);
    };
    m_leaderboard =
        new ComparativeLeaderboard(m_clients, m_locale, m_zones, *m_search, m_applied, m_phone, callbacks, this);
    m_leaderboard->hide();
    m_layout->addWidget(m_leaderboard);
}

void ClientsShopsPerformanceTab::selectShop(const Shop& shop)
{
    if (m_selected)
        return;
    m_selected = shop;
    delete m_leaderboard;
    m_leaderboard = nullptr;
    // Made inside the tab: placed afterwards, the whole dashboard was styled anew under the style sheet.
    m_dashboard = new IndividualShopDashboard(
        m_clients, m_locale, shop, m_phone, m_phoneLandscape,
        [self = QPointer(this)] {
            if (self)
                self->back();
        },
        this);
    m_layout->addWidget(m_dashboard);
    m_dashboard->setFocus();
}

void ClientsShopsPerformanceTab::back()
{
    if (!m_selected)
        return;
    m_selected.reset();
    m_dashboard->hide();
    m_dashboard->deleteLater();
    m_dashboard = nullptr;
    // The field's text is what the filter uses from now on.
    m_applied = m_search->text();
    showLeaderboard(true);
}

void ClientsShopsPerformanceTab::applySearch(const QString& text)
{
    ++m_searchApplications;
    if (text == m_applied)
        return;
    m_applied = text;
    if (m_leaderboard) {
        m_leaderboard->setAppliedSearch(m_applied);
        m_leaderboard->refresh();
    }
}

void ClientsShopsPerformanceTab::refresh()
{
    m_zones = ShopLeaderboard::zoneSet(m_clients.availableLocations());
    if (m_leaderboard) {
        m_leaderboard->setZoneSet(m_zones);
        m_leaderboard->refresh();
    }
    // The dashboard follows the registry by itself.
}

int ClientsShopsPerformanceTab::refreshCount() const { return m_refresh->count(); }

}  // namespace kiv
