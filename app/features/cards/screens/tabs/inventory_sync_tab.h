#pragma once
// The cards hub's Live Inventory tab: the low-stock threshold, which blueprints' cards are on
// the router, and each blueprint's stock. It starts with only a progress ring; after its first
// frame it shows its content and reloads the stock from the database once, without waiting for
// it. Every figure is read from the card holder whenever it or the settings holder notifies,
// and replaced in place. The refresh button reloads again, with a small ring in its place
// meanwhile. The threshold chosen on the slider is saved with the settings, and reported saved
// only once the write succeeded.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kiv {

class BusySpinner;
class WrapLayout;
class InventoryBlock;
class LocaleProvider;
class SectionCard;
class SettingsProvider;
class TemplateTile;
class VoucherProvider;

class InventorySyncTab : public QWidget {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<void>()>;
    static constexpr int kMinThreshold = 5;
    static constexpr int kMaxThreshold = 50;

    // `refresh`: how the stock is reloaded; the holder's reload from the database unless given.
    InventorySyncTab(VoucherProvider& vouchers, SettingsProvider& settings, LocaleProvider& locale, QWidget* parent = nullptr,
                     Refresh refresh = {});

    bool isReady() const { return m_ready; }
    bool isRefreshing() const { return m_refreshing; }
    // The phone layout: no sync section, boxed figures, shorter texts.
    bool isPhoneLayout() const { return m_phone; }

    // The refresh button: nothing while a refresh runs.
    QCoro::Task<void> refreshInventory();

    // ---- the threshold ----
    std::optional<int> pendingThreshold() const { return m_pending; }
    // The slider's value, cut to a whole percentage.
    void setPendingThreshold(int percent);
    // Stores the pending percentage with the settings; nothing without one.
    QCoro::Task<void> saveThreshold();

    // ---- what is shown, for tests ----
    SectionCard* alertsSection() const { return m_alerts; }
    SectionCard* syncSection() const { return m_sync; }
    SectionCard* inventorySection() const { return m_inventory; }
    std::vector<TemplateTile*> tiles() const;
    std::vector<InventoryBlock*> blocks() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTexts();
    void becomeReady();
    // Re-reads every figure and updates the sections in place.
    void refreshFigures();
    void refreshThreshold();
    void relayout();

    VoucherProvider& m_vouchers;
    SettingsProvider& m_settings;
    LocaleProvider& m_locale;
    Refresh m_refresh;
    bool m_ready = false;
    bool m_refreshing = false;
    bool m_phone = false;
    std::optional<int> m_pending;

    QStackedWidget* m_stack;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;

    SectionCard* m_alerts;
    QLabel* m_badge;
    QLabel* m_thresholdText;
    QPushButton* m_save;
    QSlider* m_slider;
    QLabel* m_sliderValue;

    SectionCard* m_sync;
    QWidget* m_tileHost;
    WrapLayout* m_tileFlow;
    std::vector<TemplateTile*> m_tiles;

    SectionCard* m_inventory;
    QToolButton* m_refreshButton;
    BusySpinner* m_refreshSpinner;
    QWidget* m_activeBanner;
    QLabel* m_activeText;
    QLabel* m_empty;
    QVBoxLayout* m_blockColumn;
    std::map<QString, InventoryBlock*> m_blocks;
};

}  // namespace kiv
