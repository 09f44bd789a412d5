#pragma once
// What the connected users dialog of an access point shows of its live sessions: the sessions
// by downloaded volume, each session's card type (the stored card's profile, else the router
// profile unless it is a default one, else the template named like that default) and the type
// badge's text.

#include "core/models/active_session.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace kiv {

class ApConnectedUsers {
public:
    // Largest bytes-in first; equal volumes keep their order.
    static std::vector<ActiveSession> sortedSessions(std::vector<ActiveSession> sessions);
    // Blanks, "-" and "_" removed, lower case: "Monthly - Gold" -> "monthlygold".
    static QString normaliseTemplateName(const QString& name);
    // storedProfiles: lower-case user name -> the stored card's profile; templateNames:
    // normalised template name -> its card name.
    static std::optional<QString> resolveCardType(const ActiveSession& session,
                                                  const QHash<QString, QString>& storedProfiles,
                                                  const QHash<QString, QString>& templateNames);
    // At most 14 characters: a longer type is cut to 12 and "…".
    static QString badgeText(const QString& type);
};

}  // namespace kiv
