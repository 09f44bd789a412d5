/*
 * Decides logins and ages users from the text held in menu rows: durations and end times are
 * parsed to seconds, compared or added, and written back as text. An assignment moves from
 * "waiting" to "running-active" to "used", and settleUserManager does the last step whenever the
 * clock is set or advanced and before a User Manager login. Hotspot sessions live as rows of the
 * active menu, which hotspotLogin adds and advanceClock or hotspotLogout takes away.
 * startUserProfile and settleUserManager take no lock, so their callers must hold m_mutex.
 */
#include "router_model.h"

#include <QDateTime>

#include <cctype>

// What time does to a router's users: User Manager validities that start when a profile is
// assigned or at the first login and then run out, and hotspot users whose online time is used up.

namespace kiv::test {

namespace {
const std::string kUserProfiles = "user-manager/user-profile";
const std::string kHotspotActive = "ip/hotspot/active";
// Shared by timeText and timeOf, so that an end time written to a row can be read back.
const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

std::string timeText(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QString::fromLatin1(kTimeFormat)).toStdString();
}

std::optional<std::int64_t> timeOf(const std::string& text)
{
    QDateTime at = QDateTime::fromString(QString::fromStdString(text), QString::fromLatin1(kTimeFormat));
    if (!at.isValid())
        return std::nullopt;
    // fromString gives local time; this relabels the same date and time as UTC. Without it, a
    // machine at UTC+3 would read "09:00:00" as 06:00 UTC and end validities three hours early.
    at.setTimeSpec(Qt::UTC);
    return at.toSecsSinceEpoch();
}

// A missing property reads as empty text, which durationSeconds and timeOf both turn into none,
// that is, no limit or no end.
std::string text(const RouterModel::Row& row, const char* key) { return row.value(key, std::string()); }
}  // namespace

// Adds up number and unit pairs: "4w2d" is 4 * 604800 + 2 * 86400 = 2592000. The order of units is
// not checked, and any other character, such as the colon in "00:10:00", gives none.
std::optional<std::int64_t> RouterModel::durationSeconds(const std::string& text)
{
    if (text.empty() || text == "unlimited")
        return std::nullopt;
    std::int64_t total = 0;
    std::int64_t number = 0;
    bool digits = false;
    for (const char c : text) {
        // The cast is needed because isdigit is undefined for negative values, which non-ASCII
        // bytes can have as plain char.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number = number * 10 + (c - '0');
            digits = true;
            continue;
        }
        // A unit needs its own number, so "h" and "1dh" give none.
        if (!digits)
            return std::nullopt;
        switch (c) {
        case 'w': total += number * 604800; break;
        case 'd': total += number * 86400; break;
        case 'h': total += number * 3600; break;
        case 'm': total += number * 60; break;
        case 's': total += number; break;
        default: return std::nullopt;
        }
        number = 0;
        digits = false;
    }
    return digits ? std::nullopt : std::optional<std::int64_t>(total);  // "90" without a unit: not RouterOS
}

// Takes the largest units first and skips those that come to zero: 90061 gives "1d1h1m1s" and 3601
// gives "1h1s". Zero and negative values give "0s".
std::string RouterModel::durationText(std::int64_t seconds)
{
    std::string out;
    const std::pair<std::int64_t, char> units[] = {{604800, 'w'}, {86400, 'd'}, {3600, 'h'}, {60, 'm'}, {1, 's'}};
    for (const auto& [size, unit] : units)
        if (seconds >= size) {
            out += std::to_string(seconds / size) + unit;
            seconds %= size;
        }
    return out.empty() ? "0s" : out;
}

std::int64_t RouterModel::clockSeconds() const
{
    QMutexLocker lock(&m_mutex);
    return m_clockSeconds;
}

// Ends validities but adds no online time to hotspot users; advanceClock does both. Setting the
// clock back does not revive a "used" assignment.
void RouterModel::setClockSeconds(std::int64_t seconds)
{
    QMutexLocker lock(&m_mutex);
    m_clockSeconds = seconds;
    settleUserManager();
}

void RouterModel::startUserProfile(Row& assignment, const Row& profile)
{
    const std::string user = text(assignment, "user");
    bool queued = false;
    for (const Row& other : rows(kUserProfiles, {{"user", user}})) {
        const std::string state = text(other, "state");
        // Used assignments do not hold up a new one, but a running or waiting one does, so a
        // user's profiles run one after another.
        queued = queued || state == "running-active" || state == "waiting";
    }
    // A profile the router does not have is taken as one without a time limit.
    const std::string startsWhen = profile.is_object() ? profile.value("starts-when", std::string("assigned")) : "assigned";
    // No end time is written yet: userManagerLogin starts the assignment and sets it then. The end
    // of the profile before it does not start it.
    if (queued || startsWhen == "first-auth") {
        assignment["state"] = "waiting";
        return;
    }
    assignment["state"] = "running-active";
    // Without a readable validity no "end-time" is set and the assignment never runs out. With
    // "1d" and the clock at 2024-12-01 09:00:00 it ends at 2024-12-02 09:00:00.
    if (const auto validity = durationSeconds(profile.is_object() ? text(profile, "validity") : std::string()))
        assignment["end-time"] = timeText(m_clockSeconds + *validity);
}

