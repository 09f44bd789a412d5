#pragma once
// The watchdog log tab of the network operations view: the quota watchdog's kick log (newest
// first, at most 500), filtered by event kind, with Unblock on the operator's MAC blocks and a
// button that runs one watchdog pass over the sessions the monitor shows. Follows the
// watchdog's changes; a second tap while a pass runs does nothing.

#include "core/services/watchdog_kick.h"
#include "features/system_management/utils/network_ops_rows.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace kiv {

class LocaleProvider;
class QuotaWatchdogService;
class StatusPill;
class WatchdogLogDelegate;
class WatchdogLogModel;

class WatchdogLogPanel : public QWidget {
    Q_OBJECT
public:
    using Sessions = std::function<std::vector<NetworkOpsSession>()>;
    using Unblock = std::function<void(const QString& mac, const WatchdogKickRef& entry)>;
    using MayUnblock = std::function<bool()>;

    WatchdogLogPanel(QuotaWatchdogService& watchdog, LocaleProvider& locale, Sessions sessions, Unblock unblock,
                     MayUnblock mayUnblock, QWidget* parent = nullptr);
    ~WatchdogLogPanel() override;

    WatchdogLogModel& model() const { return *m_model; }
    QTableView* table() const { return m_table; }
    bool isRunning() const { return m_running; }
    // The manual pass (the run button's action).
    void runWatchdogNow();
    void setKindFilter(const QString& kind);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> runPass();
    void applyTexts();
    void refresh();
    void relayout();

    QuotaWatchdogService& m_watchdog;
    LocaleProvider& m_locale;
    Sessions m_sessions;
    Unblock m_unblock;
    MayUnblock m_mayUnblock;
    WatchdogLogModel* m_model;
    WatchdogLogDelegate* m_delegate;
    bool m_running = false;

    QWidget* m_headerRow = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_run = nullptr;
    std::vector<StatusPill*> m_chips;
    QLabel* m_shown = nullptr;
    QTableView* m_table = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    bool m_phone = false;
};

}  // namespace kiv
