// The live session monitor's rows and rules: the join of sessions with cards and templates, the
// folded failed logins, the newest-list-wins refresh, filters, search, card types, paging, and
// the small elements' texts and colours.

#include "fleet/fleet_fixture.h"
#include "support/card_template_fixture.h"
#include "support/test_helpers.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/utils/clock.h"
#include "features/system_management/services/network_ops_session_loader.h"
#include "features/system_management/utils/network_ops_elements.h"
#include "features/system_management/utils/network_ops_filter.h"
#include "features/system_management/utils/network_ops_rows.h"

#include "core/utils/detach.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

// Tests the data side of the live session list without a router or a database. The builders below
// make templates, sessions and cards, which buildNetworkOpsSessions joins into rows; a loader
// wraps that join in an asynchronous card lookup and drops results that are out of date. Filters,
// search and paging then work on finished rows, and the last tests check the texts and colours
// drawn from them. Time-dependent tests pass in a fixed time or stop the process clock.
CardTemplate tmpl(const QString& name, std::int64_t data = 0, const QString& dataUnit = QStringLiteral("GB"),
                  std::int64_t active = 0, const QString& activeUnit = QStringLiteral("Hours"), std::int64_t validity = 0,
                  const QString& validityUnit = QStringLiteral("Days"))
{
    // The id is derived from the name, so two templates with the same name also share an id; the
    // stock test looks its counts up by that id.
    CardTemplate t = goldCardTemplate(name, QStringLiteral("id-") + name);
    t.dataLimit = data;
    t.dataUnit = dataUnit;
    t.activePeriod = active;
    t.activePeriodUnit = activeUnit;
    t.totalValidity = validity;
    t.validityUnit = validityUnit;
    return t;
}

ActiveSession session(const QString& id, const QString& user, std::optional<QString> profile = std::nullopt)
{
    ActiveSession s;
    s.id = id;
    s.username = user;
    s.ipAddress = QStringLiteral("10.5.50.") + id.mid(1);
    s.macAddress = QStringLiteral("AA:BB:CC:00:00:0") + id.right(1);
    s.profile = std::move(profile);
    return s;
}

VoucherRecord card(const QString& user, const QString& profile, std::int64_t serial, const QString& engine = {})
{
    VoucherRecord r;
    r.username = user;
    r.profileName = profile;
    r.sequenceNumber = serial;
    r.provisioningEngine = engine;
    return r;
}

// Starts a task without waiting for it and stores its result when it ends, so a test can keep
// several loads open at once. The task is moved into the coroutine's own parameter and lives as
// long as the coroutine does. The output is held by reference and must outlive it; until the task
// ends it stays empty, which is what the tests poll.
template <typename T>
void detachInto(QCoro::Task<T>&& task, std::optional<T>& out)
{
    detach([](QCoro::Task<T> t, std::optional<T>& o) -> QCoro::Task<void> { o.emplace(co_await std::move(t)); }(
        std::move(task), out));
}

NetworkOpsSession one(const ActiveSession& s, const std::vector<CardTemplate>& templates,
                      const std::vector<VoucherRecord>& cards = {})
{
    // The second list holds the access point names and runs parallel to the sessions, one name for
    // each.
    return buildNetworkOpsSessions({s}, {QStringLiteral("AP-1")}, cards, templates).at(0);
}

