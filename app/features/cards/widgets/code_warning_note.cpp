/*
 * Keeps the result of the last code check and its resolution, so that a language change can word
 * the warnings again without the sheet.
 */
#include "code_warning_note.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"

namespace kiv {

CodeWarningNote::CodeWarningNote(LocaleProvider& locale, QWidget* parent) : QLabel(parent), m_locale(locale)
{
    setObjectName(QStringLiteral("cg_code_warning"));
    setProperty("role", QStringLiteral("warningNote"));
    setWordWrap(true);
    setVisible(false);
    connect(&m_locale, &LocaleProvider::changed, this, &CodeWarningNote::applyTexts);
}

void CodeWarningNote::setSheet(const CardCodeSheet& sheet)
{
    m_checks = CardCodeWarnings::check(sheet);
    // Set together with m_checks, as the texts are made from both.
    m_dpi = sheet.settings.effectiveDpi();
    applyTexts();
}

void CodeWarningNote::applyTexts()
{
    const QStringList texts = CardCodeWarnings::texts(m_checks, m_dpi, AppStrings::of(m_locale));
    setText(texts.join(QLatin1Char('\n')));
    // No warnings means no text, and the note then gives its room back to the layout.
    setVisible(!texts.isEmpty());
}

}  // namespace kiv
