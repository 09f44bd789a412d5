#pragma once
// The settings column beside the card designer's canvas: page grid, card size, text sizes and
// colours, font family, background fit and the two save buttons. Every control reports a complete
// new CardSettings at once; the number fields follow the settings handed back where their text
// differs (a field being typed in waits until it loses focus).

#include "core/domain/cards/card_settings.h"
#include "core/theme/app_colors.h"
#include "features/cards/utils/card_design_layout.h"

#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace kiv {

class LocaleProvider;

class CardDesignerSettingsColumn : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kWidth = 270;
    static constexpr std::uint32_t kAccent = AppColors::cardsAccentArgb;

    explicit CardDesignerSettingsColumn(LocaleProvider& locale, QWidget* parent = nullptr);
    ~CardDesignerSettingsColumn() override;

    // New settings from the host: every control shows them.
    void setSettings(const CardSettings& settings, const CardDesignLayout& elements);
    // The designer's elements changed (a colour): the dots follow.
    void setElements(const CardDesignLayout& elements);

    // The address the QR codes open, shown under the QR size.
    void setLoginAddress(const QString& url);

    // Opens the colour dialog for an element; a chosen swatch is reported by colorChosen.
    void showColorPicker(const QString& elementKey);

Q_SIGNALS:
    void changed(const kiv::CardSettings& settings);
    void colorChosen(const QString& elementKey, std::uint32_t argb);
    void saveAllRequested();
    void saveOneRequested();

private:
    struct SizeSlider;
    void build();
    void applyTexts();
    void showLoginAddress();
    void showSettings();
    void report(const std::function<void(CardSettings&)>& change);
    void syncField(QLineEdit* field, const QString& text);
    // The stored value of a number field, as the field shows it.
    QString storedText(const QLineEdit* field) const;

    LocaleProvider& m_locale;
    CardSettings m_settings;
    CardDesignLayout m_elements;
    bool m_showing = false;

    std::vector<QLabel*> m_headings;
    QCheckBox* m_autoLayout = nullptr;
    QCheckBox* m_manualSize = nullptr;
    QLineEdit* m_cols = nullptr;
    QLineEdit* m_rows = nullptr;
    QLineEdit* m_widthMm = nullptr;
    QLineEdit* m_heightMm = nullptr;
    std::vector<std::unique_ptr<SizeSlider>> m_sliders;
    std::vector<QPushButton*> m_fontChips;
    QLabel* m_loginAddress = nullptr;
    QString m_loginUrl;
    QWidget* m_fitSection = nullptr;
    std::vector<QPushButton*> m_fitChips;
    QPushButton* m_saveAll = nullptr;
    QPushButton* m_saveOne = nullptr;
};

}  // namespace kiv