TEST(NetworkOpsRows, TemplatesResolveThroughProfileCardAndLooseNames)
{
    const std::vector<CardTemplate> gold{tmpl(QStringLiteral("Gold"), 2, QStringLiteral("GB"), 5, QStringLiteral("Hours"), 30)};
    // "default" is skipped for the exact lookup: the card's profile finds Gold.
    const NetworkOpsSession viaCard =
        one(session(QStringLiteral("*1"), QStringLiteral("4821"), QStringLiteral("default")), gold,
            {card(QStringLiteral("4821"), QStringLiteral("Gold"), 77, QStringLiteral("hotspot"))});
    EXPECT_TRUE(viaCard.matched);
    EXPECT_EQ(viaCard.templateName, QStringLiteral("Gold"));
    EXPECT_EQ(viaCard.cardType, QStringLiteral("Gold · 2GB / 5Hours · valid 30Days"));
    EXPECT_EQ(viaCard.serial, std::optional<std::int64_t>(77));
    EXPECT_EQ(viaCard.provisioningEngine, QStringLiteral("hotspot"));
    EXPECT_EQ(viaCard.dataLimitMb, 2048.0);
    EXPECT_EQ(viaCard.activeLimitSec, 5 * 3600);
    EXPECT_EQ(viaCard.validitySec, 30 * 86400);
    EXPECT_EQ(viaCard.apName, QStringLiteral("AP-1"));

    // No template is called exactly "Gold-Pack". Both "Gold Pack" and "Gold" match it loosely, so
    // the order of the templates decides, as the two swapped lists show.
    const ActiveSession pack = session(QStringLiteral("*2"), QStringLiteral("x"), QStringLiteral("Gold-Pack"));
    EXPECT_EQ(one(pack, {tmpl(QStringLiteral("Gold Pack")), tmpl(QStringLiteral("Gold"))}).templateName,
              QStringLiteral("Gold Pack"));
    EXPECT_EQ(one(pack, {tmpl(QStringLiteral("Gold")), tmpl(QStringLiteral("Gold Pack"))}).templateName,
              QStringLiteral("Gold"));

    // No profile and no card: an unknown row; a card alone does not match.
    const NetworkOpsSession bare = one(session(QStringLiteral("*3"), QStringLiteral("y")), gold);
    EXPECT_FALSE(bare.matched);
    EXPECT_EQ(bare.cardType, QStringLiteral("Unknown"));
    EXPECT_EQ(bare.provisioningEngine, QStringLiteral("usermanager"));
    EXPECT_FALSE(bare.serial);
    // The card belongs to "Z" and the session to "z", so cards are found regardless of case. Its
    // serial is taken over, but without a template the row stays unmatched and shows the session's
    // profile as its type.
    const NetworkOpsSession cardOnly = one(session(QStringLiteral("*4"), QStringLiteral("z"), QStringLiteral("hotspot1")),
                                           {}, {card(QStringLiteral("Z"), QStringLiteral("Silver"), 5)});
    EXPECT_FALSE(cardOnly.matched);
    EXPECT_EQ(cardOnly.serial, std::optional<std::int64_t>(5));
    EXPECT_EQ(cardOnly.cardType, QStringLiteral("hotspot1"));
}

TEST(NetworkOpsRows, LimitsLabelsUnitsAndUsage)
{
    // A limit of 0 means unlimited: it stays 0 in the numeric fields and only the label spells it
    // out.
    const NetworkOpsSession unlimited =
        one(session(QStringLiteral("*1"), QStringLiteral("a"), QStringLiteral("Free")), {tmpl(QStringLiteral("Free"))});
    EXPECT_EQ(unlimited.cardType, QStringLiteral("Free · Unlimited Data / Unlimited Time · valid Unlimited"));
    EXPECT_EQ(unlimited.dataLimitMb, 0.0);
    EXPECT_EQ(unlimited.activeLimitSec, 0);
    EXPECT_EQ(unlimited.validitySec, 0);

    // Units are read in any case, and the limit is kept in MB: 500 KB / 1024 is about 0.49.
    const NetworkOpsSession kb = one(session(QStringLiteral("*1"), QStringLiteral("a"), QStringLiteral("Tiny")),
                                     {tmpl(QStringLiteral("Tiny"), 500, QStringLiteral("kb"))});
    EXPECT_DOUBLE_EQ(kb.dataLimitMb, 500.0 / 1024.0);

    // A month of active period is 30 days, as the router's own uptime limit counts it.
    const NetworkOpsSession month = one(session(QStringLiteral("*1"), QStringLiteral("a"), QStringLiteral("Monthly")),
                                        {tmpl(QStringLiteral("Monthly"), 0, {}, 1, QStringLiteral("months"))});
    EXPECT_EQ(month.activeLimitSec, 30 * 86400);

    ActiveSession used = session(QStringLiteral("*9"), QStringLiteral("u"));
    // Both directions count towards usage: 3,000,000 + 1,194,304 = 4,194,304 bytes, which is
    // exactly 4 MB of 1,048,576 bytes.
    used.bytesIn = 3'000'000;
    used.bytesOut = 1'194'304;
    used.uptime = std::chrono::seconds(59);  // the router's 59.9 s arrive as whole seconds
    used.downloadSpeed = 12'000;
    used.uploadSpeed = 1'500;
    const NetworkOpsSession row = one(used, {});
    EXPECT_DOUBLE_EQ(row.usedMb, 4.0);
    EXPECT_EQ(row.uptimeSeconds, 59);
    // Speeds divide by 1000, unlike data volumes, which divide by 1024.
    EXPECT_DOUBLE_EQ(row.downKbps, 12.0);
    EXPECT_DOUBLE_EQ(row.upKbps, 1.5);
}

