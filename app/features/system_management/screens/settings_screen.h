#pragma once
// The configuration hub on /system_settings: the rail, a header, the tabs the active user may
// see (fixed when the screen opens: Router with router access, Router Cleaner with card
// deletion, Alerts always), the selected tab's page and the floating "Save All", which writes
// the general settings in one write.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace kiv {

class GlassNavBar;
class KivTabControllerSlicer;
class LocaleProvider;
class Navigator;
class PowerStateService;
class Preferences;
class RbacProvider;
class SecureStore;
class SettingsProvider;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    struct Services {
        Preferences& preferences;
        SecureStore& secrets;
        PowerStateService& powerState;
        // The Router and Router Cleaner pages, built over the holders by the route table; an
        // empty page stands for one not given.
        std::function<QWidget*()> routerTab{};
        std::function<QWidget*()> cleanerTab{};
    };
    SettingsScreen(LocaleProvider& locale, RbacProvider& rbac, SettingsProvider& settings, Services services,
                   Navigator& navigator, QWidget* parent = nullptr);

    // The internal names of the tabs, in order ("Router", "Router Cleaner", "Alerts").
    QStringList tabNames() const;
    bool isSaving() const { return m_saving; }
    bool isHeaderCompact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct TabConfig {
        QString name;
        QString icon;
    };
    QCoro::Task<void> saveAll();
    void applyTexts();
    void relayout(bool force = false);
    void placeSaveButton();

    LocaleProvider& m_locale;
    RbacProvider& m_rbac;
    SettingsProvider& m_settings;
    std::vector<TabConfig> m_tabs;
    GlassNavBar* m_rail = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QVBoxLayout* m_stripSlot = nullptr;
    KivTabControllerSlicer* m_strip = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_saveAll = nullptr;
    bool m_saving = false;
    bool m_compact = false;
    bool m_layoutSet = false;
};

}  // namespace kiv
