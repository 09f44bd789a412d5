#pragma once
// The card designer: one card of the selected template drawn at the print settings' proportions
// with millimetre rulers and guide lines, its printed elements dragged into place, and beside it
// the settings column. It keeps no stored data: every change is a complete new CardSettings sent
// through changed(); the host keeps it and hands it back with a new revision.

#include "core/domain/cards/card_settings.h"
#include "core/domain/cards/card_template.h"
#include "features/cards/utils/card_design_layout.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace kiv {

class CardDesignerCanvas;
class CardDesignerSettingsColumn;
class CodeWarningNote;
class FilePicker;
class LocaleProvider;

// What the host shows on the card besides the settings.
struct CardDesignerInputs {
    CardTemplate cardTemplate;
    // The tab's print options; the PIN is always drawn.
    bool showNetwork = true;
    bool showData = true;
    bool showTimeLimit = true;
    bool showPeriod = true;
    bool showType = true;
    bool showQr = true;
    bool showBarcode = true;
    QString hotspotDns;
    // The PINs of the tab's last batch; empty before any run.
    QStringList samplePins;
};

class CardPreviewPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnGap = 16;

    // Without a picker the background cannot be chosen.
    explicit CardPreviewPanel(LocaleProvider& locale, std::shared_ptr<FilePicker> filePicker = nullptr,
                              QWidget* parent = nullptr);

    void setInputs(const CardDesignerInputs& inputs);
    // A revision other than the last one given replaces the current settings and rereads the
    // layout; the same revision again keeps what was dragged or coloured since.
    void setSettings(const CardSettings& settings, std::uint64_t revision);

    const CardSettings& settings() const { return m_settings; }
    const CardDesignLayout& elements() const;
    CardDesignerCanvas* canvas() const { return m_canvas; }
    CardDesignerSettingsColumn* settingsColumn() const { return m_column; }
    CodeWarningNote* codeWarning() const { return m_codeWarning; }

    // Narrow panes: the buttons stand under the titles, one a line, so that the canvas and the
    // settings column keep their room side by side.
    void setCompactHeader(bool compact);
    bool isCompactHeader() const;

    // Asks for a background image and reports it; a cancelled pick changes nothing.
    QCoro::Task<void> pickBackground();

Q_SIGNALS:
    void changed(const kiv::CardSettings& settings);
    void saveAllRequested();
    void saveOneRequested();

private:
    void applyTexts();
    void showBackgroundState();
    void saveLayout();
    void setElementColor(const QString& key, std::uint32_t argb);
    void checkCodes();

    LocaleProvider& m_locale;
    std::shared_ptr<FilePicker> m_filePicker;
    CardSettings m_settings;
    CardDesignerInputs m_inputs;
    std::uint64_t m_revision = 0;
    bool m_hasRevision = false;

    QBoxLayout* m_header;
    QLabel* m_title;
    QLabel* m_hint;
    QPushButton* m_uploadBg;
    QPushButton* m_clearBg;
    CodeWarningNote* m_codeWarning;
    CardDesignerCanvas* m_canvas;
    CardDesignerSettingsColumn* m_column;
};

}  // namespace kiv
