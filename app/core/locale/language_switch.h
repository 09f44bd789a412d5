#pragma once
// Follows the language holder across the application: Arabic turns every window right to left
// and loads Qt's own Arabic texts for the built-in dialogs; any other language turns them back.

#include <QObject>
#include <QPointer>

#include <memory>

class QTranslator;

namespace kiv {

class LocaleProvider;

class LanguageSwitch : public QObject {
    Q_OBJECT
public:
    // Applies the holder's language now and after each change.
    explicit LanguageSwitch(LocaleProvider& locale, QObject* parent = nullptr);
    ~LanguageSwitch() override;

    // Whether Qt's Arabic translations are installed right now.
    bool qtTranslationsLoaded() const { return m_qtTranslator != nullptr; }

private:
    void apply();
    void removeQtTranslations();

    QPointer<LocaleProvider> m_locale;
    std::unique_ptr<QTranslator> m_qtTranslator;
};

}  // namespace kiv
