#pragma once
// The cards hub's Generate & Print tab: the operator picks a blueprint, the quantity, what is
// printed and whether the run pushes to the router, designs the card and looks at the A4 sheet,
// then starts a production run on the hub's engine after a confirmation.
// The tab owns the print layout while the hub is open: it loads it from the preference store,
// hands it to the designer with a revision number (a new number whenever the tab's layout
// changes), takes every change back and writes it under "pdf_" 300 ms after the last one. A
// change still waiting when the tab goes away is written then, not dropped.
//
// Below 600 logical pixels of width the setup and preview panes are one column switched by a
// pane bar; wider, the setup pane is 320 px beside the preview pane.

#include "core/domain/cards/card_print_options.h"
#include "core/domain/cards/card_settings.h"
#include "core/domain/cards/card_template.h"
#include "features/cards/utils/a4_preview_geometry.h"
#include "core/domain/cards/voucher.h"
#include "features/cards/services/production_engine_service.h"
#include "widgets/floating_message.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace kiv {

class A4Preview;
class AppStrings;
class CardPreviewPanel;
class PreviewTab;
class FilePicker;
class LocaleProvider;
class MobilePaneBar;
class VoucherProvider;

class GeneratePrintTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 300;
    static constexpr int kSetupPaneWidth = 320;
    static inline const QString kDefaultQuantity = QStringLiteral("100");
    static inline const QString kAutoCardsPerPage = QStringLiteral("51");

    // What a run needs of the hub: its engine (made at the first run), its busy layer, and the
    // provisioning engine named in the settings.
    using RunProduction = std::function<QCoro::Task<std::vector<Voucher>>(ProductionRunParams)>;
    struct RunHooks {
        RunProduction run;
        std::function<void(bool)> busyChanged;
        std::function<QString()> provisioningEngine;
    };

    // `filePicker`: where the designer's background comes from; the program's picker unless given.
    GeneratePrintTab(VoucherProvider& vouchers, LocaleProvider& locale, QWidget* parent = nullptr,
                     std::shared_ptr<FilePicker> filePicker = nullptr);
    // Writes a layout change that is still waiting for its delay.
    ~GeneratePrintTab() override;

    // ---- state the hub's run and the previews read ----
    const std::optional<CardTemplate>& selectedTemplate() const { return m_selected; }
    const CardSettings& cardSettings() const { return m_settings; }
    // Grows whenever the tab's layout is replaced (a load or a designer change).
    quint64 settingsRevision() const { return m_revision; }
    const CardPrintOptions& printOptions() const { return m_options; }
    bool isOffline() const { return m_offline; }
    QString quantityText() const;
    QString cardsPerPageText() const;
    const QString& hotspotAddress() const { return m_hotspot; }
    const QStringList& samplePins() const { return m_samplePins; }
    void setSamplePins(QStringList pins);
    bool isSavePending() const { return m_saveTimer.isActive(); }
    // Whether the button may start a run: a blueprint selected, outside device preview, and a
    // user who may generate cards.
    bool canGenerate() const;

    // While a run works the tab shows only a progress ring.
    void setGenerating(bool on);
    bool isGenerating() const { return m_generating; }

    // ---- the production run ----
    void setRunHooks(RunHooks hooks) { m_hooks = std::move(hooks); }
    // "Generate & Print": nothing without a user who may generate, a blueprint, outside device
    // preview or with a quantity that is not a whole number above 0; otherwise asks, then runs.
    QCoro::Task<void> confirmAndGenerate();
    // The run itself, under the same conditions, without asking.
    QCoro::Task<void> generate();
    // What a run of `quantity` cards is started with now.
    ProductionRunParams runParams(int quantity) const;
    // The sheet preview's inputs now.
    A4PreviewInputs previewInputs() const;
    A4Preview* a4Preview() const { return m_a4Preview; }
    // The maximised sheet, open until its button or a click outside closes it.
    void showMaximizedPreview();

    CardPreviewPanel* designer() const { return m_designer; }
    // The pane that holds the A4 sheet preview.
    QWidget* a4Host() const { return m_a4Host; }

    // ---- what the controls do ----
    // The blueprint list's choice: a waiting change is written first (with the background of
    // the blueprint selected until now), then the chosen blueprint's layout is loaded.
    void chooseTemplate(const QString& templateId);
    // A new layout from the designer: taken whole, saved 300 ms after the last change.
    void takeDesignerChange(const CardSettings& settings);
    // The designer's "Save for All Cards" and "Save for This Card".
    void saveDesignForAll();
    void saveDesignForCard();
    void toggleSelectAll(bool on);
    void setPrintOptions(const CardPrintOptions& options);
    // The push box shows the opposite: ticked while the run pushes (Online).
    void setOffline(bool offline);
    // "card" (the designer) or "a4" (the sheet preview).
    void setPreviewMode(const QString& mode);
    QString previewMode() const { return m_previewMode; }
    // The pane shown on narrow widths: 0 setup, 1 preview.
    void setMobilePane(int pane);
    int mobilePane() const { return m_mobilePane; }

    // The success message of a run: where its sheets went, with a button that opens the folder.
    static FloatingMessage savedMessage(const AppStrings& s, int quantity, const QStringList& files);
    // The push result: what the router has and what waits for it.
    static FloatingMessage pushResultMessage(const AppStrings& s, const PushReport& report);
    // A folder as the message shows it: under the home folder as "~/…".
    static QString displayedFolder(const QString& folder);

