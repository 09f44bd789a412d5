/*
 * Stateless checks and width breakpoints for the cleaner, clean slate and router tabs; each
 * function depends on its arguments alone.
 */
#include "router_cleaner_rules.h"

#include "core/models/app_settings.h"

#include <QRegularExpression>

namespace kiv::RouterCleanerRules {

bool typedWordMatches(const QString& typed, const QString& word) { return typed.trimmed() == word; }

int filterColumns(int width) { return width >= 720 ? 3 : (width >= 480 ? 2 : 1); }

// The gaps lie between columns only, so three columns have two: (720 - 32) / 3 = 229, the
// remainder dropped. `columns` must be at least 1.
int filterWidth(int width, int columns) { return (width - 16 * (columns - 1)) / columns; }

bool slidersSideBySide(int width) { return width >= 820; }

bool bannerBesideButton(int width) { return width >= 760; }

int wipeColumns(int width) { return width >= 640 ? 2 : 1; }

bool routerCardsTwoByTwo(int width) { return width >= 820; }

std::optional<QString> acceptedGateway(const QString& typed)
{
    // The clean-up runs first, so blanks around the address do not reject it; only what remains
    // inside is checked.
    const QString clean = AppSettings::sanitizeHotspotDns(typed);
    for (const QChar c : clean)
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return std::nullopt;
    return clean;
}

bool looksExternal(const QString& address)
{
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3}\\.){3}\\d{1,3}$"));
    static const QRegularExpression web(QStringLiteral("(?:www\\.|\\.(com|net|org|io|co|info|biz))(\\.|$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return !dotted.match(address).hasMatch() && web.match(address).hasMatch();
}

}  // namespace kiv::RouterCleanerRules
