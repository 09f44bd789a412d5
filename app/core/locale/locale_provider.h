#pragma once
// The language of the console: "en" from the start, the saved choice once it has been read, and
// whatever the user picks afterwards. Every change notifies once through changed(); the choice
// is kept under the preference "kiv_locale", written by a worker so that a switch never waits
// for the disk.

#include <QFuture>
#include <QFutureWatcher>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kiv {

class LocaleProvider : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPreferenceKey = "kiv_locale";

    // Starts in English and reads the saved language on the next turn of the event loop.
    explicit LocaleProvider(QObject* parent = nullptr);
    // Waits for a write in flight: the last choice is not lost at exit.
    ~LocaleProvider() override;

    // The languages the console offers, in the order it declares them.
    static QStringList supportedLanguageCodes() { return {QStringLiteral("en"), QStringLiteral("ar")}; }

    // Only the language is ever set: no country, no script.
    QString languageCode() const { return m_code; }
    QLocale locale() const { return QLocale(m_code); }
    bool isRTL() const { return m_code == QLatin1String("ar"); }

    // Switches at once (listeners first), then saves the choice on a worker. The same language
    // again does nothing. Writes follow one another, so the last choice is the one kept. A failed
    // save keeps the switch for this run only.
    void setLocale(const QString& languageCode);

    // Whether a choice is still being written (or waits for the write before it).
    bool isSaving() const { return m_save.isRunning() || m_unsaved.has_value(); }

signals:
    void changed();

private:
    void loadSavedLocale();
    void saveNext();
    void onSaved();

    QString m_code = QStringLiteral("en");
    // The latest choice not yet handed to a write, and the write in flight (its error, if any).
    std::optional<QString> m_unsaved;
    QFuture<QString> m_save;
    // Hears the write's end on this object's thread. (A continuation with this object as its
    // context is posted from the writing thread after the write has woken the destructor's
    // wait, so it could reach an object already gone; the watcher leaves the future under its
    // lock when it goes.)
    QFutureWatcher<QString> m_saveWatcher;
};

}  // namespace kiv
