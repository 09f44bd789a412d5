#pragma once
// Keeps print layouts in the preference store: a global set under "pdf_" and one set per card
// template under "pdf_card_<templateId>_". A set is written whole (22 keys); the background
// image path is kept per template only, under "pdf_card_<templateId>_global_bg".

#include "core/domain/cards/card_settings.h"

#include <QString>

#include <optional>

namespace kiv {

class Preferences;

class CardPrintSettingsStore {
public:
    static inline const QString kGlobalPrefix = QStringLiteral("pdf_");
    static QString templatePrefix(const QString& templateId);
    static QString backgroundKey(const QString& templateId);

    // The template's own set when it has one (its "font_scale" key exists), else the global
    // set; each missing or mistyped key takes its default. The background path comes from the
    // template's key whichever set was read, and is none without a template.
    static CardSettings load(const Preferences& prefs,
                             const std::optional<QString>& templateId = std::nullopt);

    // Writes the 22 keys of a set (everything but the background path) under the prefix.
    static void saveToPrefix(Preferences& prefs, const QString& prefix, const CardSettings& settings);

    // Writes the template's background path, or removes the key when there is none.
    static void saveCardBackground(Preferences& prefs, const QString& templateId,
                                   const std::optional<QString>& path);
};

}  // namespace kiv
