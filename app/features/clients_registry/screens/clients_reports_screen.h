#pragma once
// The shops registry's "Reports & Analytics" screen (/clients_reports): the rail, a header with
// the title, the tab strip and a close button (one compact row when a phone preview lies
// sideways), and three tabs: General Dashboard, Shops Performance and Risk & Alerts. Each tab is
// made when first shown and kept while the screen lives, so a picked shop, a search and the
// filters survive tab and language switches. Tabs change through the strip only (no swipe).
// Closing pops the screen.

#include <QWidget>

#include <array>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace kiv {

class ClientsGeneralDashboardTab;
class ClientsProvider;
class ClientsRiskAlertsTab;
class ClientsShopsPerformanceTab;
class GlassNavBar;
class KivTabControllerSlicer;
class LocaleProvider;
class Navigator;

class ClientsReportsScreen : public QWidget {
    Q_OBJECT
public:
    ClientsReportsScreen(ClientsProvider& clients, LocaleProvider& locale, Navigator& navigator, QWidget* parent = nullptr);

    int currentTab() const;
    void showTab(int index);
    // The tab's page once made, else null.
    QWidget* tabPage(int index) const { return m_made[std::size_t(index)]; }
    ClientsGeneralDashboardTab* generalTab() const;
    ClientsShopsPerformanceTab* shopsTab() const;
    ClientsRiskAlertsTab* riskTab() const;
    KivTabControllerSlicer* strip() const { return m_strip; }
    QPushButton* closeButton() const { return m_close; }
    bool isCompactHeader() const { return m_compact; }
    void close();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTexts();
    void ensurePage(int index);
    void relayout();

    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    Navigator& m_navigator;
    bool m_compact = false;

    GlassNavBar* m_rail;
    QWidget* m_header;
    QVBoxLayout* m_headerColumn;
    QHBoxLayout* m_titleRow;
    QLabel* m_title;
    QPushButton* m_close;
    KivTabControllerSlicer* m_strip;
    QStackedWidget* m_pages;
    std::array<QWidget*, 3> m_holders{};
    std::array<QWidget*, 3> m_made{};
    // Makes the page shown first in the turn after the screen's own first paint.
    QTimer* m_firstPage = nullptr;
    bool m_firstPageWaited = false;
};

}  // namespace kiv
