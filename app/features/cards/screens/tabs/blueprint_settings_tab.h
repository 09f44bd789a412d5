#pragma once
// The cards hub's first tab: the blueprint vault beside the editor that creates a blueprint or
// updates the one under edit. The vault always shows the card holder's current list (My
// Templates, and the Customized Templates made from a preset slot); the editor keeps its own
// state while the list changes under it. Deleting is immediate for the owner and an approval
// request for anyone else.
//
// Below 600 logical pixels of width a pane bar switches between the form and the two lists,
// all three kept alive so each keeps its scroll position; wider, the form and the vault share
// the width 5 : 6.

#include "core/domain/accounts/permission_check.h"
#include "core/domain/cards/card_template.h"
#include "features/cards/utils/blueprint_form.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;

namespace kiv {

class ApprovalService;
class BlueprintTileGrid;
class BlueprintVaultModel;
class ClockIdSource;
class LocaleProvider;
class MobilePaneBar;
class VaultCardDelegate;
class VoucherProvider;

class BlueprintSettingsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollToTopMs = 300;

    // What the tab uses of the process: the signed-in user's permissions and whether that is the
    // owner (anyone else's delete waits for the owner's approval), the approvals, and the source
    // of a new blueprint's id.
    struct Services {
        PermissionCheck may;
        std::function<bool()> isOwner;
        ApprovalService& approvals;
        ClockIdSource& ids;
    };

    BlueprintSettingsTab(VoucherProvider& vouchers, LocaleProvider& locale, Services services, QWidget* parent = nullptr);

    // ---- what the vault cards, the tiles and the save button do ----
    // Puts the blueprint into the editor and shows the form at its top.
    void load(const CardTemplate& blueprint);
    // Validates and adds or updates; refusals are red messages. Done when the blueprint is
    // handed to the holder (a rename first asks whether stored cards carry the old name).
    QCoro::Task<void> save();
    // Asks, then deletes (owner) or files an approval request (anyone else).
    QCoro::Task<void> confirmDelete(CardTemplate blueprint);
    // Starts a new customized blueprint from a free slot; a slot that any blueprint holds does
    // nothing.
    void applyKivPreset(const KivPreset& preset);
    void setMobilePane(int pane);

    // ---- state for the hub and the tests ----
    // The editor with the texts of its fields as typed.
    BlueprintForm form() const;
    int mobilePane() const { return m_mobilePane; }
    bool isSaving() const { return m_saving; }
    QScrollArea* formScroll() const { return m_formScroll; }

    static void setAnimationsEnabled(bool on);

    // The arrangement follows the width, so the tab never asks its window for the wide
    // arrangement's width: a phone-sized window (a device preview's screen) keeps its size and
    // the tab takes the pane bar in it.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void buildVault();
    QFrame* section(QLabel*& title);
    QLineEdit* textField(QVBoxLayout* column, QLabel*& caption, const QString& key, bool numeric, bool integerOnly);
    QComboBox* choice(QVBoxLayout* column, QLabel*& caption, const QString& key);
    void applyTexts();
    // The vault lists, the counts, the swatches and the tiles from the holder's list.
    void refreshVault();
    // The editor's state into the fields and choices, and back.
    void writeFields();
    void readFields();
    void refreshChoices();
    void refreshPickers();
    void refreshSaveButton();
    void relayout();
    void scrollFormToTop();
    std::optional<CardTemplate> findBlueprint(const QString& id) const;

    VoucherProvider& m_vouchers;
    LocaleProvider& m_locale;
    Services m_services;
    BlueprintForm m_form;
    std::vector<CardTemplate> m_templates;
    int m_mobilePane = 0;
    bool m_saving = false;
    std::optional<bool> m_narrow;

    MobilePaneBar* m_paneBar;
    QScrollArea* m_formScroll;
    QWidget* m_vaultPane;
    QLabel* m_vaultTitle;
    QWidget* m_myColumn;
    QWidget* m_customColumn;
    QLabel* m_myHeader;
    QLabel* m_myCount;
    QLabel* m_customHeader;
    QLabel* m_customCount;
    // A vault column: its empty message or its list of cards.
    struct VaultList {
        QStackedWidget* pages;
        QLabel* empty;
        QListView* view;
        BlueprintVaultModel* model;
        VaultCardDelegate* delegate;
    };
    VaultList m_myList;
    VaultList m_customList;
    QVariantAnimation* m_scrollAnimation;

    QLabel* m_secIdentification;
    QLabel* m_secFinancials;
    QLabel* m_secSecurity;
    QLabel* m_secDataTime;
    QLabel* m_secColor;
    QLabel* m_secPresets;
    QLabel* m_cardTypeLabel;
    QLineEdit* m_cardType;
    QLabel* m_networkLabel;
    QLineEdit* m_network;
    QLabel* m_priceLabel;
    QLineEdit* m_price;
    QLabel* m_passwordTypeLabel;
    QComboBox* m_passwordType;
    QLabel* m_lengthLabel;
    QLineEdit* m_length;
    QFrame* m_spacingRule;
    QLabel* m_spacingRuleText;
    QLabel* m_dataLimitLabel;
    QLineEdit* m_dataLimit;
    QLabel* m_dataUnitLabel;
    QComboBox* m_dataUnit;
    QLabel* m_validityLabel;
    QLineEdit* m_validity;
    QLabel* m_hoursFixed;
    QLabel* m_activeLabel;
    QLineEdit* m_active;
    QLabel* m_activeUnitLabel;
    QComboBox* m_activeUnit;
    BlueprintTileGrid* m_swatches;
    QLabel* m_presetsHint;
    BlueprintTileGrid* m_presets;
    QPushButton* m_save;
};

}  // namespace kiv
