#include "locale_provider.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"

#include <QTimer>

#include <exception>

namespace kiv {

LocaleProvider::LocaleProvider(QObject* parent) : QObject(parent)
{
    // Like any read of the store, this answers later: the first frames show English.
    QTimer::singleShot(0, this, &LocaleProvider::loadSavedLocale);
}

void LocaleProvider::loadSavedLocale()
{
    try {
        const std::optional<QString> saved = Preferences::instance().getString(QLatin1String(kPreferenceKey));
        if (!saved || *saved == m_code)
            return;
        m_code = *saved;
    } catch (...) {
        return;  // an unreadable store leaves the language as it is
    }
    emit changed();
}

void LocaleProvider::setLocale(const QString& languageCode)
{
    if (languageCode == m_code)
        return;
    m_code = languageCode;
    emit changed();
    try {
        Preferences::instance().setString(QLatin1String(kPreferenceKey), languageCode);
    } catch (const std::exception& e) {
        // The switch holds for this run; the next start comes up in the language saved before.
        logLine(QStringLiteral("LocaleProvider"), QStringLiteral("language not saved: %1").arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace kiv
