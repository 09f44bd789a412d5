/*
 * Keeps the layout direction and Qt's own translations in step with the language holder. The
 * constructor and each change signal run the same apply step, which sets the direction first and
 * then installs or removes the translator. The translator pointer doubles as the record of whether
 * one is installed.
 */
#include "language_switch.h"

#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kiv {

LanguageSwitch::LanguageSwitch(LocaleProvider& locale, QObject* parent) : QObject(parent), m_locale(&locale)
{
    connect(&locale, &LocaleProvider::changed, this, &LanguageSwitch::apply);
    apply();
}

LanguageSwitch::~LanguageSwitch() { removeQtTranslations(); }

void LanguageSwitch::apply()
{
    // The guarded pointer turns null if the holder is destroyed first.
    if (!m_locale)
        return;
    const bool rtl = m_locale->isRTL();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);

    if (!rtl) {
        removeQtTranslations();
        return;
    }
    if (m_qtTranslator)
        return;
    // qtbase_ar holds the texts of the standard buttons and dialogs (file, colour, print…).
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // On failure the direction stays right to left and the pointer stays null, so the next change
    // signal under Arabic tries again.
    if (!translator->load(QStringLiteral("qtbase_ar"), folder)) {
        logLine(QStringLiteral("LanguageSwitch"), QStringLiteral("Qt's Arabic translations not found in %1").arg(folder));
        return;
    }
    // Qt does not take ownership; the member must keep the translator alive while it is installed.
    QCoreApplication::installTranslator(translator.get());
    m_qtTranslator = std::move(translator);
}

void LanguageSwitch::removeQtTranslations()
{
    if (!m_qtTranslator)
        return;
    QCoreApplication::removeTranslator(m_qtTranslator.get());
    m_qtTranslator.reset();
}

}  // namespace kiv