// Stops the process clock, because the age of a log entry is measured against it and the 24-hour
// limit would otherwise move while the test runs.
class NetworkOpsFailedLogins : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setMs(QDateTime(QDate(2025, 3, 19), QTime(15, 30)).toMSecsSinceEpoch());
        setClock(&clock);
    }
    // The clock is a member of this fixture, so the global pointer to it must be cleared before
    // the object goes away.
    void TearDown() override { setClock(nullptr); }
    // Writes the time as local text without a zone, so it is read back correctly only while the
    // same time zone is in force.
    static RouterRow entry(const QString& message, const QDateTime& at)
    {
        return RouterRow{{"message", message.toStdString()},
                         {"time", at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()}};
    }
    // Declared before the clock and set up before SetUp runs, which turns a local date and time
    // into milliseconds.
    ScopedTimeZone zone{"Asia/Riyadh"};
    FakeClock clock;
};

TEST_F(NetworkOpsFailedLogins, FoldPerUserNewestFirstWithinTheDay)
{
    const QDateTime now = clock.now();
    RouterRows log;
    // Attempts lie ten minutes apart, from 80 minutes ago for AP-0 to 10 minutes ago for AP-7. The
    // folded row must therefore count 8 and name AP-7, the access point of the newest one.
    for (int i = 0; i < 8; ++i)
        log.push_back(entry(QStringLiteral("4821 login failed: invalid password via AP-%1").arg(i), now.addSecs(-600 * (8 - i))));
    log.push_back(entry(QStringLiteral("old login failed via AP-X"), now.addSecs(-(24 * 3600 + 50 * 60))));
    // At exactly 25 hours the age no longer counts as 24 whole hours, so this user is dropped.
    log.push_back(entry(QStringLiteral("gone login failed via AP-Y"), now.addSecs(-25 * 3600)));
    // This is the newest failure although it comes late in the log, so rows are ordered by time
    // and not by position. It names no access point, and the row then shows "Gateway".
    log.push_back(entry(QStringLiteral("7000 login failed"), now.addSecs(-60)));
    log.push_back(entry(QStringLiteral("admin logged in"), now));

    const std::vector<NetworkOpsFailedAuth> rows = buildFailedAuthRows(log);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].user, QStringLiteral("7000"));
    EXPECT_EQ(rows[0].modem, QStringLiteral("Gateway"));
    EXPECT_EQ(rows[1].user, QStringLiteral("4821"));
    EXPECT_EQ(rows[1].attempts, 8);
    EXPECT_EQ(rows[1].modem, QStringLiteral("AP-7"));
    EXPECT_EQ(rows[2].user, QStringLiteral("old"));  // 24 h 50 min: still 24 whole hours
}

// A card lookup that waits until released, to order two refreshes.
struct HeldLookup {
    // One gate for each lookup, in the order the lookups began. They are shared pointers so that a
    // waiting lookup keeps its own gate even if the list is cleared.
    std::vector<std::shared_ptr<bool>> gates;
    std::vector<VoucherRecord> cards;
    bool fail = false;
    // The returned function reads the gates, cards and failure flag through this object, so the
    // object must outlive the loader that holds it.
    NetworkOpsSessionLoader::CardLookup lookup()
    {
        return [this](QStringList) -> QCoro::Task<std::vector<VoucherRecord>> {
            auto gate = std::make_shared<bool>(false);
            gates.push_back(gate);
            // Each round suspends on a 1 ms timer and gives control back to the event loop. A
            // plain wait here would block the test that has to open the gate.
            while (!*gate) {
                QTimer t;
                t.start(1);
                co_await t;
            }
            // Looked at only after the gate opens, so the error arrives late, in a resumed
            // coroutine, as it would from a real query.
            if (fail)
                throw std::runtime_error("database is locked");
            co_return cards;
        };
    }
};

