#include "ap_name_tables.h"

namespace kiv {

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'0' && u <= u'9';
}

}  // namespace

QString ApNameTables::rawApOf(const ActiveSession& session) const
{
    QString ap;
    const QString mac = session.macAddress.value_or(QString()).toUpper().trimmed();
    if (!mac.isEmpty()) {
        ap = umMacToAp.value(mac).trimmed();
        if (ap.isEmpty())
            ap = clientMacToIface.value(mac).trimmed();
    }
    if (ap.isEmpty() && !umUserToAp.isEmpty())
        ap = umUserToAp.value(session.username.trimmed()).trimmed();
    if (ap.isEmpty()) {
        const QString nasPort = session.nasPortId.value_or(QString()).trimmed();
        const QString server = session.server.value_or(QString()).trimmed();
        if (!nasPort.isEmpty())
            ap = nasPort;
        else if (!server.isEmpty())
            ap = server;
        else if (session.profile && !session.profile->isEmpty())
            ap = *session.profile;
        else
            ap = QStringLiteral("hotspot");
    }
    return ap;
}

QString ApNameTables::lookupCanonicalInterfaceName(const QString& name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    return canonicalIfaceByLower.value(trimmed.toLower(), trimmed);
}

QString ApNameTables::lookupServerBoundInterface(const QString& name) const
{
    const QString lower = name.trimmed().toLower();
    if (lower.isEmpty())
        return {};
    const QString bound = serverToIfaceLower.value(lower);
    if (!bound.isEmpty())
        return lookupCanonicalInterfaceName(bound);
    if (lower.startsWith(QLatin1String("hs-")) && lower.size() > 3)
        return canonicalIfaceByLower.value(lower.mid(3));
    return {};
}

QString ApNameTables::computeCanonicalApKey(const QString& name) const
{
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString bound = lookupServerBoundInterface(trimmed);
    if (!bound.isEmpty())
        return bound;
    if (isMacAddress(trimmed)) {
        const QString mac = trimmed.toUpper().replace(QLatin1Char('-'), QLatin1Char(':'));
        const QString iface = macToIface.value(mac);
        if (iface.isEmpty())
            return mac;
        trimmed = iface;
    }
    return lookupCanonicalInterfaceName(trimmed);
}

QString ApNameTables::effectiveKeyOf(const ActiveSession& session, const QString& key,
                                     const QHash<QString, QString>* umbrellaRedirect) const
{
    if (umbrellaRedirect)
        return umbrellaRedirect->value(key.toLower(), key);
    const QString mac = session.macAddress.value_or(QString()).toUpper().trimmed();
    if (!mac.isEmpty()) {
        const QString iface = clientMacToIface.value(mac);
        if (!iface.isEmpty())
            return iface;
    }
    return key;
}

QString ApNameTables::displayNameOf(const QString& apKey) const
{
    if (const ModemAlias* alias = aliases.findCi(apKey))
        return alias->friendlyName;
    return humanize(apKey);
}

bool ApNameTables::isMacAddress(const QString& text)
{
    // By hand rather than by a pattern: also called from worker threads, for every history row.
    if (text.size() != 17)
        return false;
    for (qsizetype i = 0; i < 17; ++i) {
        const char16_t c = text[i].unicode();
        const bool ok = i % 3 == 2 ? (c == u':' || c == u'-')
                                   : ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
        if (!ok)
            return false;
    }
    return true;
}

QString ApNameTables::humanize(const QString& name)
{
    if (name.trimmed().toLower() == QLatin1String("lan"))
        return QStringLiteral("LAN");
    // Each run of letters followed by digits becomes "LETTERS-digits" ("wlan2" -> "WLAN-2"), then
    // dashes become spaces. By hand rather than by a pattern: it runs for every session shown,
    // on worker threads too.
    QString spaced;
    spaced.reserve(name.size() + 4);
    const qsizetype n = name.size();
    qsizetype from = 0;
    qsizetype i = 0;
    while (i < n) {
        if (!isAsciiLetter(name[i])) {
            ++i;
            continue;
        }
        qsizetype digits = i;
        while (digits < n && isAsciiLetter(name[digits]))
            ++digits;
        qsizetype end = digits;
        while (end < n && isAsciiDigit(name[end]))
            ++end;
        if (end > digits) {
            spaced += QStringView(name).mid(from, i - from);
            spaced += QStringView(name).mid(i, digits - i).toString().toUpper();
            spaced += QLatin1Char('-');
            spaced += QStringView(name).mid(digits, end - digits);
            from = end;
        }
        i = end;
    }
    spaced += QStringView(name).mid(from);
    spaced = spaced.replace(QLatin1Char('-'), QLatin1Char(' ')).trimmed();
    return spaced.isEmpty() ? name : spaced;
}

}  // namespace kiv