signals:
    // Each new layout with its revision, for the panes that show it.
    void settingsChanged(const kiv::CardSettings& settings, quint64 revision);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildSetupPane();
    void buildPreviewPane();
    void applyTexts();
    // Re-finds the selection among the provider's blueprints and redraws what depends on it.
    void refreshTemplates();
    void refreshControls();
    void relayout();
    void loadSettings(const std::optional<QString>& templateKey);
    void replaceSettings(CardSettings settings);
    // Hands the designer the blueprint, the options, the PINs and the layout with its revision,
    // and the A4 sheet the same.
    void updateDesigner();
    bool mayRun() const;
    // Called once by the engine's background stage with the push result.
    static void showPushResult(QPointer<GeneratePrintTab> tab, const PushReport& report);
    // Each answers whether the preference store took the write; a failure is logged and shown
    // in red, and the tab keeps its values.
    bool saveToPrefix(const QString& prefix);
    bool saveCardBackground();
    bool saveSettings();
    void reportSaveFailure(const std::exception& error) const;

    VoucherProvider& m_vouchers;
    LocaleProvider& m_locale;

    std::vector<CardTemplate> m_templates;
    std::optional<CardTemplate> m_selected;
    CardSettings m_settings;
    quint64 m_revision = 0;
    CardPrintOptions m_options;
    bool m_offline = false;
    bool m_generating = false;
    QString m_previewMode = QStringLiteral("card");
    int m_mobilePane = 0;
    QString m_hotspot;
    QStringList m_samplePins;
    QTimer m_saveTimer;
    RunHooks m_hooks;
    std::optional<bool> m_narrow;

    QStackedWidget* m_root;
    MobilePaneBar* m_paneBar;
    QScrollArea* m_setupScroll;
    QWidget* m_previewPane;

    QLabel* m_stepSelect;
    QLabel* m_noTemplates;
    QComboBox* m_templateBox;
    QLabel* m_stepVolume;
    QLabel* m_qtyLabel;
    QLineEdit* m_qty;
    QLabel* m_cardsPerPageLabel;
    QLineEdit* m_cardsPerPage;
    QLabel* m_optionsTitle;
    QCheckBox* m_selectAll;
    QCheckBox* m_optNetwork;
    QCheckBox* m_optData;
    QCheckBox* m_optTimeLimit;
    QCheckBox* m_optPeriod;
    QCheckBox* m_optCardType;
    QCheckBox* m_optPin;
    QCheckBox* m_optQr;
    QCheckBox* m_optBarcode;
    QLabel* m_pinNote;
    QFrame* m_modeBanner;
    QLabel* m_modeIcon;
    QLabel* m_modeText;
    QCheckBox* m_onlineSwitch;
    QLabel* m_previewNote;
    QPushButton* m_generate;

    PreviewTab* m_tabCard;
    PreviewTab* m_tabA4;
    A4Preview* m_a4Preview;
    QStackedWidget* m_previewStack;
    QLabel* m_selectToPreview;
    CardPreviewPanel* m_designer = nullptr;
    QScrollArea* m_designerScroll = nullptr;
    QWidget* m_a4Host;
};

}  // namespace kiv
