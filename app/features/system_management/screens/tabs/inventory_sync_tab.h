#pragma once
// The cards hub's Live Inventory tab. It starts with only a progress ring; after its first frame
// it shows its content and reloads the stock from the database once, without waiting for it (the
// figures follow the card holder). The refresh button of the "Full Cards Inventory" section
// reloads again, showing a small ring in its place meanwhile.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace kiv {

class BusySpinner;
class LocaleProvider;
class VoucherProvider;

class InventorySyncTab : public QWidget {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<void>()>;

    // `refresh`: how the stock is reloaded; the holder's reload from the database unless given.
    InventorySyncTab(VoucherProvider& vouchers, LocaleProvider& locale, QWidget* parent = nullptr, Refresh refresh = {});

    bool isReady() const { return m_ready; }
    bool isRefreshing() const { return m_refreshing; }

    // Where the inventory's sections go, under the section title.
    QWidget* sectionsHost() const { return m_sections; }

    // The refresh button: nothing while a refresh runs.
    QCoro::Task<void> refreshInventory();

private:
    void applyTexts();
    void becomeReady();

    VoucherProvider& m_vouchers;
    LocaleProvider& m_locale;
    Refresh m_refresh;
    bool m_ready = false;
    bool m_refreshing = false;

    QStackedWidget* m_stack;
    QLabel* m_title;
    QToolButton* m_refreshButton;
    BusySpinner* m_refreshSpinner;
    QWidget* m_sections;
};

}  // namespace kiv
