#pragma once
// The System Management pillar's landing page: the rail, a header, the live band of eight
// router figures and the seven module cards, each opening one module of the console. It owns
// no data: the band follows the router holder, the cards' badges and open rules follow the
// users holder and are judged again at every tap.

#include "features/system_management/utils/system_hub_rules.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kiv {

class GlassNavBar;
class HubModuleCard;
class LiveMetricTile;
class LiveMetricsBanner;
class LocaleProvider;
class Navigator;
class RbacProvider;
class RouterConfigProvider;

class SystemManagementScreen : public QWidget {
    Q_OBJECT
public:
    // The modules whose cards push a page with no check at the card, each with its route name.
    struct DirectPages {
        std::function<QWidget*()> networkAnalytics;
        std::function<QWidget*()> backupHub;
        std::function<QWidget*()> onlineVending;
    };

    SystemManagementScreen(RbacProvider& rbac, RouterConfigProvider& router, LocaleProvider& locale, Navigator& navigator,
                           DirectPages pages, QWidget* parent = nullptr);

    HubCardArrangement cardArrangement() const { return m_cards; }
    HubTileArrangement tileArrangement() const { return m_tiles; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void applyTexts();
    void updateBand();
    void updateCards();
    void relayout(bool force = false);
    void placeTiles();
    void placeCards();
    void sizeCards();
    void open(HubModule module);
    int contentWidth() const;

    RbacProvider& m_rbac;
    RouterConfigProvider& m_router;
    LocaleProvider& m_locale;
    Navigator& m_navigator;
    DirectPages m_pages;

    GlassNavBar* m_rail = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_fixedSlot = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_scrollColumn = nullptr;
    LiveMetricsBanner* m_band = nullptr;
    QWidget* m_tilesBox = nullptr;
    QGridLayout* m_tilesGrid = nullptr;
    std::vector<LiveMetricTile*> m_tileWidgets;
    QWidget* m_cardsBox = nullptr;
    QGridLayout* m_cardsGrid = nullptr;
    std::map<HubModule, HubModuleCard*> m_cardWidgets;

    std::optional<HubCardArrangement> m_placedCards;
    std::optional<HubTileArrangement> m_placedTiles;
    std::optional<bool> m_placedPhone;
    HubCardArrangement m_cards;
    HubTileArrangement m_tiles;
};

}  // namespace kiv
