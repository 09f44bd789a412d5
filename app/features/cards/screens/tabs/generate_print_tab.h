#pragma once
// The cards hub's Generate & Print tab: the operator picks a blueprint, the quantity, what is
// printed and whether the run pushes to the router, designs the card and looks at the A4 sheet,
// then starts a production run on the hub's engine after a confirmation.
// A view of GeneratePrintTabState, which it owns: the controls show the state and hand every
// change to it; the designer gets the layout with its revision and gives every change back; the
// state's notices become floating messages.
//
// Below 600 logical pixels of width the setup and preview panes are one column switched by a
// pane bar; wider, the setup pane is 320 px beside the preview pane.

#include "features/cards/models/generate_print_tab_state.h"
#include "widgets/floating_message.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <memory>
#include <optional>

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
class CardPreviewPanel;
class PreviewTab;
class FilePicker;
class LocaleProvider;
class MobilePaneBar;

class GeneratePrintTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSetupPaneWidth = 320;

    // `filePicker`: where the designer's background comes from.
    GeneratePrintTab(std::unique_ptr<GeneratePrintTabState> state, LocaleProvider& locale,
                     std::shared_ptr<FilePicker> filePicker, QWidget* parent = nullptr);
    ~GeneratePrintTab() override;

    GeneratePrintTabState& state() const { return *m_state; }

    // "Generate & Print": nothing when the state may not run; otherwise asks, then runs.
    QCoro::Task<void> confirmAndGenerate();

    A4Preview* a4Preview() const { return m_a4Preview; }
    // The maximised sheet, open until its button or a click outside closes it.
    void showMaximizedPreview();
    CardPreviewPanel* designer() const { return m_designer; }
    // The pane that holds the A4 sheet preview.
    QWidget* a4Host() const { return m_a4Host; }

    // A notice of the state as a floating message: its colour by what it is about.
    static FloatingMessage messageOf(const GenerateNotice& notice);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildSetupPane();
    void buildPreviewPane();
    void applyTexts();
    void refreshTemplates();
    void refreshControls();
    void relayout();
    // Hands the designer the blueprint, the options, the PINs and the layout with its revision,
    // and the A4 sheet the same.
    void updateDesigner();

    std::unique_ptr<GeneratePrintTabState> m_state;
    LocaleProvider& m_locale;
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