TEST(NetworkOpsRows, TheNewestListWinsAndAFailedLookupGivesRowsWithoutCards)
{
    HeldLookup held;
    held.cards = {card(QStringLiteral("4821"), QStringLiteral("Gold"), 9)};
    // Besides the lookup, the loader gets a function for the current templates and one that
    // returns a resolver from session to access point name.
    NetworkOpsSessionLoader loader(held.lookup(), [] { return std::vector<CardTemplate>{tmpl(QStringLiteral("Gold"))}; },
                                   [] { return [](const ActiveSession& s) { return QStringLiteral("ap-") + s.id; }; });
    const auto alive = [] { return true; };
    // The outer optional tells whether the load has ended, the inner one whether it produced a
    // list. An ended load with an empty inner value was dropped on purpose.
    std::optional<std::optional<std::vector<NetworkOpsSession>>> older, newer;
    detachInto(loader.load({session(QStringLiteral("*1"), QStringLiteral("4821")), session(QStringLiteral("*2"), QStringLiteral("gone"))}, alive), older);
    detachInto(loader.load({session(QStringLiteral("*1"), QStringLiteral("4821"))}, alive), newer);
    // Both loads must have reached their lookup before a gate opens; otherwise the second might
    // start after the first had ended and nothing would overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.gates.size() == 2; }, 5000));
    *held.gates[1] = true;  // the later list ends first
    ASSERT_TRUE(QTest::qWaitFor([&] { return newer.has_value(); }, 5000));
    *held.gates[0] = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return older.has_value(); }, 5000));
    ASSERT_TRUE(newer->has_value());
    ASSERT_EQ((*newer)->size(), 1u);
    // The session has no profile, so the serial can come only from the card that the lookup
    // returned.
    EXPECT_EQ((*newer)->at(0).serial, std::optional<std::int64_t>(9));
    EXPECT_EQ((*newer)->at(0).apName, QStringLiteral("ap-*1"));
    EXPECT_FALSE(older->has_value());  // its list would bring the gone session back

    // The flag is set and the old gates cleared first, so index 0 below belongs to the next load.
    held.fail = true;
    held.gates.clear();
    std::optional<std::optional<std::vector<NetworkOpsSession>>> failed;
    detachInto(loader.load({session(QStringLiteral("*1"), QStringLiteral("4821"))}, alive), failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.gates.size() == 1; }, 5000));
    *held.gates[0] = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.has_value(); }, 5000));
    // The lookup's exception does not reach the caller: the sessions are still listed, only
    // without what the cards would add.
    ASSERT_TRUE(failed->has_value());
    EXPECT_FALSE((*failed)->at(0).serial);
    EXPECT_FALSE((*failed)->at(0).matched);  // no profile, and the card that would name it is unknown

    held.fail = false;
    held.gates.clear();
    // The callback captures this by reference, so the change below takes effect while the load is
    // still waiting.
    bool shown = true;
    std::optional<std::optional<std::vector<NetworkOpsSession>>> closed;
    detachInto(loader.load({session(QStringLiteral("*1"), QStringLiteral("4821"))}, [&] { return shown; }), closed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.gates.size() == 1; }, 5000));
    shown = false;
    *held.gates[0] = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 5000));
    // The view went away during the lookup, so the load ends without a list even though no newer
    // load replaced it.
    EXPECT_FALSE(closed->has_value());
}

// Builds rows whose counts can be worked out by hand. Every third row, starting at 0, is unmatched
// and has no template name; of the others, odd rows are Gold and even rows Silver. For 12 rows
// this gives 4 unmatched (0, 3, 6, 9), 4 Gold (1, 5, 7, 11) and 4 Silver (2, 4, 8, 10).
std::vector<NetworkOpsSession> rowsOf(int count)
{
    std::vector<NetworkOpsSession> rows;
    for (int i = 0; i < count; ++i) {
        NetworkOpsSession r;
        r.sessionId = QStringLiteral("*%1").arg(i);
        r.username = QStringLiteral("user%1").arg(i);
        r.ip = QStringLiteral("10.0.0.%1").arg(i);
        // The last octet is the row number as two hex digits, so row 10 ends in 0a.
        r.mac = QStringLiteral("aa:bb:cc:dd:ee:%1").arg(i, 2, 16, QLatin1Char('0'));
        r.matched = i % 3 != 0;
        r.templateName = r.matched ? (i % 2 ? QStringLiteral("Gold") : QStringLiteral("Silver")) : QString();
        if (i == 5)
            r.serial = 123456;
        rows.push_back(r);
    }
    return rows;
}

