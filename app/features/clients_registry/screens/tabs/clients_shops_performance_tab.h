#pragma once
// The Shops Performance tab of the shops' reports: the year-to-date leaderboard, or, once a shop
// is picked, that shop's dashboard (its back action returns to the leaderboard). The tab keeps
// the search field and the text the leaderboard filters by, so both survive a visit to a shop,
// a tab switch and a language switch. Coming back from a shop, the leaderboard filters by the
// text the field shows (a change typed just before leaving is not lost).
//
// A notification of the registry marks the shown view stale; it is drawn again once per turn of
// the event loop and only while shown.

#include "core/domain/shops/shop.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace kiv {

class ClientsProvider;
class ShownRefresh;
class StepsInTurns;
class ComparativeLeaderboard;
class IndividualShopDashboard;
class LocaleProvider;

class ClientsShopsPerformanceTab : public QWidget {
    Q_OBJECT
public:
    ClientsShopsPerformanceTab(ClientsProvider& clients, LocaleProvider& locale, bool phone, bool phoneLandscape,
                               QWidget* parent = nullptr);
    ~ClientsShopsPerformanceTab() override;

    void selectShop(const Shop& shop);
    void back();

    // ---- what is shown, for tests ----
    const std::optional<Shop>& selectedShop() const { return m_selected; }
    const QString& appliedSearch() const { return m_applied; }
    const QStringList& zoneSet() const { return m_zones; }
    QLineEdit* searchField() const { return m_search; }
    // None until built, in the turns after the tab is made (and none while a shop is picked).
    ComparativeLeaderboard* leaderboard() const { return m_leaderboard; }
    IndividualShopDashboard* dashboard() const { return m_dashboard; }
    int refreshCount() const;
    // How many times a typed search was applied.
    int searchApplications() const { return m_searchApplications; }

private:
    // Builds the leaderboard in a turn of its own, and shows it in a later one (with the search
    // field focused).
    void showLeaderboard(bool focusSearch);
    void buildLeaderboard();
    void refresh();
    void applySearch(const QString& text);

    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    bool m_phone;
    bool m_phoneLandscape;
    std::optional<Shop> m_selected;
    QString m_applied;
    QStringList m_zones;
    ShownRefresh* m_refresh;
    int m_searchApplications = 0;

    QVBoxLayout* m_layout;
    QLineEdit* m_search;
    ComparativeLeaderboard* m_leaderboard = nullptr;
    StepsInTurns* m_turns;
    IndividualShopDashboard* m_dashboard = nullptr;
};

}  // namespace kiv
