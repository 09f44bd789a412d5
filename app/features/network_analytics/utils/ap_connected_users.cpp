/*
 * Prepares live sessions for display by ordering them, finding a card type for each and shortening
 * that type for its badge. The helpers keep no state; the caller supplies the look-up tables.
 */
#include "ap_connected_users.h"

#include <algorithm>

namespace kiv {

std::vector<ActiveSession> ApConnectedUsers::sortedSessions(std::vector<ActiveSession> sessions)
{
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const ActiveSession& a, const ActiveSession& b) { return a.bytesIn > b.bytesIn; });
    return sessions;
}

QString ApConnectedUsers::normaliseTemplateName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            out += c;
    return out.toLower();
}

std::optional<QString> ApConnectedUsers::resolveCardType(const ActiveSession& session,
                                                         const QHash<QString, QString>& storedProfiles,
                                                         const QHash<QString, QString>& templateNames)
{
    const QString stored = storedProfiles.value(session.username.toLower());
    if (!stored.isEmpty())
        return stored;
    const QString profile = session.profile.value_or(QString());
    // The comparison is case-sensitive, so "Default" counts as a real profile and is returned as
    // it stands.
    const bool isDefault = profile == QLatin1String("default") || profile == QLatin1String("hotspot1");
    if (!profile.isEmpty() && !isDefault)
        return profile;
    if (isDefault) {
        // The key must be normalised just as the table's keys were, or the look-up misses.
        const auto it = templateNames.constFind(normaliseTemplateName(profile));
        if (it != templateNames.constEnd())
            return *it;
    }
    return std::nullopt;
}

QString ApConnectedUsers::badgeText(const QString& type)
{
    // Fourteen characters stay whole; fifteen become twelve plus the ellipsis, thirteen in all.
    return type.size() > 14 ? type.left(12) + QStringLiteral("…") : type;
}

}  // namespace kiv
