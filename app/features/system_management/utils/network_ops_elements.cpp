/*
 * Works out the short labels, colours and limit rows that describe a session. limitRows() brings
 * most of it together: fractionOf() turns use and limit into a share from 0 to 1, and timeColor()
 * or dataColor() picks the colour for it. The other functions map a card type, profile, card
 * selection or event kind to its text. The results rest on the arguments alone, the current time
 * included.
 */
#include "network_ops_elements.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/utils/kiv_formatters.h"
#include "features/cards/utils/card_profile_color_helper.h"

#include <algorithm>

namespace kiv {

namespace {

// The limit must be above 0, which the callers check first. Use beyond the limit is held at 1: 150
// of 100 gives 1.0.
std::optional<double> fractionOf(double used, double limit)
{
    return std::clamp(used / limit, 0.0, 1.0);
}

}  // namespace

// Keeps what stands before the first middle dot: "Gold · 5 GB" gives "Gold". Without a dot the
// whole text is the name.
QString NetworkOpsElements::cardTypeName(const QString& cardType)
{
    const qsizetype dot = cardType.indexOf(QChar(0x00B7));
    return (dot < 0 ? cardType : cardType.left(dot)).trimmed();
}

QString NetworkOpsElements::cardTypeBadgeText(const QString& cardType)
{
    const QString name = cardTypeName(cardType);
    // A name of 14 characters stays whole, while one of 15 is cut to 12 plus the ellipsis.
    return name.size() > 14 ? name.left(12) + QChar(0x2026) : name;
}

QColor NetworkOpsElements::cardTypeColor(const QString& cardType)
{
    // Coloured by the bare name, so types that differ only after the dot share a colour.
    return QColor::fromRgba(CardProfileColorHelper::getColor(cardTypeName(cardType)));
}

QString NetworkOpsElements::noCardBadgeText(const AppStrings& s, const QString& profile)
{
    if (profile.isEmpty())
        return s.nopsNoCard();
    return profile.size() > 12 ? profile.left(10) + QChar(0x2026) : profile;
}

QString NetworkOpsElements::noCardTooltip(const AppStrings& s, const QString& profile)
{
    return profile.isEmpty() ? s.nopsNoCardTooltipNone() : s.nopsNoCardTooltipProfile(profile);
}

QString NetworkOpsElements::cardChipText(const AppStrings& s, const QSet<QString>& effective)
{
    if (effective.isEmpty())
        return s.susAllCards();
    if (effective.size() == 1)
        return *effective.begin();
    return s.nopsCardsCount(effective.size());
}

QColor NetworkOpsElements::dataColor(double f)
{
    if (f >= 1.0)
        return AppColors::nopsLimitReached;
    if (f >= 0.85)
        return AppColors::nopsLimitHigh;
    if (f >= 0.6)
        return AppColors::nopsLimitWarn;
    return AppColors::nopsLimitDataOk;
}

// Differs from dataColor() only below 0.6; from there on time and data share the same colours.
QColor NetworkOpsElements::timeColor(double f)
{
    return f < 0.6 ? AppColors::nopsLimitTimeOk : dataColor(f);
}

std::vector<NetworkOpsElements::LimitRow> NetworkOpsElements::limitRows(const AppStrings& s, const NetworkOpsSession& row,
                                                                        const QDateTime& now)
{
    std::vector<LimitRow> rows;
    // A session without a matched card has no limits to show, not even an unlimited row.
    if (!row.matched)
        return rows;
    const auto make = [&s](LimitKind kind, std::optional<double> fraction, const QString& used, const QString& limit,
                           bool timeRule) {
        LimitRow r;
        r.kind = kind;
        r.fraction = fraction;
        // No fraction means no limit, and the used and limit texts passed in are then ignored.
        if (!fraction) {
            r.text = s.nopsUnlimited();
            r.color = AppColors::nopsLimitNone;
        } else {
            r.text = used + QStringLiteral(" / ") + limit;
            r.color = timeRule ? timeColor(*fraction) : dataColor(*fraction);
        }
        return r;
    };
    // A matched session gets the data and active rows even without limits, but the validity row
    // only when a validity is set.
    rows.push_back(make(LimitKind::data, row.dataLimitMb > 0 ? fractionOf(row.usedMb, row.dataLimitMb) : std::nullopt,
                        KivFormatters::fmtMb(row.usedMb), KivFormatters::fmtMb(row.dataLimitMb), false));
    rows.push_back(make(LimitKind::active,
                        row.activeLimitSec >= 1 ? fractionOf(double(row.uptimeSeconds), double(row.activeLimitSec))
                                                : std::nullopt,
                        KivFormatters::fmtSec(double(row.uptimeSeconds)), KivFormatters::fmtSec(double(row.activeLimitSec)),
                        true));
    if (row.validitySec > 0) {
        // Without a login time the session is taken to have begun its uptime ago: 600 seconds of
        // uptime give 600 elapsed.
        const QDateTime login = row.loginTime.value_or(now.addSecs(-row.uptimeSeconds));
        // A login time later than now would give a negative span, so it counts as 0.
        const std::int64_t elapsed = std::max<std::int64_t>(0, login.secsTo(now));
        rows.push_back(make(LimitKind::validity, fractionOf(double(elapsed), double(row.validitySec)),
                            KivFormatters::fmtSec(double(elapsed)), KivFormatters::fmtSec(double(row.validitySec)), true));
    }
    return rows;
}

NetworkOpsElements::EventBadge NetworkOpsElements::eventBadge(const AppStrings& s, const QString& kind)
{
    if (kind == QLatin1String("data"))
        return {s.cbDataLimit(), AppColors::nopsEventData};
    if (kind == QLatin1String("time"))
        return {s.cgOptTimeLimit(), AppColors::nopsEventTime};
    if (kind == QLatin1String("validity"))
        return {s.nopsWdFilterValidity(), AppColors::nopsEventValidity};
    if (kind == QLatin1String("block"))
        return {s.nopsWdFilterBlocked(), AppColors::nopsEventBlock};
    if (kind == QLatin1String("unblocked"))
        return {s.nopsEvUnblocked(), AppColors::nopsEventUnblocked};
    if (kind == QLatin1String("purge_failed"))
        return {s.nopsEvPurgeFailed(), AppColors::nopsEventPurgeFailed};
    // An unknown kind, the empty text included, is shown as an automatic kick.
    return {s.nopsEvAutoKick(), AppColors::nopsEventOther};
}

QString NetworkOpsElements::unknownSessionUptime(const AppStrings& s, std::int64_t seconds)
{
    const std::int64_t h = seconds / 3600;
    const std::int64_t m = (seconds % 3600) / 60;
    // From one hour on the seconds are dropped: 3725 gives 1 hour and 2 minutes, while 125 gives 2
    // minutes and 5 seconds.
    return h == 0 ? s.nopsUsUptimeMs(m, seconds % 60) : s.nopsUsUptimeHm(h, m);
}

}  // namespace kiv
