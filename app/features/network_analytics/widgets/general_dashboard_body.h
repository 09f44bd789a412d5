#pragma once
// The first tab of the network analytics screen: four period pills, the loop alarm banner, and
// the users and data cards of the chosen period. A thin view over GeneralDashboardState, which
// it owns: it re-reads the state on every change and computes nothing itself.

#include "features/network_analytics/utils/gd_slicer.h"

#include <QWidget>

#include <map>
#include <optional>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QGridLayout;
class QProgressBar;

namespace kiv {

class BusySpinner;
class GdMetricCard;
class GeneralDashboardState;
class LocaleProvider;
class LoopDetector;
class ModemFleetService;

class GeneralDashboardBody : public QWidget {
    Q_OBJECT
public:
    GeneralDashboardBody(ModemFleetService& fleet, LoopDetector& loops, LocaleProvider& locale, QWidget* parent = nullptr);
    ~GeneralDashboardBody() override;

    GeneralDashboardState& state() const { return *m_state; }
    // Tests: the pills and the loop alarm change at once.
    static void setAnimationsEnabled(bool on);
public slots:
    // Whether its tab is the selected one (the screen's animations-enabled signal).
    void setActive(bool active);

public:
protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader();
    void buildLoopBanner();
    void applyTexts();
    void refresh();
    void relayout(bool force = false);
    void placeHeader();
    void fadeLoopBanner(bool show);

    ModemFleetService& m_fleet;
    LocaleProvider& m_locale;
    GeneralDashboardState* m_state;

    QWidget* m_header = nullptr;
    QGridLayout* m_headerGrid = nullptr;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    BusySpinner* m_spinner = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_pillsBox = nullptr;
    std::map<GdSlicer, class GdSlicerPill*> m_pills;

    QWidget* m_loopBanner = nullptr;
    class PulsingDot* m_loopDot = nullptr;
    QLabel* m_loopIcon = nullptr;
    QLabel* m_loopTitle = nullptr;
    QLabel* m_loopSummary = nullptr;
    QWidget* m_loopChips = nullptr;
    class QGraphicsOpacityEffect* m_loopOpacity = nullptr;
    class QPropertyAnimation* m_loopFade = nullptr;
    bool m_loopShown = false;

    QScrollArea* m_scroll = nullptr;
    QBoxLayout* m_cards = nullptr;
    GdMetricCard* m_usersCard = nullptr;
    GdMetricCard* m_dataCard = nullptr;

    bool m_firstShown = false;
    std::optional<int> m_placedForm;  // 0 wide, 1 narrow window, 2 phone
};

}  // namespace kiv
