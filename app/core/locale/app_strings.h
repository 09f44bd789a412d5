#pragma once
// Every text of the console in English and Arabic. A string object holds only a language code
// and answers each entry in that language: Arabic for exactly "ar", English for any other code.
// The entries are generated from the tables in app/resources/strings (one typed getter per key,
// so a misspelt key fails the build); a few composed ones are written by hand beside them.
// String objects are cheap values: make one where it is needed and keep none.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>

namespace kiv {

class LocaleProvider;
enum class RouterAutoConnectResult : int;

class AppStrings {
public:
    explicit AppStrings(QString languageCode) : m_code(std::move(languageCode)) {}

    // The strings of exactly this code, with no mapping.
    static AppStrings forCode(const QString& languageCode) { return AppStrings(languageCode); }
    // The strings of the holder's current language. Views that must follow later switches
    // connect to LocaleProvider::changed and read again.
    static AppStrings of(const LocaleProvider& locale);
    // The same one-time read, under the names that event handlers and services use.
    static AppStrings aprStrings(const LocaleProvider& locale) { return of(locale); }
    static AppStrings smStringsRead(const LocaleProvider& locale) { return of(locale); }

    QString languageCode() const { return m_code; }
    bool isArabic() const { return m_code == QLatin1String("ar"); }

    // The Arabic text for "ar", the English text otherwise: for screens that hold a pair of
    // their own.
    QString s(const QString& english, const QString& arabic) const { return isArabic() ? arabic : english; }

    // The expense category (by its name, e.g. "cardProduction") as its label; an unknown name
    // is answered unchanged.
    QString expenseLabel(QStringView category) const;

#include "kiv_strings/app_strings_entries.inc"

private:
    // A static text without copying it.
    static QString text(QStringView t) { return QString::fromRawData(t.data(), t.size()); }
    QStringView choose(QStringView en, QStringView ar) const { return isArabic() ? ar : en; }
    // The template with each marker character (U+E000 + i) replaced by args[i].
    static QString fill(QStringView tmpl, std::initializer_list<QStringView> args);

    QString m_code;
};

}  // namespace kiv
