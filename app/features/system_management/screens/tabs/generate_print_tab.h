#pragma once
// The cards hub's Generate & Print tab: the operator picks a blueprint, the quantity, what is
// printed and whether the run pushes to the router, designs the card and looks at the A4 sheet.
// The tab owns the print layout while the hub is open: it loads it from the preference store,
// hands it to the designer with a revision number (a new number whenever the tab's layout
// changes), takes every change back and writes it under "pdf_" 300 ms after the last one. A
// change still waiting when the tab goes away is written then, not dropped.
//
// Below 600 logical pixels of width the setup and preview panes are one column switched by a
// pane bar; wider, the setup pane is 320 px beside the preview pane.

#include "features/system_management/models/card_settings.h"
#include "features/system_management/models/card_template.h"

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

class CardPreviewPanel;
class FilePicker;
class LocaleProvider;
class MobilePaneBar;
class VoucherProvider;

// Which elements a sheet prints beside the PIN, which is always printed.
struct CardPrintOptions {
    bool network = true;
    bool dataLimit = true;
    bool timeLimit = true;
    bool period = true;
    bool cardType = true;
    bool qr = true;
    bool barcode = true;

    bool all() const { return network && dataLimit && timeLimit && period && cardType && qr && barcode; }
    static CardPrintOptions every(bool on) { return {on, on, on, on, on, on, on}; }
    bool operator==(const CardPrintOptions&) const = default;
};

class GeneratePrintTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 300;
    static constexpr int kSetupPaneWidth = 320;
    static inline const QString kDefaultQuantity = QStringLiteral("100");
    static inline const QString kAutoCardsPerPage = QStringLiteral("51");

    // `filePicker`: where the designer's background comes from; the program's picker unless given.
    GeneratePrintTab(VoucherProvider& vouchers, LocaleProvider& locale, QWidget* parent = nullptr,
                     std::shared_ptr<FilePicker> filePicker = nullptr);
    // Writes a layout change that is still waiting for its delay.
    ~GeneratePrintTab() override;

    // A blueprint's name in the list: its card name trimmed, or "T-<card type>" when that is
    // empty or reads "Kiv" and digits (any case, blanks allowed between).
    static QString templateLabel(const CardTemplate& cardTemplate);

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
    void setOffline(bool offline);
    // "card" (the designer) or "a4" (the sheet preview).
    void setPreviewMode(const QString& mode);
    QString previewMode() const { return m_previewMode; }
    // The pane shown on narrow widths: 0 setup, 1 preview.
    void setMobilePane(int pane);
    int mobilePane() const { return m_mobilePane; }

signals:
    // The "Generate & Print" button: the hub confirms and runs.
    void generateRequested();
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
    // Hands the designer the blueprint, the options, the PINs and the layout with its revision.
    void updateDesigner();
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
    QCheckBox* m_offlineSwitch;
    QLabel* m_previewNote;
    QPushButton* m_generate;

    QPushButton* m_tabCard;
    QPushButton* m_tabA4;
    QStackedWidget* m_previewStack;
    QLabel* m_selectToPreview;
    CardPreviewPanel* m_designer = nullptr;
    QScrollArea* m_designerScroll = nullptr;
    QWidget* m_a4Host;
};

}  // namespace kiv
