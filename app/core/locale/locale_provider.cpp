#include "locale_provider.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrent>

#include <exception>
#include <utility>

namespace kiv {

LocaleProvider::LocaleProvider(QObject* parent) : QObject(parent)
{
    connect(&m_saveWatcher, &QFutureWatcher<QString>::finished, this, &LocaleProvider::onSaved);
    // Like any read of the store, this answers later: the first frames show English.
    QTimer::singleShot(0, this, &LocaleProvider::loadSavedLocale);
}

LocaleProvider::~LocaleProvider()
{
    m_save.waitForFinished();
    if (!m_unsaved)
        return;
    try {
        Preferences::instance().setString(QLatin1String(kPreferenceKey), *m_unsaved);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("LocaleProvider"), QStringLiteral("language not saved: %1").arg(QString::fromUtf8(e.what())));
    }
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
    m_unsaved = languageCode;
    saveNext();
}

void LocaleProvider::saveNext()
{
    // One write at a time, so that an older choice never lands after a newer one.
    if (!m_unsaved || m_save.isRunning())
        return;
    const QString code = *std::exchange(m_unsaved, std::nullopt);
    // The file is written atomically and merged with other processes' writes by the store.
    m_save = QtConcurrent::run([code]() -> QString {
        try {
            Preferences::instance().setString(QLatin1String(kPreferenceKey), code);
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    });
    m_saveWatcher.setFuture(m_save);
}

void LocaleProvider::onSaved()
{
    // The switch holds for this run; the next start comes up in the language saved before.
    const QString error = m_save.result();
    if (!error.isEmpty())
        logLine(QStringLiteral("LocaleProvider"), QStringLiteral("language not saved: %1").arg(error));
    saveNext();
}

}  // namespace kiv
