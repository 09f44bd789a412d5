/*
 * Counts the words of an address and picks the zone preselected for an access point.
 */
#include "ap_location_rules.h"

#include <QRegularExpression>

namespace kiv {

int ApLocationRules::wordCount(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Splitting an empty text would still yield one piece and count as a word.
    if (trimmed.isEmpty())
        return 0;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return int(trimmed.split(blanks).size());
}

QString ApLocationRules::initialZone(const QString& storedZone, bool hasRealZone, const QStringList& zones)
{
    const QString selected = hasRealZone ? storedZone : QString();
    if (!selected.isEmpty() && zones.contains(selected))
        return selected;
    // An empty result means there are no zones.
    return zones.isEmpty() ? QString() : zones.first();
}

}  // namespace kiv
