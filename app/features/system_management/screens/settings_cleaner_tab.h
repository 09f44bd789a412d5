#pragma once
// The "Router Cleaner" tab of the settings screen: the username prefix, the two retention
// sliders with their note, the cleaner panel (three filters, "Clear All", the preview banner and
// the delete button) and the clean slate panel, in one scrolling column; a dark veil with a
// spinner lies over the tab while a delete run goes on. Its state is RouterCleanerTabState.

#include "providers/router_cleaner_tab_state.h"

#include <QWidget>

#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace kiv {

class AdminSectionCard;
class AdminSliderRow;
class CleanSlatePanel;
class CleanerDateField;
class CleanerDeleteButton;
class CleanerFieldRow;
class CleanerFilterDropdown;
class CleanerInfoNote;
class CleanerPanel;
class CleanerPreviewBanner;
class ClientsProvider;
class LocalDataRepository;
class RbacProvider;

class SettingsCleanerTab : public QWidget {
    Q_OBJECT
public:
    struct Holders {
        SettingsProvider& settings;
        RouterConfigProvider& router;
        VoucherProvider& vouchers;
        ClientsProvider& clients;
        RbacProvider& rbac;
        LocaleProvider& locale;
    };
    SettingsCleanerTab(Holders holders, std::shared_ptr<LocalDataRepository> repository, QWidget* parent = nullptr);
    ~SettingsCleanerTab() override;

    RouterCleanerTabState& state() { return *m_state; }
    CleanSlatePanel* cleanSlate() const { return m_slate; }
    CleanerFilterDropdown* profileFilter() const { return m_profile; }
    CleanerFilterDropdown* batchFilter() const { return m_batch; }
    CleanerDateField* dateFilter() const { return m_date; }
    CleanerPreviewBanner* banner() const { return m_banner; }
    CleanerDeleteButton* deleteButton() const { return m_delete; }
    QPushButton* clearAllButton() const { return m_clearAll; }
    AdminSliderRow* usedSlider() const { return m_used; }
    AdminSliderRow* expiredSlider() const { return m_expired; }
    CleanerFieldRow* prefixField() const { return m_prefix; }
    QWidget* veil() const { return m_veil; }
    QScrollArea* scroll() const { return m_scroll; }
    // The width the layout decides by, and its classes: filter columns, sliders side by side,
    // banner beside the button.
    int layoutWidth() const;
    int sideMargin() const;
    int filterColumns() const { return m_columns; }
    bool slidersSideBySide() const { return m_slidersSide; }
    bool bannerBesideButton() const { return m_bannerSide; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildGenerationCard(QWidget* content);
    void buildRetentionCard(QWidget* content);
    void buildCleanerPanel(QWidget* content);
    void applyTexts();
    void refresh();
    void relayout(bool force = false);
    void showMessage(const RouterCleanerTabState::Message& message);

    Holders m_holders;
    std::unique_ptr<RouterCleanerTabState> m_state;
    QScrollArea* m_scroll = nullptr;
    AdminSectionCard* m_generation = nullptr;
    CleanerFieldRow* m_prefix = nullptr;
    AdminSectionCard* m_retention = nullptr;
    QGridLayout* m_sliderGrid = nullptr;
    AdminSliderRow* m_used = nullptr;
    AdminSliderRow* m_expired = nullptr;
    CleanerInfoNote* m_retentionNote = nullptr;
    CleanerPanel* m_cleaner = nullptr;
    QGridLayout* m_filterGrid = nullptr;
    CleanerFilterDropdown* m_profile = nullptr;
    CleanerFilterDropdown* m_batch = nullptr;
    CleanerDateField* m_date = nullptr;
    QPushButton* m_clearAll = nullptr;
    QGridLayout* m_actionGrid = nullptr;
    CleanerPreviewBanner* m_banner = nullptr;
    CleanerDeleteButton* m_delete = nullptr;
    CleanSlatePanel* m_slate = nullptr;
    QWidget* m_veil = nullptr;
    QLabel* m_veilText = nullptr;
    int m_columns = 0;
    bool m_slidersSide = false;
    bool m_bannerSide = false;
    bool m_layoutSet = false;
};

}  // namespace kiv
