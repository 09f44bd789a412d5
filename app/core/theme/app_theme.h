#pragma once
// The console's look: one QPalette and one stylesheet, both generated from the colour roles of
// AppColors and set once on the application with the Fusion style; the language switch changes only the application font (Inter for Latin, Tajawal
// for Arabic, each with Noto Sans Arabic behind it). A widget states its look through the
// property "role" (and buttons "variant"); screens never set colours or stylesheets themselves.

#include <QFont>
#include <QPalette>
#include <QString>

namespace kiv {

class AppTheme {
public:
    static inline const QString kLatinFamily = QStringLiteral("Inter");
    static inline const QString kArabicFamily = QStringLiteral("Tajawal");
    static inline const QString kArabicFallback = QStringLiteral("Noto Sans Arabic");

    // Loads the compiled-in fonts (Tajawal, the Material Symbols icons) once; UI thread.
    static void registerFonts();
    // The family of the icon font as registered.
    static QString iconFamily();

    static QPalette palette();
    static QString styleSheet();
    // Style rules with "$role" (and "$role@alpha", alpha 0 … 255 or a fraction) turned into the
    // role's colour; an unknown role is logged and left as written.
    static QString renderStyleSheet(QStringView rules);
    // The application font of the light theme, or of its Arabic variant.
    static QFont font(bool arabic);
};

}  // namespace kiv