TEST(NetworkOpsRows, PagesHoldEightRowsWithoutACap)
{
    struct Case {
        int rows;
        int pages;
        int buttons;
    };
    // Pages round up, so 17 rows need 3, and an empty list still has one page. Buttons follow the
    // page count up to 6.
    for (const Case c : {Case{0, 1, 1}, Case{8, 1, 1}, Case{17, 3, 3}, Case{120, 15, 6}, Case{800, 100, 6}}) {
        EXPECT_EQ(NetworkOpsFilter::pageCount(c.rows), c.pages) << c.rows;
        EXPECT_EQ(NetworkOpsFilter::pageButtons(c.pages), c.buttons) << c.rows;
    }
    // Takes a page index from 0 and returns the first and last row counted from 1, both included.
    // The end is limited by the row count: page index 2 of 17 rows shows only row 17.
    EXPECT_EQ(NetworkOpsFilter::pageRange(0, 17), std::make_pair(1, 8));
    EXPECT_EQ(NetworkOpsFilter::pageRange(1, 17), std::make_pair(9, 16));
    EXPECT_EQ(NetworkOpsFilter::pageRange(2, 17), std::make_pair(17, 17));
    EXPECT_EQ(NetworkOpsFilter::pageRange(99, 800), std::make_pair(793, 800));  // reachable now
    // A refresh that leaves 8 rows while page 3 shows returns to the first page.
    EXPECT_EQ(NetworkOpsFilter::pageAfterRefresh(2, 8), 0);
    // 17 rows still fill three pages, so index 2 exists and the operator stays there.
    EXPECT_EQ(NetworkOpsFilter::pageAfterRefresh(2, 17), 2);
    EXPECT_EQ(NetworkOpsFilter::pageAfterRefresh(1, 8), 0);
}

TEST(NetworkOpsRows, FiltersSearchAndCardTypes)
{
    const std::vector<NetworkOpsSession> rows = rowsOf(12);
    // Counts the kept rows, with an empty type set standing for no restriction by card type.
    const auto count = [&](const QString& filter, const QString& query, const QSet<QString>& types = {}) {
        return int(NetworkOpsFilter::keptSessions(rows, filter, query, types).size());
    };
    EXPECT_EQ(count(NetworkOpsFilter::kAll, {}), 12);
    EXPECT_EQ(count(NetworkOpsFilter::kActive, {}), 8);
    EXPECT_EQ(count(NetworkOpsFilter::kUnknown, {}), 4);
    // Pending and failed keep no sessions at all; failed logins are a separate list with its own
    // filter below.
    EXPECT_EQ(count(NetworkOpsFilter::kPending, {}), 0);
    EXPECT_EQ(count(NetworkOpsFilter::kFailed, {}), 0);
    EXPECT_EQ(count(NetworkOpsFilter::kAll, QStringLiteral("USER1")), 3);  // user1, user10, user11
    EXPECT_EQ(count(NetworkOpsFilter::kAll, QStringLiteral("10.0.0.7")), 1);
    EXPECT_EQ(count(NetworkOpsFilter::kAll, QStringLiteral("AA:BB:CC:DD:EE:0A")), 1);  // a MAC in any case
    EXPECT_EQ(count(NetworkOpsFilter::kAll, QStringLiteral("3456")), 1);               // the serial
    EXPECT_EQ(count(NetworkOpsFilter::kAll, {}, {QStringLiteral("Gold")}), 4);
    // Unmatched rows have no template name, so a chosen card type excludes every one of them.
    EXPECT_EQ(count(NetworkOpsFilter::kUnknown, {}, {QStringLiteral("Gold")}), 0);

    // A scanned login link is reduced to its user name, which ends at the next "&". An empty user
    // name leaves the input as it was, and plain text is passed on with its spaces.
    EXPECT_EQ(NetworkOpsFilter::searchTextFromInput(QStringLiteral("http://10.5.50.1/login?username=48213377&password=99")),
              QStringLiteral("48213377"));
    EXPECT_EQ(NetworkOpsFilter::searchTextFromInput(QStringLiteral("username=")), QStringLiteral("username="));
    EXPECT_EQ(NetworkOpsFilter::searchTextFromInput(QStringLiteral("  4821 ")), QStringLiteral("  4821 "));

    const std::vector<NetworkOpsFailedAuth> failed{{QStringLiteral("4821"), QStringLiteral("AP-North"), {}, 3},
                                                   {QStringLiteral("7000"), QStringLiteral("Gateway"), {}, 1}};
    EXPECT_EQ(NetworkOpsFilter::keptFailedAuths(failed, NetworkOpsFilter::kAll, {}).size(), 2u);
    // The search also covers the access point name, in any case, so "north" finds AP-North.
    EXPECT_EQ(NetworkOpsFilter::keptFailedAuths(failed, NetworkOpsFilter::kFailed, QStringLiteral("north")).size(), 1u);
    for (const QString& f : {NetworkOpsFilter::kActive, NetworkOpsFilter::kUnknown, NetworkOpsFilter::kPending})
        EXPECT_TRUE(NetworkOpsFilter::keptFailedAuths(failed, f, {}).empty()) << f.toStdString();
    // The first count adds both lists: 12 sessions + 2 failed logins = 14. The others are active,
    // unknown, pending and failed.
    EXPECT_EQ(NetworkOpsFilter::pillCounts(rows, 2), (NetworkOpsFilter::PillCounts{14, 8, 4, 0, 2}));
}

