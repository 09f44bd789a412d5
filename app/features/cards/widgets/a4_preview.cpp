/*
 * Builds the preview panel once and afterwards only passes things on: print inputs go to the sheet
 * and the code warning together, and a language change rewrites the texts in place. A click on the
 * maximise button leaves as a signal, so the host decides what follows.
 */
#include "a4_preview.h"

#include "a4_sheet_view.h"
#include "code_warning_note.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

// The children are created without a parent; the layouts hand them to this panel once attached to
// its column.
A4Preview::A4Preview(LocaleProvider& locale, QWidget* parent) : QWidget(parent), m_locale(locale)
{
    setObjectName(QStringLiteral("a4_preview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("a4_title"));
    m_title->setProperty("role", QStringLiteral("titleSmall"));
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("a4_subtitle"));
    m_subtitle->setProperty("role", QStringLiteral("captionMuted"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    heading->addLayout(titles, 1);
    m_maximize = new QToolButton;
    m_maximize->setObjectName(QStringLiteral("a4_maximize"));
    m_maximize->setProperty("role", QStringLiteral("dialogClose"));
    m_maximize->setIcon(MaterialIcons::icon(QStringLiteral("fullscreen"), AppColors::iconInk));
    m_maximize->setIconSize({22, 22});
    connect(m_maximize, &QToolButton::clicked, this, &A4Preview::maximizeRequested);
    heading->addWidget(m_maximize, 0, Qt::AlignTop);
    column->addLayout(heading);

    m_codeWarning = new CodeWarningNote(locale);
    column->addWidget(m_codeWarning);

    m_sheet = new A4SheetView;
    // The stretch gives the sheet the height that the heading and the warning leave over.
    column->addWidget(m_sheet, 1);

    connect(&m_locale, &LocaleProvider::changed, this, &A4Preview::applyTexts);
    // Has to follow the creation of the labels and the button, since it writes to them.
    applyTexts();
}

// Both children take the same inputs, so the warning refers to the codes the sheet is showing.
void A4Preview::setInputs(const A4PreviewInputs& inputs)
{
    m_sheet->setInputs(inputs);
    m_codeWarning->setSheet(
        {inputs.cardTemplate, inputs.settings, inputs.options.qr, inputs.options.barcode, inputs.hotspotDns, inputs.pins});
}

void A4Preview::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.cgA4Title());
    m_subtitle->setText(s.cgA4Sub());
    m_maximize->setToolTip(s.cgA4Maximize());
    // The button shows only an icon, so assistive tools need this name.
    m_maximize->setAccessibleName(s.cgA4Maximize());
}

}  // namespace kiv
