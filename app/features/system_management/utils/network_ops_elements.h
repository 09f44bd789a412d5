#pragma once
// What the small elements of the live session monitor and the watchdog log show: the card type
// and no-card badges, the usage-against-limit rows of a session, the watchdog event badges and
// the texts of the two detail dialogs. Pure, so that the delegates only paint.

#include "features/system_management/utils/network_ops_rows.h"

#include <QColor>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace kiv {

class AppStrings;

class NetworkOpsElements {
public:
    // ---- card type column ----
    // The template name of a card type label (up to its first "·", trimmed).
    static QString cardTypeName(const QString& cardType);
    // The name as the badge shows it: more than 14 characters become 12 and "…".
    static QString cardTypeBadgeText(const QString& cardType);
    static QColor cardTypeColor(const QString& cardType);
    // The no-card badge: "No Card" for an empty profile, more than 12 characters become 10 and "…".
    static QString noCardBadgeText(const AppStrings& s, const QString& profile);
    static QString noCardTooltip(const AppStrings& s, const QString& profile);

    // The card type chip: "All Cards", the one name chosen, or "<n> Cards".
    static QString cardChipText(const AppStrings& s, const QSet<QString>& effective);

    // ---- usage / limit column ----
    enum class LimitKind { data, active, validity };
    struct LimitRow {
        LimitKind kind = LimitKind::data;
        std::optional<double> fraction;  // none without that limit; else clamped to 0..1
        QString text;                    // "used / limit", or "Unlimited"
        QColor color;
        bool operator==(const LimitRow&) const = default;
    };
    // The rows of a known session (data, active time, and validity when it has one); none for
    // a session without a template.
    static std::vector<LimitRow> limitRows(const AppStrings& s, const NetworkOpsSession& row, const QDateTime& now);
    static QColor dataColor(double fraction);
    static QColor timeColor(double fraction);

    // ---- watchdog log ----
    struct EventBadge {
        QString label;
        QColor color;
    };
    // By the entry's kind, compared exactly; any other kind is an auto-kick.
    static EventBadge eventBadge(const AppStrings& s, const QString& kind);

    // ---- detail dialogs ----
    // "<m>m <s>s" under an hour, else "<h>h <m>m" (hours are not folded into days).
    static QString unknownSessionUptime(const AppStrings& s, std::int64_t seconds);
    static bool failedAuthWarns(int attempts) { return attempts >= 5; }
};

}  // namespace kiv
