#pragma once
// The colour choice for one printed element of the card designer: nine swatches, the element's
// colour marked, and Cancel. Opened with open(); the answer is the chosen ARGB colour.

#include "core/theme/app_colors.h"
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
    static constexpr std::array<std::uint32_t, 9> kPalette = AppColors::cardSwatches;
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