void RouterModel::settleUserManager()
{
    Menu* m = menuOf(kUserProfiles);
    if (!m)
        return;
    for (Row& row : m->rows) {
        if (text(row, "state") != "running-active")
            continue;
        const std::optional<std::int64_t> end = timeOf(text(row, "end-time"));
        // The end is inclusive: an assignment whose end time equals the clock is already used.
        if (end && *end <= m_clockSeconds)
            row["state"] = "used";
    }
}

void RouterModel::advanceClock(std::int64_t seconds)
{
    QMutexLocker lock(&m_mutex);
    m_clockSeconds += seconds;
    settleUserManager();
    Menu* active = menuOf(kHotspotActive);
    Menu* users = menuOf("ip/hotspot/user");
    if (!active || !users)
        return;
    for (auto it = active->rows.begin(); it != active->rows.end();) {
        const std::string name = text(*it, "user");
        const auto user = locate(*users, name);
        // Two counts grow together: the session's, which starts at "0s" on login, and the user's,
        // which adds up over sessions. With 50m used and a limit of "1h", advancing by 600 s makes
        // the session "10m" and the user's total 3600 s, so the session ends.
        const std::int64_t session = durationSeconds(text(*it, "uptime")).value_or(0) + seconds;
        (*it)["uptime"] = durationText(session);
        // A session whose user row has been removed ends at the next advance.
        bool ended = user == users->rows.end();
        if (!ended) {
            const std::int64_t used = durationSeconds(text(*user, "uptime")).value_or(0) + seconds;
            (*user)["uptime"] = durationText(used);
            const auto limit = durationSeconds(text(*user, "limit-uptime"));
            const std::optional<Row> profile = find("ip/hotspot/user/profile", text(*user, "profile"));
            const auto timeout = profile ? durationSeconds(text(*profile, "session-timeout")) : std::nullopt;
            ended = (limit && used >= *limit) || (timeout && session >= *timeout);
        }
        // erase returns the following element, so the iterator stays valid while sessions are
        // dropped during the walk.
        it = ended ? active->rows.erase(it) : it + 1;
    }
}

bool RouterModel::userManagerLogin(const std::string& user, const std::string& password)
{
    QMutexLocker lock(&m_mutex);
    const std::optional<Row> account = find("user-manager/user", user);
    if (!account || text(*account, "password") != password || text(*account, "disabled") == "true")
        return false;
    // Brings the states up to date first, so that an assignment past its end in rows changed since
    // the last clock move does not let the user in.
    settleUserManager();
    Menu* m = menuOf(kUserProfiles);
    Row* waiting = nullptr;
    for (Row& row : m->rows) {
        if (text(row, "user") != user)
            continue;
        if (text(row, "state") == "running-active")
            return true;
        // Keeps the first waiting row but goes on looking, since a later row may already be
        // running and then nothing new must start.
        if (!waiting && text(row, "state") == "waiting")
            waiting = &row;
    }
    if (!waiting)
        return false;
    (*waiting)["state"] = "running-active";
    const std::optional<Row> profile = find("user-manager/profile", text(*waiting, "profile"));
    // Validity counts from this login, not from the assignment.
    if (const auto validity = profile ? durationSeconds(text(*profile, "validity")) : std::nullopt)
        (*waiting)["end-time"] = timeText(m_clockSeconds + *validity);
    return true;
}

bool RouterModel::hotspotLogin(const std::string& user, const std::string& password)
{
    QMutexLocker lock(&m_mutex);
    const std::optional<Row> account = find("ip/hotspot/user", user);
    if (!account || text(*account, "password") != password || text(*account, "disabled") == "true")
        return false;
    const auto limit = durationSeconds(text(*account, "limit-uptime"));
    // The same inclusive test as in advanceClock, so a user cut off at the limit cannot come back:
    // with "1h", a total of "59m" is accepted and "1h" refused.
    if (limit && durationSeconds(text(*account, "uptime")).value_or(0) >= *limit)
        return false;
    // A repeated login keeps the existing session and its uptime, so a user has one entry and is
    // charged once per advance.
    if (!rows(kHotspotActive, {{"user", user}}).empty())
        return true;
    add(kHotspotActive, Row{{"server", "hotspot1"}, {"user", user}, {"uptime", "0s"}});
    return true;
}

void RouterModel::hotspotLogout(const std::string& user)
{
    QMutexLocker lock(&m_mutex);
    // rows() returns its own list, so removing entries inside the loop does not disturb it. The
    // user's total uptime stays, and a user who is not online changes nothing.
    for (const Row& row : rows(kHotspotActive, {{"user", user}}))
        remove(kHotspotActive, text(row, ".id"));
}

}  // namespace kiv::test