// A search may reuse the previous result only if each row that fits the new text also fitted the
// old one. That holds when the new text contains the old one in any case, wherever the added
// characters stand. Otherwise rows dropped earlier could match again and would be missing.
TEST(NetworkOpsRows, ASearchNarrowedWithinTheLastOnesRowsKeepsWhatAWholeSearchKeeps)
{
    const std::vector<NetworkOpsSession> rows = rowsOf(12);
    struct Case {
        QString earlier;
        QString query;
        bool narrows;
    };
    const Case cases[] = {
        {{}, QStringLiteral("user"), true},                                   // from every row
        {QStringLiteral("user"), QStringLiteral("USER1"), true},             // a key more, in another case
        {QStringLiteral("user1"), QStringLiteral("user11"), true},
        {QStringLiteral("ser1"), QStringLiteral("user1"), true},             // a key before the text
        {QStringLiteral("aa:bb"), QStringLiteral("AA:BB:CC:DD:EE:0A"), true},  // a MAC in any case
        {QStringLiteral("10.0.0"), QStringLiteral("10.0.0.7"), true},
        {QStringLiteral("345"), QStringLiteral("3456"), true},               // the serial
        {QStringLiteral("user11"), QStringLiteral("user1"), false},          // a key taken back
        {QStringLiteral("user1"), QStringLiteral("10.0.0.1"), false},        // another text
        {QStringLiteral("user1"), QString(), false},
    };
    for (const Case& c : cases) {
        // The new text is the first argument and the earlier one the second; swapped, a removed
        // character would pass for an added one.
        EXPECT_EQ(NetworkOpsFilter::narrows(c.query, c.earlier), c.narrows) << c.earlier.toStdString() << " → " << c.query.toStdString();
        if (!c.narrows)
            continue;
        for (const QString& filter : {NetworkOpsFilter::kAll, NetworkOpsFilter::kActive, NetworkOpsFilter::kUnknown}) {
            for (const QSet<QString>& types : {QSet<QString>{}, QSet<QString>{QStringLiteral("Gold")}}) {
                // The earlier indices come from the same filter and card types as the new search.
                // Only the text may differ, or the reduced set would lack rows that belong in the
                // result.
                const std::vector<int> earlier = NetworkOpsFilter::keptSessions(rows, filter, c.earlier, types);
                // Searching within the earlier indices must give the same indices in the same
                // order as searching all rows.
                EXPECT_EQ(NetworkOpsFilter::keptSessions(rows, filter, c.query, types, &earlier),
                          NetworkOpsFilter::keptSessions(rows, filter, c.query, types))
                    << c.earlier.toStdString() << " → " << c.query.toStdString() << " " << filter.toStdString();
            }
        }
    }
}

