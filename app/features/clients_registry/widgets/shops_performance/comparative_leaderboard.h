#pragma once
// The year-to-date leaderboard of the Shops Performance tab: the title with the export (or, in
// the phone layout, the count chip), the name search (a field the tab owns, so its text
// survives a visit to a shop) with the count of shops shown, and the table of shops by sales with
// a details button each. A change in the search field applies 300 ms after the last keystroke;
// the leaderboard is made anew each time it is shown.

#include "features/clients_registry/utils/shop_leaderboard.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QTableView;

namespace kiv {

class ClientsProvider;
class ExportDropdownButton;
class LeaderboardModel;
class LocaleProvider;

class ComparativeLeaderboard : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString&)> searchChanged;
        std::function<void(const Shop&)> shopSelected;
    };
    static constexpr int kDebounceMs = 300;
    static constexpr int kMinimumTableWidth = 760;
    static constexpr int kMinimumHeight = 560;

    // `search` stays the caller's: it is handed back to the widget it was a child of (hidden) before
    // this goes.
    ComparativeLeaderboard(ClientsProvider& clients, LocaleProvider& locale, QStringList zoneSet, QLineEdit& search,
                           QString appliedSearch, bool phone, Callbacks callbacks, QWidget* parent = nullptr);
    ~ComparativeLeaderboard() override;

    // New figures from the registry (same zone set and search text).
    void refresh();
    void setZoneSet(QStringList zones);
    void setAppliedSearch(QString text);

    // ---- what is shown, for tests ----
    LeaderboardModel& model() const { return *m_model; }
    QTableView* table() const { return m_table; }
    QString countText() const;
    bool showsNoShops() const;
    ExportDropdownButton* exportButton() const { return m_export; }
    bool debouncePending() const { return m_debounce.isActive(); }
    ExportRows exportRows() const { return ShopLeaderboard::exportRows(m_rows); }
    // Presses the details button of the row showing that shop.
    void openDetails(const QString& shopId);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();
    void fitColumns();
    void select(int row);

    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    QStringList m_zones;
    QLineEdit& m_search;
    QPointer<QWidget> m_searchOwner;
    QString m_applied;
    bool m_phone;
    Callbacks m_callbacks;
    std::vector<LeaderboardRow> m_rows;
    QTimer m_debounce;

    QScrollArea* m_scroll;
    QLabel* m_title;
    QLabel* m_count;
    ExportDropdownButton* m_export = nullptr;
    LeaderboardModel* m_model;
    QTableView* m_table;
    QLabel* m_empty;
};

}  // namespace kiv
