#pragma once
// The colour choice for one printed element of the card designer: nine swatches, the element's
// colour marked, and Cancel. Opened with open(); the answer is the chosen ARGB colour.

#include <QCoro/QCoroTask>
#include <QDialog>

#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;

namespace kiv {

class LocaleProvider;

class CardColorDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr std::array<std::uint32_t, 9> kPalette = {0xFFFFFFFF, 0xFFF3F4F6, 0xFF000000,
                                                              0xFF1E3A5F, 0xFF800020, 0xFF0F766E,
                                                              0xFFF97316, 0xFFF59E0B, 0xFF06B6D4};
    static constexpr int kSwatch = 30;
    static constexpr int kGap = 8;
    static constexpr int kPerRow = 5;

    CardColorDialog(LocaleProvider& locale, std::uint32_t current, QWidget* parent = nullptr);

    std::optional<std::uint32_t> chosen() const { return m_chosen; }
    // The swatch of a colour ("swatch_ff1e3a5f"), for tests and accessibility.
    static QString swatchKey(std::uint32_t argb);

private:
    std::optional<std::uint32_t> m_chosen;
};

QCoro::Task<std::optional<std::uint32_t>> showCardColorDialog(QWidget* parent, LocaleProvider& locale,
                                                               std::uint32_t current);

}  // namespace kiv