TEST(NetworkOpsRows, CardTypeChoicesFollowTheStock)
{
    // The list is unsorted, contains Gold twice and includes Bronze, which has no stock. The offer
    // must be sorted, name Gold once and leave Bronze out.
    std::vector<CardTemplate> templates{tmpl(QStringLiteral("Silver")), tmpl(QStringLiteral("Gold")),
                                        tmpl(QStringLiteral("Bronze")), tmpl(QStringLiteral("Gold"))};
    QHash<QString, std::int64_t> stock{{QStringLiteral("id-Silver"), 4}, {QStringLiteral("id-Gold"), 2}};
    // Captures the stock by reference, so later changes to it show up the next time the names are
    // worked out. An id that is not in the stock counts as 0.
    const auto totalOf = [&](const QString& id) { return stock.value(id); };
    QStringList offered = NetworkOpsFilter::inventoryCardNames(templates, totalOf);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Gold"), QStringLiteral("Silver")}));

    // The operator's choice is kept unchanged through the test; only its overlap with the current
    // offer takes effect. One remaining type is shown by name, several as a number.
    const QSet<QString> chosen{QStringLiteral("Gold"), QStringLiteral("Silver")};
    const AppStrings en(QStringLiteral("en"));
    EXPECT_EQ(NetworkOpsElements::cardChipText(en, NetworkOpsFilter::effectiveSelection(chosen, offered)),
              QStringLiteral("2 Cards"));
    stock.remove(QStringLiteral("id-Gold"));  // Gold sells out
    offered = NetworkOpsFilter::inventoryCardNames(templates, totalOf);
    EXPECT_EQ(NetworkOpsElements::cardChipText(en, NetworkOpsFilter::effectiveSelection(chosen, offered)),
              QStringLiteral("Silver"));
    stock.clear();
    offered = NetworkOpsFilter::inventoryCardNames(templates, totalOf);
    // Nothing chosen is in stock any more, so the selection is empty and the chip reads as if no
    // type had been picked.
    EXPECT_TRUE(NetworkOpsFilter::effectiveSelection(chosen, offered).isEmpty());
    EXPECT_EQ(NetworkOpsElements::cardChipText(en, {}), QStringLiteral("All Cards"));
}

TEST(NetworkOpsRows, UsageRowsTextsAndColours)
{
    const AppStrings en(QStringLiteral("en"));
    const QDateTime now = QDateTime(QDate(2025, 3, 19), QTime(12, 0));
    NetworkOpsSession row;
    row.matched = true;
    row.dataLimitMb = 1024;
    row.activeLimitSec = 0;
    row.validitySec = 7 * 86400;
    row.loginTime = now.addDays(-10);  // past its validity
    // The rows come in a fixed order: data, active time, validity. Index 1 is the time row even
    // though its limit is 0.
    std::vector<NetworkOpsElements::LimitRow> rows = NetworkOpsElements::limitRows(en, row, now);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, QStringLiteral("— / 1.0 GB"));
    EXPECT_EQ(rows[0].color, AppColors::nopsLimitDataOk);
    EXPECT_EQ(rows[0].fraction, std::optional<double>(0.0));
    EXPECT_EQ(rows[1].text, QStringLiteral("Unlimited"));
    EXPECT_EQ(rows[1].color, QColor(0xD1, 0xD5, 0xDB));
    EXPECT_FALSE(rows[1].fraction);
    // Ten days of seven give about 1.43, which is cut to 1.0 so that the bar ends at its full
    // width.
    EXPECT_EQ(rows[2].fraction, std::optional<double>(1.0));
    EXPECT_TRUE(rows[2].text.endsWith(QStringLiteral(" / 7d")));
    EXPECT_EQ(rows[2].color, QColor(0xE5, 0x39, 0x35));
    row.validitySec = 0;
    // An unlimited validity removes its row, while unlimited time keeps a row with the text
    // "Unlimited".
    EXPECT_EQ(NetworkOpsElements::limitRows(en, row, now).size(), 2u);
    row.matched = false;
    // Without a matched template there are no known limits, so no rows are made, although this
    // session still carries a data limit.
    EXPECT_TRUE(NetworkOpsElements::limitRows(en, row, now).empty());

    struct Case {
        double fraction;
        QColor data;
        QColor time;
    };
    // Each step begins at its own value: 0.6 is already orange, 0.85 red and 1.0 the darker red.
    // Data and time differ in colour only below 0.6.
    for (const Case& c : {Case{0.59, QColor(0x00, 0x96, 0x88), QColor(0x63, 0x66, 0xF1)},
                          Case{0.6, QColor(0xFF, 0xA7, 0x26), QColor(0xFF, 0xA7, 0x26)},
                          Case{0.85, QColor(0xEF, 0x53, 0x50), QColor(0xEF, 0x53, 0x50)},
                          Case{1.0, QColor(0xE5, 0x39, 0x35), QColor(0xE5, 0x39, 0x35)}}) {
        EXPECT_EQ(NetworkOpsElements::dataColor(c.fraction), c.data) << c.fraction;
        EXPECT_EQ(NetworkOpsElements::timeColor(c.fraction), c.time) << c.fraction;
    }
    // Matched again after the check above, since an unmatched session gives no rows and index 0
    // would not exist.
    row.matched = true;
    row.usedMb = 2000;  // above the limit: a full bar
    EXPECT_EQ(NetworkOpsElements::limitRows(en, row, now)[0].fraction, std::optional<double>(1.0));
}

