#pragma once
// The language of the console: "en" from the start, the saved choice once it has been read, and
// whatever the user picks afterwards. Every change notifies once through changed(); the choice
// is kept under the preference "kiv_locale".

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kiv {

class LocaleProvider : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPreferenceKey = "kiv_locale";

    // Starts in English and reads the saved language on the next turn of the event loop.
    explicit LocaleProvider(QObject* parent = nullptr);

    // The languages the console offers, in the order it declares them.
    static QStringList supportedLanguageCodes() { return {QStringLiteral("en"), QStringLiteral("ar")}; }

    // Only the language is ever set: no country, no script.
    QString languageCode() const { return m_code; }
    QLocale locale() const { return QLocale(m_code); }
    bool isRTL() const { return m_code == QLatin1String("ar"); }

    // Switches at once (listeners first), then saves the choice. The same language again does
    // nothing. A failed save keeps the switch for this run only.
    void setLocale(const QString& languageCode);

signals:
    void changed();

private:
    void loadSavedLocale();

    QString m_code = QStringLiteral("en");
};

}  // namespace kiv
