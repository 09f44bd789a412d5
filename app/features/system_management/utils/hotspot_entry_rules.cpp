/*
 * Checks the text typed for hotspot entries, ignoring blanks around it. The two yes-or-no checks
 * do not hand back the trimmed text, so a caller that needs it must trim again, while
 * normalisedMac() returns the form to use.
 */
#include "hotspot_entry_rules.h"

#include <QStringList>

namespace kiv::HotspotEntryRules {

namespace {

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

}  // namespace

bool acceptsDomain(const QString& domain)
{
    const QString host = domain.trimmed();
    return !host.isEmpty() && host != QLatin1String("*");
}

std::optional<QString> normalisedMac(const QString& mac)
{
    const QString text = mac.trimmed();
    if (text.size() != 17)
        return std::nullopt;
    const QChar separator = text.at(2);
    if (separator != QLatin1Char(':') && separator != QLatin1Char('-'))
        return std::nullopt;
    QString out;
    out.reserve(17);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Positions 2, 5, 8, 11 and 14 hold separators: "aa-bb-cc-dd-ee-ff" becomes
        // "AA:BB:CC:DD:EE:FF".
        if (i % 3 == 2) {
            if (c != separator)
                return std::nullopt;
            out += QLatin1Char(':');
        } else {
            if (!isHex(c))
                return std::nullopt;
            out += c.toUpper();
        }
    }
    return out;
}

bool acceptsStaticIp(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return true;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // The split keeps empty parts, so "1..2.3" has four and is refused here.
        if (part.isEmpty() || part.size() > 3)
            return false;
        // Checked before toInt(), which would also accept a sign such as "+12".
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

}  // namespace kiv::HotspotEntryRules
