#pragma once
// A warning under the card designer's and the A4 preview's headings naming each printed code
// that would not scan and the size that would; hidden while every code scans.

#include "features/cards/utils/card_code_warnings.h"

#include <QLabel>

namespace kiv {

class LocaleProvider;

class CodeWarningNote : public QLabel {
    Q_OBJECT
public:
    explicit CodeWarningNote(LocaleProvider& locale, QWidget* parent = nullptr);

    void setSheet(const CardCodeSheet& sheet);
    const std::vector<CardCodeCheck>& checks() const { return m_checks; }

private:
    void applyTexts();

    LocaleProvider& m_locale;
    std::vector<CardCodeCheck> m_checks;
    int m_dpi = 300;
};

}  // namespace kiv
