#pragma once
// The network analytics screen's third tab, "Users Activity": who is on the hotspot now. Two
// inner tabs kept built: the User Monitor (the RAM alert banner and the session and failed-login
// table with status pills, search, card type filter, pages of eight sessions and the row actions
// Kick, Block & Kick and Status) and the Watchdog Log. It follows the router session's status
// samples and session lists, checks the gateway every 30 s and the failed logins every 60 s (on
// the process clock), warns once per climb when the router's RAM reaches 85 %, and takes a user
// name handed over from the access point views as its search. Its state lives as long as the
// analytics screen; closing the screen ends its timers, subscriptions and waits.

#include "core/services/watchdog_kick.h"
#include "features/system_management/utils/network_ops_rows.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace kiv {

class AppDatabase;
class ClockTicker;
class InnerTabBtn;
class LocaleProvider;
class ModemFleetService;
class NetworkOpsActions;
class NetworkOpsJumpTarget;
class NetworkOpsSessionLoader;
class NetworkOpsSessionModel;
class QuotaWatchdogService;
class RouterConfigProvider;
class SessionRowDelegate;
class StatusPill;
class UptimeDisplay;
class VoucherProvider;
class WatchdogLogPanel;
struct ActiveSession;
struct RouterStatus;

class NetworkOperationsBody : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRamThreshold = 85.0;

    struct Services {
        RouterConfigProvider& router;
        QuotaWatchdogService& watchdog;
        VoucherProvider& vouchers;
        LocaleProvider& locale;
        ModemFleetService& fleet;
        // Each may be missing: no jump, or rows without their local cards.
        NetworkOpsJumpTarget* jumpTarget = nullptr;
        AppDatabase* database = nullptr;
    };

    explicit NetworkOperationsBody(Services services, QWidget* parent = nullptr);
    ~NetworkOperationsBody() override;

    // --- what it shows (tests read it) ---
    const std::vector<NetworkOpsSession>& sessions() const { return m_sessions; }
    const std::vector<NetworkOpsFailedAuth>& failedAuths() const { return m_failedAuths; }
    int pageIndex() const { return m_pageIndex; }
    int pageCount() const;
    const QString& query() const { return m_query; }
    const QString& filter() const { return m_filter; }
    double ramPercent() const { return m_ramPercent; }
    bool ramAlertActive() const { return m_ramAlertActive; }
    bool ramAlertDismissed() const { return m_ramAlertDismissed; }
    int refreshesApplied() const { return m_refreshesApplied; }
    NetworkOpsSessionModel& sessionModel() const { return *m_model; }
    QTableView* sessionTable() const { return m_table; }
    WatchdogLogPanel* watchdogPanel() const { return m_watchdogPanel; }
    QLineEdit* searchBox() const { return m_search; }
    int innerTab() const;

    // --- what the user does ---
    void setFilter(const QString& filter);
    void setPage(int page);
    void setInnerTab(int index);
    void openCardTypeFilter();
    QCoro::Task<void> kickUser(NetworkOpsSession row);
    QCoro::Task<void> blockMac(NetworkOpsSession row);
    QCoro::Task<void> unblockMac(QString mac, WatchdogKickRef entry);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildInnerTabBar(QWidget* bar);
    QWidget* buildMonitorCard();
    QWidget* buildRamAlertBanner();
    void applyTexts();
    void rebuild();
    // The session table as tall as its rows, each as tall as what it shows.
    void fitTable();
    // Lays the page out now, up to its scroll area, rather than over several turns of the loop.
    void settleGeometry();
    void relayout();
    void fitPills();
    void afterFirstFrame();
    void subscribe();
    void onStatus(const RouterStatus& status);
    void onSearchEdited(const QString& text);
    void onJumpNotifier();
    void takeJump(bool fillSearchBox);
    void checkRamPressure();
    QCoro::Task<void> openRamDialog();
    void refreshGateway();
    QCoro::Task<void> fetchExtraApiData();
    QCoro::Task<void> updateSessionsList(std::vector<ActiveSession> sessions);
    QStringList inventoryCardNames() const;
    QSet<QString> effectiveCardSelection() const;
    void onRowAction(int kind, int row);
    void removeSession(const QString& sessionId);

    RouterConfigProvider& m_router;
    QuotaWatchdogService& m_watchdog;
    VoucherProvider& m_vouchers;
    LocaleProvider& m_locale;
    ModemFleetService& m_fleet;
    QPointer<NetworkOpsJumpTarget> m_jumpTarget;
    QPointer<AppDatabase> m_database;

    std::unique_ptr<NetworkOpsActions> m_actions;
    std::unique_ptr<NetworkOpsSessionLoader> m_loader;
    std::unique_ptr<ClockTicker> m_gwTimer;
    std::unique_ptr<ClockTicker> m_extraTimer;
    std::unique_ptr<UptimeDisplay> m_uptime;
    std::unique_ptr<ClockTicker> m_firstListRetry;
    QMetaObject::Connection m_statusSub;
    QMetaObject::Connection m_sessionsSub;

    // State.
    double m_ramPercent = 0;
    bool m_ramAlertDismissed = false;
    bool m_ramAlertActive = false;
    std::vector<NetworkOpsSession> m_sessions;
    std::uint64_t m_sessionsGeneration = 0;  // counts the changes of m_sessions
    // The rows the last rebuild kept, and for what.
    struct LastSearch {
        std::uint64_t generation;
        QString filter;
        QString query;
        QSet<QString> cardTypes;
        std::vector<int> kept;
    };
    std::optional<LastSearch> m_lastSearch;
    int m_pageIndex = 0;
    QString m_query;
    std::vector<NetworkOpsFailedAuth> m_failedAuths;
    QString m_failedQuery;
    QString m_filter = QStringLiteral("all");
    QSet<QString> m_selectedCardTypes;
    bool m_firstShown = false;
    bool m_fetchingExtra = false;
    int m_refreshesApplied = 0;

    // Widgets.
    NetworkOpsSessionModel* m_model = nullptr;
    SessionRowDelegate* m_delegate = nullptr;
    InnerTabBtn* m_tabMonitor = nullptr;
    InnerTabBtn* m_tabLog = nullptr;
    QStackedWidget* m_inner = nullptr;
    QWidget* m_ramBanner = nullptr;
    QLabel* m_ramBannerText = nullptr;
    QPushButton* m_ramBannerDismiss = nullptr;
    QLabel* m_monTitle = nullptr;
    QLabel* m_monSubtitle = nullptr;
    StatusPill* m_cardChip = nullptr;
    QWidget* m_pillsRow = nullptr;
    class QScrollArea* m_pillsScroll = nullptr;
    std::vector<StatusPill*> m_pills;
    QLineEdit* m_search = nullptr;
    QLabel* m_activeLabel = nullptr;
    QLabel* m_failedLabel = nullptr;
    QLabel* m_emptyText = nullptr;
    QTableView* m_table = nullptr;
    QWidget* m_pager = nullptr;
    QLabel* m_pageRange = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    std::vector<QPushButton*> m_pageButtons;
    WatchdogLogPanel* m_watchdogPanel = nullptr;
    class QBoxLayout* m_barLayout = nullptr;
    class QBoxLayout* m_pagerLayout = nullptr;
    std::optional<bool> m_narrow;
};

}  // namespace kiv