TEST(NetworkOpsRows, BadgesEventsAndDialogTexts)
{
    const AppStrings en(QStringLiteral("en"));
    // Only the part before the first " · " is shown, which drops the limits from the type label.
    EXPECT_EQ(NetworkOpsElements::cardTypeBadgeText(QStringLiteral("Gold · 2GB / 5Hours · valid 30Days")), QStringLiteral("Gold"));
    // Outer spaces are removed first. The remaining 15 characters are too long, so 12 are kept and
    // an ellipsis is added.
    EXPECT_EQ(NetworkOpsElements::cardTypeBadgeText(QStringLiteral("  Platinum Weekly ")),
              QStringLiteral("Platinum Wee…"));  // 15 characters
    EXPECT_EQ(NetworkOpsElements::cardTypeColor(QStringLiteral("T50 · 1GB")), QColor(0x7C, 0x3A, 0xED));
    EXPECT_EQ(NetworkOpsElements::noCardBadgeText(en, {}), QStringLiteral("No Card"));
    // The profile is cut earlier than a card type: 10 characters and an ellipsis.
    EXPECT_EQ(NetworkOpsElements::noCardBadgeText(en, QStringLiteral("a-very-long-profile")), QStringLiteral("a-very-lon…"));
    EXPECT_EQ(NetworkOpsElements::noCardTooltip(en, {}), en.nopsNoCardTooltipNone());

    struct Event {
        const char* kind;
        const char* label;
        QColor color;
    };
    // Kinds are compared with their exact case, so "Data" is not "data" and gets the grey
    // "Auto-Kick" badge that serves as the fallback.
    for (const Event& e : {Event{"data", "Data Limit", QColor(0xEF, 0x44, 0x44)},
                           Event{"time", "Time Limit", QColor(0xF5, 0x9E, 0x0B)},
                           Event{"validity", "Validity", QColor(0x7C, 0x3A, 0xED)},
                           Event{"block", "MAC Blocked", QColor(0x08, 0x91, 0xB2)},
                           Event{"unblocked", "Unblocked", QColor(0x05, 0x96, 0x69)},
                           Event{"purge_failed", "Purge Failed", QColor(0xDC, 0x26, 0x26)},
                           Event{"Data", "Auto-Kick", QColor(0x6B, 0x72, 0x80)}}) {
        const NetworkOpsElements::EventBadge badge = NetworkOpsElements::eventBadge(en, QString::fromLatin1(e.kind));
        EXPECT_EQ(badge.label, QString::fromLatin1(e.label)) << e.kind;
        EXPECT_EQ(badge.color, e.color) << e.kind;
    }

    // Seconds appear only below one hour. Hours are not turned into days, so 90,000 seconds read
    // 25h.
    EXPECT_EQ(NetworkOpsElements::unknownSessionUptime(en, 59), QStringLiteral("0m 59s"));
    EXPECT_EQ(NetworkOpsElements::unknownSessionUptime(en, 3600), QStringLiteral("1h 0m"));
    EXPECT_EQ(NetworkOpsElements::unknownSessionUptime(en, 90000), QStringLiteral("25h 0m"));
    // The warning starts at the fifth attempt.
    EXPECT_FALSE(NetworkOpsElements::failedAuthWarns(4));
    EXPECT_TRUE(NetworkOpsElements::failedAuthWarns(5));
    // A count of 1 needs the singular in both texts: "attempt" here and "user" below.
    EXPECT_EQ(en.nopsFaAttemptsLine(1), QStringLiteral("1 failed login attempt in the last 24 hours"));
    EXPECT_EQ(en.nopsWdRanKicked(1), QStringLiteral("⚡  Watchdog ran — kicked 1 user for exceeding quota."));
}

}  // namespace
}  // namespace kiv::test
